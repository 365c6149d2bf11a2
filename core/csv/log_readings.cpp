#include "csv/log_readings.h"

#include <cmath>
#include <iterator>
#include <utility>

#include "base/error.h"

namespace sqm {
namespace {

// Readings closer than this are the same reading written twice.
constexpr double sameValueTolerance = 1e-7;

}  // namespace

void keepReading(LogReadings& readings, double utc, double mpsas, std::string localText) {
    if (mpsas < -10 || mpsas > 40) throw Error("Unplausibler mpsas-Wert (erwartet -10 bis 40).");
    auto& kept = readings.byInstant;
    // Logs are written in time order, so the end is the usual place and needs no search.
    auto hint = kept.end();
    if (!kept.empty() && !(std::prev(kept.end())->first < utc)) {
        hint = kept.lower_bound(utc);
        if (hint != kept.end() && hint->first == utc) {
            if (std::fabs(hint->second.mpsas - mpsas) > sameValueTolerance) {
                throw Error("Widerspruechliche mpsas-Werte zur selben Uhrzeit.");
            }
            ++readings.identicalDuplicates;
            return;
        }
    }
    kept.emplace_hint(hint, utc, Measurement{utc, mpsas, std::move(localText), 0});
}

MeasurementSet finishReadings(LogReadings&& readings, const std::filesystem::path& path, LogOrigin origin) {
    auto& kept = readings.byInstant;
    if (kept.empty()) throw Error("Die CSV enthaelt keine Messwerte.");
    MeasurementSet set;
    set.readings.reserve(kept.size());
    // Node by node, so the map's memory is handed back while the list grows.
    while (!kept.empty()) set.readings.push_back(std::move(kept.extract(kept.begin()).mapped()));
    set.identicalDuplicates = readings.identicalDuplicates;
    set.sources.push_back(path);
    set.origins.push_back(std::move(origin));
    return set;
}

}  // namespace sqm
