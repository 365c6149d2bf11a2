// The chart of a preview: nights, markers, folder means, the curve, twilight and moon.
#include "chart/chart_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "base/error.h"
#include "base/utf8.h"
#include "plan/folder_tally.h"
#include "plan/naming.h"
#include "time/instant.h"

namespace sqm {
namespace {

constexpr double secondsPerHour = 3600;
// An image this far beyond the log's night (or the sun's) lies outside the time axis.
constexpr double outlierMargin = 2 * secondsPerHour;
constexpr double moonStep = 600;
// A folder mean over a single image still needs a visible length.
constexpr double shortestMeanLine = 600;

// The folders with images, in order of first appearance, and every image's marker.
struct Collected {
    std::vector<ChartFolder> folders;
    std::vector<ImageMarker> markers;  // ascending by instant
};

// Every image of every folder, also those without an instant, which the list counts as well.
std::map<std::filesystem::path, FolderTally> tallyFolders(const Plan& plan) {
    std::map<std::filesystem::path, FolderTally> tallies;
    for (const PlanItem& item : plan.items) {
        if (item.isFolder || item.isHeaderRow) continue;
        countImage(tallies[item.source.parent_path()], item, plan.options.maxGapSeconds);
    }
    return tallies;
}

// The count, valid count and mean of the folder: the list's own folder row where the plan has
// one over just these images (a row that takes in subfolders counts more), else the same
// reckoning over the plan's images.
void setFolderNumbers(ChartFolder& folder, const std::filesystem::path& path, const FolderTally& tally,
                      const std::map<std::filesystem::path, const PlanItem*>& rows) {
    folder.count = tally.all;
    folder.valid = tally.valid;
    folder.mean = folderMean(tally);
    const auto row = rows.find(path);
    if (row == rows.end() || row->second->validCount + row->second->invalidCount != tally.all) return;
    folder.valid = row->second->validCount;
    folder.mean = folder.valid > 0 ? row->second->sqm : 0;
}

Collected collectMarkers(const Plan& plan) {
    Collected collected;
    std::map<std::filesystem::path, std::size_t> folderIndex;
    std::vector<std::filesystem::path> folderPaths;
    for (std::size_t index = 0; index < plan.items.size(); ++index) {
        const PlanItem& item = plan.items[index];
        if (!hasReferenceInstant(item)) continue;
        const std::filesystem::path folder = item.source.parent_path();
        auto [it, inserted] = folderIndex.try_emplace(folder, collected.folders.size());
        if (inserted) {
            ChartFolder entry;
            entry.name = toUtf8(folder.filename());
            entry.path = toUtf8(folder);
            collected.folders.push_back(std::move(entry));
            folderPaths.push_back(folder);
        }
        ImageMarker marker;
        marker.utc = item.exposureTime;
        marker.value = item.sqm;
        marker.hasReading = item.hasReading;
        marker.validReading = item.hasReading && withinMaxGap(item.gap, plan.options.maxGapSeconds);
        marker.folder = it->second;
        marker.item = index;
        marker.name = toUtf8(item.source.filename());
        marker.path = toUtf8(item.source);
        marker.gap = item.gap;
        marker.status = item.status;
        marker.fromHeader = item.readingFromHeader && marker.validReading;
        if (item.headerSkyValue && !marker.fromHeader) marker.headerValue = item.headerSkyValue;
        if (item.headerSkyValue) marker.headerKeyword = item.headerSkyKeyword;
        marker.xisf = isXisfItem(item);
        collected.markers.push_back(std::move(marker));
    }
    const auto tallies = tallyFolders(plan);
    std::map<std::filesystem::path, const PlanItem*> rows;
    for (const PlanItem& item : plan.items) {
        if (item.isFolder) rows.try_emplace(item.source, &item);
    }
    for (std::size_t i = 0; i < collected.folders.size(); ++i) {
        setFolderNumbers(collected.folders[i], folderPaths[i], tallies.at(folderPaths[i]), rows);
    }
    std::stable_sort(collected.markers.begin(), collected.markers.end(),
                     [](const ImageMarker& a, const ImageMarker& b) { return a.utc < b.utc; });
    // The legend follows the night: folders in the order their first image was taken.
    std::vector<std::size_t> newIndex(collected.folders.size(), collected.folders.size());
    std::vector<ChartFolder> ordered;
    for (ImageMarker& marker : collected.markers) {
        if (newIndex[marker.folder] == collected.folders.size()) {
            newIndex[marker.folder] = ordered.size();
            ordered.push_back(std::move(collected.folders[marker.folder]));
        }
        marker.folder = newIndex[marker.folder];
    }
    collected.folders = std::move(ordered);
    std::vector<std::string> names;
    for (const ChartFolder& folder : collected.folders) names.push_back(folder.name);
    const std::vector<std::uint32_t> colours = folderColours(names);
    for (std::size_t i = 0; i < colours.size(); ++i) collected.folders[i].colour = colours[i];
    return collected;
}

constexpr std::size_t maxLeftOutNotes = 10;

// The nights of a chart and the images on them. An image or a reading whose night the time
// base cannot show is left out with a note, so one camera whose clock went back to 1970 does
// not take the whole chart with it.
struct Nights {
    std::vector<NightSpan> spans;       // ascending
    std::vector<ImageMarker> markers;   // the images inside spans, ascending by instant
    std::vector<std::string> notes;
};

void noteLeftOut(Nights& nights, std::uint64_t& leftOut, const std::string& what, double utc, const char* why) {
    ++leftOut;
    if (nights.notes.size() >= maxLeftOutNotes) return;
    const std::string shown = wallClockText(utc, TimeBase::Utc);
    nights.notes.push_back(what + (shown.empty() ? "" : " (" + shown + " UTC)") + " nicht im Nachtverlauf: " + why);
}

// The nights that hold images, or, without images that can be shown, those that hold
// readings; ascending.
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

}  // namespace

Chart buildChart(const Plan& plan, const ChartOptions& options) {
    Chart chart;
    chart.timeBase = plan.options.csvTimeBase;
    chart.maxGapSeconds = plan.options.maxGapSeconds;
    chart.site = chooseSite(plan, options.userSite);
    Collected collected = collectMarkers(plan);
    // A left-out image still counts in its folder's legend entry and mean, as in the list.
    chart.folders = std::move(collected.folders);
    Nights nights = nightsOf(std::move(collected.markers), plan.measurements.readings, chart.timeBase);
    chart.notes = std::move(nights.notes);
    for (const NightSpan& span : nights.spans) {
        chart.nights.push_back(buildPanel(span, chart, nights.markers, plan, options.columns));
    }
    return chart;
}

std::optional<std::size_t> nightOfItem(const Chart& chart, std::size_t item) {
    for (std::size_t night = 0; night < chart.nights.size(); ++night) {
        for (const auto* list : {&chart.nights[night].markers, &chart.nights[night].withoutReading}) {
            for (const ImageMarker& marker : *list) {
                if (marker.item == item) return night;
            }
        }
    }
    return std::nullopt;
}

double timeToX(const NightPanel& panel, const PlotArea& area, double utc) {
    const double length = panel.shown.end - panel.shown.start;
    if (!(length > 0)) return area.left;
    return area.left + (utc - panel.shown.start) / length * area.width;
}

std::vector<double> spreadLabels(const std::vector<double>& centres, double height, double top, double bottom) {
    std::vector<std::size_t> order(centres.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return centres[a] < centres[b]; });
    std::vector<double> placed(centres.size());
    // Downwards, each label at least one height below the one above it; then upwards from the
    // bottom edge, so that labels pushed off the plot come back above.
    double previous = -std::numeric_limits<double>::infinity();
    for (const std::size_t i : order) {
        placed[i] = std::max({centres[i], previous + height, top + height / 2});
        previous = placed[i];
    }
    double next = std::numeric_limits<double>::infinity();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        placed[*it] = std::min({placed[*it], next - height, bottom - height / 2});
        next = placed[*it];
    }
    return placed;
}

