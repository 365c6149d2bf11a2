// The chart of a preview: every image's marker and folder with the list's numbers, put into
// their nights (night_panels.cpp), and a marker's tip.
#include "chart/chart_model.h"

#include <algorithm>
#include <map>

#include "base/utf8.h"
#include "chart/night_panels.h"
#include "plan/folder_tally.h"
#include "plan/naming.h"
#include "time/instant.h"

namespace sqm {
namespace {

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
