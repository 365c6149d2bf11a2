// A year of one-minute readings (525,600 rows) in every format a log comes in, each read the way
// the preview reads it. The formats of loggers' files must stay within 1.5 times the device
// CSV's time; the counter "vs_device" gives each one's ratio to the device CSV's run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <string>
#include <system_error>

#include "csv/measurement_set.h"
#include "time/instant.h"

namespace {

constexpr int rowCount = 525600;

// Writes one row a minute through 2023, each from the UTC and the local (CET/CEST) fields.
using RowWriter = std::function<int(char*, std::size_t, const sqm::UtcFields&, const sqm::UtcFields&, int)>;

std::filesystem::path writeLog(const std::string& name, const std::string& header, const RowWriter& row) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("velmora-bench-" + name);
    std::ofstream out(path, std::ios::binary);
    out << header;
    const double start = static_cast<double>(sqm::daysFromCivil(2023, 1, 1)) * 86400.0;
    std::string chunk;
    char text[256];
    for (int i = 0; i < rowCount; ++i) {
        const double instant = start + 60.0 * i;
        const sqm::UtcFields u = sqm::utcFields(instant);
        const sqm::UtcFields l = sqm::utcFields(instant + sqm::centralEuropeanOffset(instant));
        chunk.append(text, static_cast<std::size_t>(row(text, sizeof text, u, l, 1600 + (i * 7) % 600)));
        if (chunk.size() > (1u << 20)) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    return path;
}

// In UTC: under the local rule a year holds the repeated hour of October, which a device CSV refuses.
std::filesystem::path deviceCsv() {
    return writeLog("formats-device.csv", "Date;Time;MPSAS;Temp\r\n",
                    [](char* t, std::size_t n, const sqm::UtcFields& u, const sqm::UtcFields&, int v) {
                        return std::snprintf(t, n, "%02d.%02d.%04d;%02d:%02d:%02d;%d,%02d;3.5\r\n", u.day, u.month,
                                             u.year, u.hour, u.minute, u.second, v / 100, v % 100);
                    });
}

// SQM Reader Pro's title and columns, the unused cells empty.
std::filesystem::path communityLog() {
    std::string header = "# Community Standard Skyglow Data Format 1.0\r\n# URL: http://www.darksky.org/NSBM/sdf1.0.pdf\r\n";
    for (int line = 3; line <= 32; ++line) header += "# Comment:\r\n";
    header += "# UTC Date & Time, Local Date & Time, Temperature, Counts, Frequency, MSAS\r\n"
              "# YYYY-MM-DDTHH:mm:ss.fff;YYYY-MM-DDTHH:mm:ss.fff;Celsius;number;Hz;mag/arcsec^2\r\n# END OF HEADER\r\n";
    return writeLog("formats-community.dat", header,
                    [](char* t, std::size_t n, const sqm::UtcFields& u, const sqm::UtcFields& l, int v) {
                        return std::snprintf(t, n,
                                             "%04d-%02d-%02dT%02d:%02d:%02d.000;%04d-%02d-%02dT%02d:%02d:%02d.000;22.5;;;"
                                             "%d.%02d\r\n",
                                             u.year, u.month, u.day, u.hour, u.minute, u.second, l.year, l.month,
                                             l.day, l.hour, l.minute, l.second, v / 100, v % 100);
                    });
}

// An observatory's export: "#UT, Tloc, SQM, Temp, RH" with blanks after the commas.
std::filesystem::path plainTable() {
    return writeLog("formats-table.dat", "#UT, Tloc, SQM, Temp, RH\n",
                    [](char* t, std::size_t n, const sqm::UtcFields& u, const sqm::UtcFields& l, int v) {
                        return std::snprintf(t, n,
                                             "%04d-%02d-%02dT%02d:%02d:%02d.000, %04d-%02d-%02dT%02d:%02d:%02d.000, "
                                             "%d.%02d, 31.56 , 8 \n",
                                             u.year, u.month, u.day, u.hour, u.minute, u.second, l.year, l.month,
                                             l.day, l.hour, l.minute, l.second, v / 100, v % 100);
                    });
}

double deviceSeconds = 0;

void load(benchmark::State& state, const std::function<std::filesystem::path()>& write, bool device) {
    const std::filesystem::path path = write();
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const sqm::MeasurementSet set = sqm::loadMeasurements({path}, sqm::TimeBase::Utc, 0);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (set.readings.size() + set.rowsWithoutReading != static_cast<std::size_t>(rowCount)) {
            state.SkipWithError("wrong reading count");
        }
        benchmark::DoNotOptimize(set.readings.data());
    }
    seconds /= static_cast<double>(state.iterations());
    if (device) deviceSeconds = seconds;
    if (deviceSeconds > 0) state.counters["vs_device"] = seconds / deviceSeconds;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void device(benchmark::State& state) { load(state, deviceCsv, true); }
void community(benchmark::State& state) { load(state, communityLog, false); }
void table(benchmark::State& state) { load(state, plainTable, false); }

// The device CSV first: the others are compared with it.
BENCHMARK(device)->Name("device_csv_year_of_minutes")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(community)->Name("community_log_year_of_minutes")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(table)->Name("plain_table_year_of_minutes")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
