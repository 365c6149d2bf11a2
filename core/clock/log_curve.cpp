#include "clock/log_curve.h"

#include <algorithm>

namespace sqm {

namespace {
// A grid this fine adds well under a second to any instant read from it; the point limit keeps
// a log of many nights to a few megabytes.
constexpr double finestStep = 6;
constexpr double mostPoints = 400000;
}  // namespace

EvenCurve logCurve(const std::vector<Measurement>& readings) {
    EvenCurve curve;
    if (readings.size() < 2) return curve;
    const double first = readings.front().utc;
    const double span = readings.back().utc - first;
    curve.start = first;
    curve.step = std::max(finestStep, span / mostPoints);
    const auto points = static_cast<std::size_t>(span / curve.step) + 1;
    curve.values.assign(points, NAN);
    std::size_t next = 1;
    for (std::size_t i = 0; i < points; ++i) {
        const double utc = first + static_cast<double>(i) * curve.step;
        while (next + 1 < readings.size() && readings[next].utc < utc) ++next;
        const Measurement& before = readings[next - 1];
        const Measurement& after = readings[next];
        if (after.utc - before.utc > logCurveMaxGapSeconds || utc < before.utc || utc > after.utc) continue;
        const double width = after.utc - before.utc;
        const double fraction = width > 0 ? (utc - before.utc) / width : 0;
        curve.values[i] = before.mpsas + fraction * (after.mpsas - before.mpsas);
    }
    return curve;
}

}  // namespace sqm
