// The cheap clock check after a preview of a long session: 5,000 images with MPSAS in one night,
// against a one-minute log of that night and against one of a whole year (525,600 readings),
// with the site known. Measures the header and twilight estimates and their combination, what
// every preview, apply and chart adds; the preview itself is built once outside.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "clock/clock_check.h"
#include "time/instant.h"

namespace {

constexpr int imageCount = 5000;
constexpr const char* filters[] = {"L", "R", "G", "B", "Ha", "OIII", "SII"};
const sqm::ObserverSite site{48.2, 16.4, 200};

// A sky that darkens after dusk and brightens before dawn, in mag/arcsec²; the night of 6 to 7
// February 2024 at the site, 17:00 to 05:30 UTC dark.
double sky(double utc) {
    const double hour = std::fmod(utc / 3600, 24);
    const double fromDusk = hour >= 12 ? hour - 16.5 : hour + 7.5;  // hours after 16:30 UTC
    const double toDawn = 14.0 - fromDusk;                            // until 06:30 UTC
    // Each night a little darker or brighter than the one before, as the weather goes.
    const double weather = 0.3 * std::sin(std::floor((utc - 12 * 3600) / 86400) * 2.1);
    return 21.2 + weather - 9 * std::exp(-std::max(0.0, fromDusk) * 2.5) - 9 * std::exp(-std::max(0.0, toDawn) * 2.5);
}

sqm::Plan plan(double logDays) {
    sqm::Plan p;
    const double night = static_cast<double>(sqm::daysFromCivil(2024, 2, 6)) * 86400;
    const double logStart = logDays > 1 ? static_cast<double>(sqm::daysFromCivil(2024, 1, 1)) * 86400 : night + 15 * 3600;
    const auto readings = static_cast<int>(logDays > 1 ? logDays * 1440 : 16 * 60);
    p.measurements.readings.reserve(static_cast<std::size_t>(readings));
    for (int i = 0; i < readings; ++i) {
        const double t = logStart + 60.0 * i;
        // The meter's clock runs an hour behind: the check has something to find.
        p.measurements.readings.push_back({t - 3600, sky(t) + 0.01 * (i % 7 - 3), {}, 0});
    }
    // 5,000 images from 17:30 to 05:30 UTC, 8.6 s apart.
    const double first = night + 17.5 * 3600;
    for (int i = 0; i < imageCount; ++i) {
        const char* filter = filters[i * 7 / imageCount];
        char name[128];
        std::snprintf(name, sizeof name, "/home/astro/Bilder/2024-02-06/NGC7000/%s/NGC7000_%s_0300s_%05d.fits", filter,
                      filter, i + 1);
        sqm::PlanItem item;
        item.source = name;
        item.exposureTime = first + 8.64 * i;
        item.exposureSeconds = 300;
        item.headerSkyValue = std::round(sky(item.exposureTime + 150) * 100) / 100;
        item.headerSkyKeyword = "MPSAS";
        item.status = sqm::ItemStatus::Ready;
        p.items.push_back(std::move(item));
    }
    return p;
}

void cheapCheck(benchmark::State& state, double logDays) {
    const sqm::Plan p = plan(logDays);
    double found = 0;
    for (auto _ : state) {
        const sqm::ClockCheck check = sqm::cheapClockCheck(p, site);
        found = check.correctionMinutes.value_or(NAN);
        benchmark::DoNotOptimize(found);
    }
    state.counters["suggestion_min"] = found;
}

void BM_HeaderEstimate(benchmark::State& state) {
    const sqm::Plan p = plan(1);
    for (auto _ : state) benchmark::DoNotOptimize(sqm::headerEstimate(p).correctionMinutes);
}

void BM_TwilightEstimate(benchmark::State& state) {
    const sqm::Plan p = plan(1);
    for (auto _ : state) benchmark::DoNotOptimize(sqm::twilightEstimate(p, site).correctionMinutes);
}

void BM_CheapClockCheckOneNight(benchmark::State& state) { cheapCheck(state, 1); }
void BM_CheapClockCheckYearLog(benchmark::State& state) { cheapCheck(state, 365); }

}  // namespace

BENCHMARK(BM_HeaderEstimate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwilightEstimate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheapClockCheckOneNight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheapClockCheckYearLog)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