double markerToX(const NightPanel& panel, const PlotArea& area, double utc) {
    return std::clamp(timeToX(panel, area, utc), area.left, area.left + area.width);
}

double brightnessToY(const BrightnessAxis& axis, const PlotArea& area, double value) {
    const double range = axis.top - axis.bottom;
    if (!(range > 0)) return area.top + area.height / 2;
    return area.top + (axis.top - value) / range * area.height;
}

double altitudeToY(const PlotArea& area, double degrees) {
    return area.top + (90.0 - std::clamp(degrees, 0.0, 90.0)) / 90.0 * area.height;
}

std::optional<std::size_t> markerAt(const NightPanel& panel, const PlotArea& area, double x, double y,
                                    double radius) {
    std::optional<std::size_t> found;
    double best = radius * radius;
    const auto consider = [&](const ImageMarker& marker, double markerY) {
        const double dx = markerToX(panel, area, marker.utc) - x;
        const double dy = markerY - y;
        const double distance = dx * dx + dy * dy;
        if (distance <= best) {
            best = distance;
            found = marker.item;
        }
    };
    for (const ImageMarker& marker : panel.markers) consider(marker, brightnessToY(panel.brightness, area, marker.value));
    for (const ImageMarker& marker : panel.withoutReading) consider(marker, area.top + area.height);
    return found;
}

std::string markerText(const ImageMarker& marker, TimeBase base) {
    std::string text = marker.name + "  \xC2\xB7  " + formatInTimeBase(marker.utc, base);
    if (marker.validReading) {
        text += "  \xC2\xB7  SQM " + formatFixed(marker.value, 2) + " mag/arcsec\xC2\xB2";
    } else {
        text += "  \xC2\xB7  ohne g\xC3\xBCltigen Messwert (" + std::string(statusText(marker.status)) + ")";
    }
    // A header value is the image's own: there is no distance to tell.
    const std::string header = marker.xisf ? "XISF-Header" : "FITS-Header";
    if (marker.fromHeader) return text + " aus " + header + " " + marker.headerKeyword;
    if (marker.hasReading) text += "  \xC2\xB7  Abstand " + formatFixed(marker.gap, 1) + " s";
    if (marker.headerValue) {
        text += "  \xC2\xB7  " + header + " " + marker.headerKeyword + " " + formatFixed(*marker.headerValue, 2);
    }
    return text;
}

}  // namespace sqm
