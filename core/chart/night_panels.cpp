#include "chart/night_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <optional>

#include "base/error.h"
#include "time/instant.h"

namespace sqm {
namespace {

constexpr double secondsPerHour = 3600;
// An image this far beyond the log's night (or the sun's) lies outside the time axis.
constexpr double outlierMargin = 2 * secondsPerHour;
constexpr double moonStep = 600;
// A folder mean over a single image still needs a visible length.
constexpr double shortestMeanLine = 600;

constexpr std::size_t maxLeftOutNotes = 10;

void noteLeftOut(Nights& nights, std::uint64_t& leftOut, const std::string& what, double utc, const char* why) {
    ++leftOut;
    if (nights.notes.size() >= maxLeftOutNotes) return;
    const std::string shown = wallClockText(utc, TimeBase::Utc);
    nights.notes.push_back(what + (shown.empty() ? "" : " (" + shown + " UTC)") + " nicht im Nachtverlauf: " + why);
}

// The part of the night the time axis shows, in whole hours: the whole night the log covers
// and, with a site, sunset to sunrise, with the images and an hour around them. An image more
// than outlierMargin beyond that (a late test shot the next morning) does not stretch the axis
// and squeeze every other marker: it stays out, and the chart marks it at the axis's edge.
// Without readings or a site in the night, the images with an hour around them.
NightSpan shownPart(const NightSpan& span, const std::vector<ImageMarker>& markers,
                    const std::vector<Measurement>& readings, const std::optional<ObserverSite>& site) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    double nightFirst = infinity;
    double nightLast = -infinity;
    auto begin = std::lower_bound(readings.begin(), readings.end(), span.start,
                                  [](const Measurement& m, double t) { return m.utc < t; });
    auto end = std::lower_bound(begin, readings.end(), span.end,
                                [](const Measurement& m, double t) { return m.utc < t; });
    if (begin != end) {
        nightFirst = begin->utc;
        nightLast = std::prev(end)->utc;
    }
    double pad = secondsPerHour;
    if (site) {
        // From sunset to sunrise, so the twilight of both ends is on the chart.
        std::vector<double> instants;
        for (double t = span.start; t <= span.end; t += 600) instants.push_back(t);
        const std::vector<double> altitudes = sunAltitudes(*site, instants);
        for (std::size_t i = 0; i < instants.size(); ++i) {
            if (altitudes[i] < 0) {
                nightFirst = std::min(nightFirst, instants[i] - 600);
                nightLast = std::max(nightLast, instants[i] + 600);
            }
        }
        pad = secondsPerHour / 2;
    }
    const bool night = std::isfinite(nightFirst);
    double first = nightFirst;
    double last = nightLast;
    for (const ImageMarker& marker : markers) {
        if (night && (marker.utc < nightFirst - outlierMargin || marker.utc > nightLast + outlierMargin)) continue;
        first = std::min(first, marker.utc - pad);
        last = std::max(last, marker.utc + pad);
    }
    if (!std::isfinite(first)) return span;  // the sun never sets and nothing else is there
    NightSpan shown;
    shown.start = std::max(span.start, std::floor(first / secondsPerHour) * secondsPerHour);
    shown.end = std::min(span.end, std::ceil(last / secondsPerHour) * secondsPerHour);
    if (shown.end - shown.start < secondsPerHour) shown.end = std::min(span.end, shown.start + secondsPerHour);
    return shown;
}

std::string nightTitle(const NightSpan& span, TimeBase base) {
    // The date part of the wall-clock time, "YYYY-MM-DD".
    const auto date = [&](double utc) { return wallClockText(utc, base).substr(0, 10); };
    return "Nacht " + date(span.start) + " / " + date(span.end);
}

// The moon's altitude over the shown part, as runs above the horizon that end on it.
std::vector<std::vector<ChartPoint>> moonRuns(const ObserverSite& site, const NightSpan& shown) {
    std::vector<std::vector<ChartPoint>> runs;
    std::vector<double> instants;
    for (double t = shown.start;; t = std::min(t + moonStep, shown.end)) {
        instants.push_back(t);
        if (t >= shown.end) break;
    }
    const std::vector<double> altitudes = moonAltitudes(site, instants);
    ChartPoint previous{};
    bool havePrevious = false;
    for (std::size_t i = 0; i < instants.size(); ++i) {
        const double t = instants[i];
        const ChartPoint point{t, altitudes[i]};
        if (havePrevious && (previous.value >= 0) != (point.value >= 0)) {
            const double fraction = previous.value / (previous.value - point.value);
            const ChartPoint horizon{previous.utc + fraction * (point.utc - previous.utc), 0};
            if (point.value >= 0) {
                runs.push_back({horizon});
            } else {
                runs.back().push_back(horizon);
            }
        } else if (!havePrevious && point.value >= 0) {
            runs.emplace_back();
        }
        if (point.value >= 0) runs.back().push_back(point);
        previous = point;
        havePrevious = true;
    }
    return runs;
}

}  // namespace

