// Reading one large community-standard log: a year of one-minute readings (525,600 rows, about
// 47 MB) as a network photometer publishes it must load in under 1 s with a peak memory below
// 300 MB.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "csv/measurement_set.h"
#include "memory_figures.h"
#include "time/instant.h"

namespace {

constexpr int rowCount = 525600;

// The standard's 35 header lines, then one row a minute through 2023 with the columns of a
// network photometer, its longest rows: UTC and local time with microseconds, enclosure and sky
// temperature, frequency, value, zero point and sequence number. Written in pieces, so the
// generator itself does not raise the peak memory measured afterwards.
std::filesystem::path writeLog() {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "velmora-bench-community-log.dat";
    std::ofstream out(path, std::ios::binary);
    out << "# Definition of the community standard for skyglow observations 1.0\r\n"
           "# URL: http://www.darksky.org/NSBM/sdf1.0.pdf\r\n"
           "# Number of header lines: 35\r\n"
           "# This data is released under the following license: ODbL 1.0\r\n"
           "# Device type: TESS-W\r\n"
           "# Instrument ID: Dach\r\n"
           "# Data supplier: Sternwarte / Verein\r\n"
           "# Location name: Wien/Austria/Dach\r\n"
           "# Position (lat, lon, elev(m)): 48.2082, 16.3738, 171\r\n"
           "# Local timezone: Europe/Vienna\r\n";
    for (int line = 11; line <= 32; ++line) out << "# Comment:\r\n";
    out << "# UTC Date & Time, Local Date & Time, Enclosure Temperature, Sky Temperature, Frequency, MSAS, ZP, "
           "Sequence Number\r\n"
           "# YYYY-MM-DDTHH:mm:ss.ffffff;YYYY-MM-DDTHH:mm:ss.ffffff;Celsius;Celsius;Hz;mag/arcsec^2;mag/arcsec^2;"
           "Number\r\n"
           "# END OF HEADER\r\n";
    const double start = static_cast<double>(sqm::daysFromCivil(2023, 1, 1)) * 86400.0;
    std::string chunk;
    char row[128];
    for (int i = 0; i < rowCount; ++i) {
        const double instant = start + 60.0 * i;
        const sqm::UtcFields u = sqm::utcFields(instant);
        const sqm::UtcFields l = sqm::utcFields(instant + sqm::centralEuropeanOffset(instant));
        const int hundredths = 1600 + (i * 7) % 600;
        std::snprintf(row, sizeof row,
                      "%04d-%02d-%02dT%02d:%02d:%02d.000000;%04d-%02d-%02dT%02d:%02d:%02d.000000;%d.%02d;-%d.%02d;%d.%02d;"
                      "%d.%02d;20.44;%d\r\n",
                      u.year, u.month, u.day, u.hour, u.minute, u.second, l.year, l.month, l.day, l.hour, l.minute,
                      l.second, 5 + i % 20, i % 100, 3 + i % 9, i % 100, 1 + i % 9, i % 100, hundredths / 100,
                      hundredths % 100, 100000 + i);
        chunk += row;
        if (chunk.size() > (1u << 20)) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    return path;
}


// Starts a new peak from the memory in use now (Linux: "5" to /proc/self/clear_refs), so the
// peak measured afterwards belongs to the load alone.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void loadOneYearOfMinutes(benchmark::State& state) {
    const std::filesystem::path path = writeLog();
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    resetPeakResident();
    state.counters["resident_before_MB"] = sqm::bench::peakResidentMegabytes();
    for (auto _ : state) {
        const sqm::MeasurementSet set = sqm::loadMeasurements({path}, sqm::TimeBase::Local, 0);
        if (set.readings.size() != static_cast<std::size_t>(rowCount)) state.SkipWithError("wrong reading count");
        benchmark::DoNotOptimize(set.readings.data());
    }
    state.counters["peak_RSS_MB"] = sqm::bench::peakResidentMegabytes();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

BENCHMARK(loadOneYearOfMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
