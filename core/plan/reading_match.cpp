/*
 * Fills the reading fields of a plan item, either from the log reading nearest to its exposure
 * time or from the value in the image's own header. takeHeaderValue also clears the log fields, so
 * it can replace an earlier log match.
 */
#include "plan/reading_match.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace sqm {
namespace {

// Needs readings sorted by utc and not empty. With readings at 100 and 160, instant 130 ties (30
// >= 30) and gives 100, while 131 gives 160. Instants outside the range get the first or last
// reading, however large the gap.
const Measurement& nearestReading(const std::vector<Measurement>& readings, double instant) {
    auto next = std::lower_bound(readings.begin(), readings.end(), instant,
                                 [](const Measurement& m, double t) { return m.utc < t; });
    if (next == readings.end()) return readings.back();
    if (next == readings.begin()) return *next;
    const Measurement& previous = *std::prev(next);
    // A tie goes to the earlier reading.
    if (next->utc - instant >= instant - previous.utc) return previous;
    return *next;
}

}  // namespace

void matchLogReading(PlanItem& item, const Plan& plan) {
    const Measurement& reading = nearestReading(plan.measurements.readings, item.exposureTime);
    item.readingTime = reading.utc;
    item.sqm = reading.mpsas;
    item.gap = std::abs(reading.utc - item.exposureTime);
    item.hasReading = true;
    if (reading.sourceIndex < plan.measurements.sources.size()) {
        item.csvFile = plan.measurements.sources[reading.sourceIndex];
    }
    item.readingFromCommunityLog = formatOf(plan.measurements, reading.sourceIndex) == LogFormat::CommunityStandard;
}

// headerSkyValue must be set, as it is dereferenced unchecked.
void takeHeaderValue(PlanItem& item) {
    item.sqm = *item.headerSkyValue;
    item.readingTime = item.exposureTime;
    item.gap = 0;
    item.hasReading = true;
    item.readingFromHeader = true;
    item.csvFile.clear();
    item.readingFromCommunityLog = false;
}

}  // namespace sqm
