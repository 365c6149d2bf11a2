// The twilight estimate on the real loggers' files of ../shared/realdata/logs: each log with a
// Position line, twelve images in the dark hour of a night with a clear dusk or dawn, the log as
// it is and shifted as a meter's clock an hour and 17 minutes late would have it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "clock/clock_check.h"
#include "csv/measurement_set.h"
#include "sky/sun_moon.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;

fs::path realLogs() {
    const char* dir = std::getenv("VELMORA_SOURCE_DIR");
    return dir ? fs::path(dir) / ".." / "shared" / "realdata" / "logs" : fs::path();
}

// A twilight is clear when its readings between the sun's -14° and -2.5° run one way, each
// within a tenth and a half of the one before, and span two magnitudes.
bool clearTwilight(const std::vector<Measurement>& log, const ObserverSite& site, double from, double to, bool dusk) {
    std::vector<double> values;
    for (const Measurement& m : log) {
        if (m.utc < from || m.utc > to) continue;
        const double altitude = sunAltitude(site, m.utc);
        if (altitude <= -2.5 && altitude >= -14) values.push_back(m.mpsas);
    }
    if (values.size() < 3) return false;
    double low = values[0], high = values[0];
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double change = (values[i] - values[i - 1]) * (dusk ? 1 : -1);
        if (change < -0.15) return false;
        low = std::min(low, values[i]);
        high = std::max(high, values[i]);
    }
    return high - low >= 2;
}

struct NightOfImages {
    double darkest = 0;  // UTC of the sun's lowest
};

// The first night whose dark hour the log covers and that has a clear twilight.
std::optional<NightOfImages> chooseNight(const std::vector<Measurement>& log, const ObserverSite& site) {
    const double hour = 3600;
    for (double day = std::floor(log.front().utc / 86400) * 86400 - 86400; day < log.back().utc; day += 86400) {
        // The sun's lowest in the 24 hours from local noon.
        const double noon = day + (12 - site.longitude / 15) * hour;
        double darkest = noon, lowest = 90;
        for (double t = noon; t < noon + 24 * hour; t += 300) {
            const double a = sunAltitude(site, t);
            if (a < lowest) {
                lowest = a;
                darkest = t;
            }
        }
        if (lowest > -8) continue;
        std::size_t inDarkHour = 0;
        for (const Measurement& m : log) inDarkHour += std::fabs(m.utc - darkest) <= hour / 2 ? 1 : 0;
        if (inDarkHour < 2) continue;
        if (clearTwilight(log, site, darkest - 12 * hour, darkest, true) ||
            clearTwilight(log, site, darkest, darkest + 12 * hour, false)) {
            return NightOfImages{darkest};
        }
    }
    return std::nullopt;
}

Plan planOf(const MeasurementSet& set, double shiftMinutes, const NightOfImages& night) {
    Plan plan;
    plan.measurements = set;
    for (Measurement& m : plan.measurements.readings) m.utc += shiftMinutes * 60;
    for (int i = 0; i < 12; ++i) {
        PlanItem item;
        item.source = "/night/light_" + std::to_string(i) + ".fits";
        item.status = ItemStatus::Ready;
        item.exposureTime = night.darkest - 1800 + 150 + i * 300;
        plan.items.push_back(item);
    }
    return plan;
}

// Logs whose clock is known to be off from UTC, in minutes to add.
double knownCorrection(const fs::path&) { return 0; }

TEST(TwilightEstimateOnRealLogs, DecidesMostRunsWithinFiveMinutesAndIsNeverConfidentlyWrong) {
    const fs::path folder = realLogs();
    if (folder.empty() || !fs::is_directory(folder)) GTEST_SKIP() << "no real logs at " << folder.string();
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    int runs = 0, decidedWithin = 0, decided = 0;
    std::vector<std::string> wrong;
    for (const fs::path& file : files) {
        MeasurementSet set;
        try {
            set = loadMeasurements({file}, TimeBase::Utc, 0);
        } catch (const std::exception&) {
            continue;  // a header without rows: no night
        }
        if (set.origins.empty() || !set.origins[0].site.latitude || set.readings.size() < 10) continue;
        const ObservingSite& written = set.origins[0].site;
        const ObserverSite site{*written.latitude, *written.longitude, written.elevation.value_or(0)};
        const std::optional<NightOfImages> night = chooseNight(set.readings, site);
        if (!night) {
            std::printf("%-40s no night with a clear twilight\n", file.filename().string().c_str());
            continue;
        }
        for (const double shift : {0.0, 60.0, 17.0}) {
            const double truth = knownCorrection(file) - shift;
            const ClockEstimate found = twilightEstimate(planOf(set, shift, *night), site);
            ++runs;
            std::string line = file.filename().string() + " +" + std::to_string(static_cast<int>(shift)) + ": ";
            if (found.correctionMinutes) {
                const double error = *found.correctionMinutes - truth;
                ++decided;
                if (std::fabs(error) <= 5) ++decidedWithin;
                if (std::fabs(error) > 3 * *found.uncertaintyMinutes + 1) wrong.push_back(line + found.note);
                line += std::to_string(*found.correctionMinutes) + " +- " + std::to_string(*found.uncertaintyMinutes) +
                        " (error " + std::to_string(error) + ") " + found.note;
            } else {
                line += "none: " + found.note;
            }
            std::printf("%s\n", line.c_str());
        }
    }
    std::printf("%d runs, %d decided, %d within 5 min\n", runs, decided, decidedWithin);
    ASSERT_GT(runs, 0);
    EXPECT_GE(decidedWithin * 5, runs * 4) << decidedWithin << " of " << runs << " runs decided within 5 min";
    for (const std::string& w : wrong) ADD_FAILURE() << "confidently wrong: " << w;
}

}  // namespace
}  // namespace sqm
