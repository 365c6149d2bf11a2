// The night chart of a long session against a year-long log: 5,000 images in one night and a
// one-minute log over 365 days (525,600 readings). Measures what the chart adds to a preview:
// the model, the SVG text and the written file; the preview itself is built once outside.
// Reports the SVG's size in bytes. The same log without a dated image charts every night of the
// year: the model alone, with and without a site, reports how many nights it has.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "chart/chart_svg.h"
#include "time/instant.h"

namespace {

namespace fs = std::filesystem;

constexpr int imageCount = 5000;
constexpr int readingCount = 525600;
constexpr const char* filters[] = {"L", "R", "G", "B", "Ha", "OIII", "SII"};

// The plan a preview of such a session yields: every image matched to a reading at most 30 s
// away, a few too far; paths as a capture program names them.
const sqm::Plan& yearPlan() {
    static const sqm::Plan plan = [] {
        sqm::Plan p;
        p.options.csvTimeBase = sqm::TimeBase::Local;
        const double yearStart = static_cast<double>(sqm::daysFromCivil(2024, 1, 1)) * 86400;
        p.measurements.readings.reserve(readingCount);
        for (int i = 0; i < readingCount; ++i) {
            const double t = yearStart + 60.0 * i;
            const double hour = std::fmod(t / 3600, 24);
            p.measurements.readings.push_back({t, 18.5 + 2.5 * std::sin(hour / 24 * 6.283) + 0.01 * (i % 7), {}, 0});
        }
        p.measurements.sources = {"/home/astro/Messungen/sqm-2024.csv"};
        // 5,000 images from 17:30 to 05:30 UTC on the night of 6 to 7 February, 8.6 s apart.
        const double first = static_cast<double>(sqm::daysFromCivil(2024, 2, 6)) * 86400 + 17.5 * 3600;
        for (int i = 0; i < imageCount; ++i) {
            const char* filter = filters[i * 7 / imageCount];
            char name[128];
            std::snprintf(name, sizeof name, "/home/astro/Bilder/2024-02-06/NGC7000/%s/NGC7000_%s_0300s_%05d.fits",
                          filter, filter, i + 1);
            sqm::PlanItem item;
            item.source = name;
            item.exposureTime = first + 8.64 * i;
            item.hasReading = true;
            item.gap = i % 500 == 499 ? 1500 : static_cast<double>(i % 30);
            item.readingTime = item.exposureTime + item.gap;
            item.sqm = 20 + 0.001 * (i % 1000);
            item.status = item.gap > 1000 ? sqm::ItemStatus::Skipped : sqm::ItemStatus::Ready;
            p.items.push_back(std::move(item));
        }
        return p;
    }();
    return plan;
}

// The same year-long log without a single dated image (a folder of calibration frames, or a
// camera that writes no DATE-OBS): every night of the log becomes a panel of its own.
const sqm::Plan& yearLogWithoutDatedImage() {
    static const sqm::Plan plan = [] {
        sqm::Plan p;
        p.options = yearPlan().options;
        p.measurements = yearPlan().measurements;
        sqm::PlanItem item;
        item.source = "/home/astro/Bilder/Flats/Flat_0001.fits";
        item.status = sqm::ItemStatus::Skipped;
        p.items.push_back(std::move(item));
        return p;
    }();
    return plan;
}

// The model alone, as the chart window builds it on its worker thread.
void everyNightOfTheLog(benchmark::State& state, bool withSite) {
    sqm::ChartOptions options;
    if (withSite) options.userSite = sqm::ObserverSite{48.2083, 16.3731, 170};
    std::size_t nights = 0;
    for (auto _ : state) {
        const sqm::Chart chart = sqm::buildChart(yearLogWithoutDatedImage(), options);
        nights = chart.nights.size();
        benchmark::DoNotOptimize(nights);
    }
    state.counters["nights"] = static_cast<double>(nights);
}

void chartOfTheNight(benchmark::State& state, bool withSite) {
    const sqm::Plan& plan = yearPlan();
    sqm::ChartOptions options;
    if (withSite) options.userSite = sqm::ObserverSite{48.2083, 16.3731, 170};
    const fs::path folder = fs::temp_directory_path() /
                            ("velmora-bench-chart-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(folder);
    const fs::path path = folder / "nacht.svg";
    for (auto _ : state) {
        const sqm::Chart chart = sqm::buildChart(plan, options);
        sqm::writeChartSvg(path, chart);
    }
    state.counters["svg_bytes"] = static_cast<double>(fs::file_size(path));
    state.counters["markers"] = static_cast<double>(imageCount);
    fs::remove_all(folder);
}

// The model and the SVG text alone, without the flushed write: the computing part of the above.
void BM_ChartModelAndTextWithSite(benchmark::State& state) {
    sqm::ChartOptions options;
    options.userSite = sqm::ObserverSite{48.2083, 16.3731, 170};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string svg = sqm::chartSvg(sqm::buildChart(yearPlan(), options));
        bytes = svg.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["svg_bytes"] = static_cast<double>(bytes);
}

void BM_ChartWithoutSite(benchmark::State& state) { chartOfTheNight(state, false); }
void BM_EveryNightOfAYearLogWithoutSite(benchmark::State& state) { everyNightOfTheLog(state, false); }
void BM_EveryNightOfAYearLogWithSite(benchmark::State& state) { everyNightOfTheLog(state, true); }
void BM_ChartWithSite(benchmark::State& state) { chartOfTheNight(state, true); }

}  // namespace

BENCHMARK(BM_ChartWithoutSite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartWithSite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartModelAndTextWithSite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryNightOfAYearLogWithoutSite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryNightOfAYearLogWithSite)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
