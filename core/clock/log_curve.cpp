/*
 * Turns irregular log readings into an evenly spaced, smoothed curve. The readings around the
 * requested span are cut out, joined linearly on the grid, and then averaged with a centred box.
 * NaN marks a missing value throughout: it is set where the log has a gap, and the averaging
 * spreads it to every point whose box touches one.
 */
#include "clock/log_curve.h"

#include <algorithm>
#include <cmath>

namespace sqm {

namespace {
// A grid this fine adds well under a second to any instant read from it; the point limit keeps
// a log of many nights to a few megabytes.
constexpr double finestStep = 6;
constexpr double mostPoints = 400000;
}  // namespace

namespace {

// The median, so a long pause between nights does not stretch it. Needs at least two readings,
// since with none to subtract there is no middle element to read.
double typicalInterval(const Measurement* readings, std::size_t count) {
    std::vector<double> intervals;
    for (std::size_t i = 1; i < count; ++i) intervals.push_back(readings[i].utc - readings[i - 1].utc);
    const auto middle = intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2);
    std::nth_element(intervals.begin(), middle, intervals.end());
    return *middle;
}

// The mean over `points` neighbouring values centred on each; absent where any is absent.
std::vector<double> boxAverage(const std::vector<double>& values, std::size_t points) {
    const std::size_t half = points / 2;
    // Running totals of values and of gaps make each average two subtractions, however wide the
    // box.
    std::vector<double> sums(values.size() + 1, 0);
    std::vector<std::size_t> gaps(values.size() + 1, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const bool gap = std::isnan(values[i]);
        sums[i + 1] = sums[i] + (gap ? 0 : values[i]);
        gaps[i + 1] = gaps[i] + (gap ? 1 : 0);
    }
    std::vector<double> averaged(values.size(), NAN);
    // Points closer than half a box to either end stay NaN.
    for (std::size_t i = half; i + half < values.size(); ++i) {
        const std::size_t from = i - half, to = i + half + 1;
        if (gaps[to] != gaps[from]) continue;
        averaged[i] = (sums[to] - sums[from]) / static_cast<double>(to - from);
    }
    return averaged;
}

}  // namespace

EvenCurve logCurve(const std::vector<Measurement>& all, double from, double to, double window) {
    const auto byInstant = [](const Measurement& m, double t) { return m.utc < t; };
    auto begin = std::lower_bound(all.begin(), all.end(), from, byInstant);
    auto end = std::lower_bound(begin, all.end(), to, byInstant);
    // One reading more on each side, so that the curve reaches `from` and `to`.
    if (begin != all.begin()) --begin;
    if (end != all.end()) ++end;
    const Measurement* readings = all.data() + (begin - all.begin());
    const auto count = static_cast<std::size_t>(end - begin);
    EvenCurve curve;
    // An empty curve answers NaN at every instant.
    if (count < 2) return curve;
    const double start = readings[0].utc;
    const double span = readings[count - 1].utc - start;
    curve.start = start;
    // The step exceeds 6 s only once the span passes 2.4 million seconds, about 28 days.
    curve.step = std::max(finestStep, span / mostPoints);
    const auto points = static_cast<std::size_t>(span / curve.step) + 1;
    curve.values.assign(points, NAN);
    // Moves only forward, as the grid does, so the readings are walked once.
    std::size_t next = 1;
    for (std::size_t i = 0; i < points; ++i) {
        const double utc = start + static_cast<double>(i) * curve.step;
        while (next + 1 < count && readings[next].utc < utc) ++next;
        const Measurement& before = readings[next - 1];
        const Measurement& after = readings[next];
        if (after.utc - before.utc > logCurveMaxGapSeconds || utc < before.utc || utc > after.utc) continue;
        const double width = after.utc - before.utc;
        // Two readings at the same instant have zero width; the earlier one is used instead of
        // dividing by zero.
        const double fraction = width > 0 ? (utc - before.utc) / width : 0;
        curve.values[i] = before.mpsas + fraction * (after.mpsas - before.mpsas);
    }
    const double width = std::max(window, 3 * typicalInterval(readings, count));
    // Setting the lowest bit makes the count odd, so the box has a centre: readings 60 s apart
    // give 180 s, 30 steps of 6 s, hence 31 points.
    const auto boxPoints = static_cast<std::size_t>(std::lround(width / curve.step)) | 1;
    if (boxPoints > 1) curve.values = boxAverage(curve.values, boxPoints);
    return curve;
}

}  // namespace sqm