Nights nightsOf(std::vector<ImageMarker> markers, const std::vector<Measurement>& readings, TimeBase base) {
    Nights nights;
    std::uint64_t leftOut = 0;
    // True when the instant lies in a night that can be shown, adding that night when new.
    const auto inShownNight = [&](double utc, const std::string& what) {
        if (!nights.spans.empty() && utc >= nights.spans.back().start && utc < nights.spans.back().end) return true;
        try {
            nights.spans.push_back(nightOf(utc, base));
            return true;
        } catch (const Error& refused) {
            noteLeftOut(nights, leftOut, what, utc, refused.what());
            return false;
        }
    };
    for (ImageMarker& marker : markers) {
        if (inShownNight(marker.utc, marker.name)) nights.markers.push_back(std::move(marker));
    }
    // When no image can be shown, the readings still can.
    if (nights.markers.empty()) {
        // A year of readings is looked at once per night, not once per reading.
        auto it = readings.begin();
        while (it != readings.end()) {
            if (!inShownNight(it->utc, "Messwert")) {
                ++it;
                continue;
            }
            const double end = nights.spans.back().end;
            it = std::lower_bound(it, readings.end(), end, [](const Measurement& m, double t) { return m.utc < t; });
        }
    }
    if (leftOut > maxLeftOutNotes) {
        nights.notes.push_back("... und " + std::to_string(leftOut - maxLeftOutNotes) +
                               " weitere nicht im Nachtverlauf.");
    }
    return nights;
}

NightPanel buildPanel(const NightSpan& span, const Chart& chart, const std::vector<ImageMarker>& allMarkers,
                      const Plan& plan, int columns) {
    NightPanel panel;
    panel.span = span;
    const auto begin = std::lower_bound(allMarkers.begin(), allMarkers.end(), span.start,
                                        [](const ImageMarker& m, double t) { return m.utc < t; });
    const auto end = std::lower_bound(begin, allMarkers.end(), span.end,
                                      [](const ImageMarker& m, double t) { return m.utc < t; });
    const std::vector<ImageMarker> inNight(begin, end);
    panel.shown = shownPart(span, inNight, plan.measurements.readings, chart.site.site);
    panel.title = nightTitle(span, chart.timeBase);
    panel.hourTicks = hourTicks(panel.shown.start, panel.shown.end, chart.timeBase);

    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    std::map<std::size_t, FolderMeanLine> means;
    for (const ImageMarker& marker : inNight) {
        if (marker.headerValue) {
            panel.headerValues.push_back({marker.utc, *marker.headerValue});
            lowest = std::min(lowest, *marker.headerValue);
            highest = std::max(highest, *marker.headerValue);
        }
        if (!marker.validReading) {
            panel.withoutReading.push_back(marker);
            continue;
        }
        panel.markers.push_back(marker);
        lowest = std::min(lowest, marker.value);
        highest = std::max(highest, marker.value);
        const double mean = chart.folders[marker.folder].mean;
        auto [it, inserted] = means.try_emplace(marker.folder, FolderMeanLine{marker.folder, marker.utc, marker.utc, mean});
        it->second.end = marker.utc;
    }
    for (auto& [folder, line] : means) {
        if (line.end - line.start < shortestMeanLine) {
            const double middle = (line.start + line.end) / 2;
            line.start = std::max(panel.shown.start, middle - shortestMeanLine / 2);
            line.end = std::min(panel.shown.end, middle + shortestMeanLine / 2);
        }
        lowest = std::min(lowest, line.mean);
        highest = std::max(highest, line.mean);
        panel.means.push_back(line);
    }
    for (auto& segment : readingSegments(plan.measurements.readings, panel.shown.start, panel.shown.end,
                                         chart.maxGapSeconds)) {
        for (const ChartPoint& point : segment) {
            lowest = std::min(lowest, point.value);
            highest = std::max(highest, point.value);
        }
        panel.line.push_back(reduceToColumns(segment, panel.shown.start, panel.shown.end, columns));
    }
    panel.brightness = brightnessAxis(lowest, highest);
    if (chart.site.site) {
        panel.sky = skyPhases(*chart.site.site, panel.shown.start, panel.shown.end);
        panel.moon = moonRuns(*chart.site.site, panel.shown);
        panel.moonIllumination = moonIllumination((span.start + span.end) / 2);
    }
    return panel;
}

}  // namespace sqm
