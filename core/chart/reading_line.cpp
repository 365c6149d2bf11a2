// The meter's curve: runs of readings without a gap, each reduced to what a pixel column can show.
#include "chart/chart_model.h"

#include <algorithm>

namespace sqm {

// Cuts time-ordered readings into segments wherever the gap grows too wide, then thins each
// segment for a plot of limited width. A shifted curve is cut in the log's own time first, moved
// second and reduced last, so that its columns match the panel's time axis. The functions share no
// state, and their results are copies that leave the readings untouched.
std::vector<std::vector<ChartPoint>> readingSegments(const std::vector<Measurement>& readings, double start,
                                                     double end, double maxGapSeconds) {
    std::vector<std::vector<ChartPoint>> segments;
    // The binary search needs readings sorted by utc; a reading exactly at start or end is
    // included.
    auto it = std::lower_bound(readings.begin(), readings.end(), start,
                               [](const Measurement& m, double t) { return m.utc < t; });
    // Not read before the first reading sets it, because the empty check below comes first.
    double previous = 0;
    for (; it != readings.end() && it->utc <= end; ++it) {
        // A gap wider than the matching allows is drawn as one: no image could be matched there.
        if (segments.empty() || it->utc - previous > maxGapSeconds) segments.emplace_back();
        segments.back().push_back({it->utc, it->mpsas});
        previous = it->utc;
    }
    return segments;
}

// Keeps at most four points per column, in time order. A segment of up to two points per column
// comes back whole, as does any segment when the width or time span isn't positive, which also
// avoids dividing by zero.
std::vector<ChartPoint> reduceToColumns(const std::vector<ChartPoint>& segment, double start, double end,
                                        int columns) {
    if (columns <= 0 || !(end > start) || segment.size() <= 2 * static_cast<std::size_t>(columns)) return segment;
    std::vector<ChartPoint> reduced;
    reduced.reserve(4 * static_cast<std::size_t>(columns));
    const double perColumn = static_cast<double>(columns) / (end - start);
    const auto columnOf = [&](double utc) {
        // With 10 columns over 100 s, 25 s falls in column 2; the end itself would give 10 and is
        // clamped to 9.
        return std::clamp(static_cast<long long>((utc - start) * perColumn), 0LL, static_cast<long long>(columns) - 1);
    };
    std::size_t first = 0;
    while (first < segment.size()) {
        const long long column = columnOf(segment[first].utc);
        std::size_t last = first;
        std::size_t lowest = first;
        std::size_t highest = first;
        while (last + 1 < segment.size() && columnOf(segment[last + 1].utc) == column) {
            ++last;
            if (segment[last].value < segment[lowest].value) lowest = last;
            if (segment[last].value > segment[highest].value) highest = last;
        }
        // First and last keep the joins to the neighbouring columns; lowest and highest the extremes.
        std::size_t kept[4] = {first, lowest, highest, last};
        // Indices 4, 9, 6, 9 become 4, 6, 9, 9: time order returns and repeats lie side by side,
        // so the loop drops them.
        std::sort(kept, kept + 4);
        for (int i = 0; i < 4; ++i) {
            if (i == 0 || kept[i] != kept[i - 1]) reduced.push_back(segment[kept[i]]);
        }
        first = last + 1;
    }
    return reduced;
}

std::vector<std::vector<ChartPoint>> shiftedReadingLine(const std::vector<Measurement>& readings,
                                                        const NightPanel& panel, double maxGapSeconds,
                                                        double shiftSeconds, int columns) {
    std::vector<std::vector<ChartPoint>> line;
    // For 1000 to 2000 shown and a shift of 60, readings from 940 to 1940 are taken and land
    // exactly in the panel.
    for (auto& segment :
         readingSegments(readings, panel.shown.start - shiftSeconds, panel.shown.end - shiftSeconds, maxGapSeconds)) {
        for (ChartPoint& point : segment) point.utc += shiftSeconds;
        line.push_back(reduceToColumns(segment, panel.shown.start, panel.shown.end, columns));
    }
    return line;
}

}  // namespace sqm
