// Reading one large device log: a million rows (about 30 MB), the size of several months of
// one-second logging, must load in under 2 s with a peak memory below 300 MB.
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

constexpr int rowCount = 1000000;

// A log in the meter's usual shape: day.month.year date, time, value with decimal comma and
// one ignored column, one reading per second from 2024-02-01 21:00 local time.
std::filesystem::path writeLog() {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "velmora-bench-measurements.csv";
    std::string text = "Date;Time;MPSAS;Temp\r\n";
    text.reserve(static_cast<std::size_t>(rowCount) * 31 + 64);
    const double start = static_cast<double>(sqm::daysFromCivil(2024, 2, 1)) * 86400.0 + 21 * 3600.0;
    char row[64];
    for (int i = 0; i < rowCount; ++i) {
        const sqm::UtcFields f = sqm::utcFields(start + i);
        const int hundredths = 1800 + i % 400;
        std::snprintf(row, sizeof row, "%02d.%02d.%04d;%02d:%02d:%02d;%d,%02d;%d.5\r\n", f.day, f.month, f.year, f.hour,
                      f.minute, f.second, hundredths / 100, hundredths % 100, i % 20 - 5);
        text += row;
    }
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    return path;
}


void loadOneMillionRows(benchmark::State& state) {
    const std::filesystem::path path = writeLog();
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    const double peakBefore = sqm::bench::peakResidentMegabytes();
    for (auto _ : state) {
        const sqm::MeasurementSet set = sqm::loadMeasurements({path}, sqm::TimeBase::Local, 0);
        if (set.readings.size() != static_cast<std::size_t>(rowCount)) state.SkipWithError("wrong reading count");
        benchmark::DoNotOptimize(set.readings.data());
    }
    state.counters["peak_RSS_MB"] = sqm::bench::peakResidentMegabytes();
    state.counters["peak_RSS_before_MB"] = peakBefore;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

BENCHMARK(loadOneMillionRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
