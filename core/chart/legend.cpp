// The legend of the chart, the same in the window and in the SVG.
#include "chart/chart_model.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <utility>

#include "base/utf8.h"
#include "plan/naming.h"

namespace sqm {
namespace {

constexpr const char* dot = " \xC2\xB7 ";

// The name of each folder of the chart in the legend: its own, or, where two folders share it
// (M31/Red and M33/Red), with the folder above it; the full path where even that is shared.
// File systems the users work on ignore the case of ASCII letters, so "red" and "Red" count
// as one name.
std::vector<std::string> legendNames(const std::vector<ChartFolder>& folders) {
    const auto sharedNames = [](const std::vector<std::string>& names) {
        std::map<std::string, std::size_t> uses;
        for (const std::string& name : names) ++uses[asciiLower(name)];
        std::vector<bool> shared;
        for (const std::string& name : names) shared.push_back(uses[asciiLower(name)] > 1);
        return shared;
    };
    std::vector<std::string> names;
    for (const ChartFolder& folder : folders) names.push_back(folder.name);
    const std::vector<bool> shared = sharedNames(names);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (!shared[i]) continue;
        const std::filesystem::path parent = pathFromUtf8(folders[i].path).parent_path();
        names[i] = toUtf8(parent.filename()) + "/" + folders[i].name;
    }
    const std::vector<bool> stillShared = sharedNames(names);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (stillShared[i]) names[i] = folders[i].path;
    }
    return names;
}

// The folders whose images (markers or red marks) the panels show, in the chart's order.
std::vector<LegendEntry> folderEntries(const Chart& chart, const std::vector<const NightPanel*>& panels) {
    std::vector<bool> shown(chart.folders.size(), false);
    for (const NightPanel* panel : panels) {
        for (const auto* markers : {&panel->markers, &panel->withoutReading}) {
            for (const ImageMarker& marker : *markers) {
                if (marker.folder < shown.size()) shown[marker.folder] = true;
            }
        }
    }
    const std::vector<std::string> names = legendNames(chart.folders);
    std::vector<LegendEntry> entries;
    for (std::size_t i = 0; i < chart.folders.size(); ++i) {
        if (!shown[i]) continue;
        const ChartFolder& folder = chart.folders[i];
        // The count and the mean of the list's folder row ("Ø aus 3 Aufnahmen").
        std::string text = names[i] + dot + std::to_string(folder.valid) + " von " + std::to_string(folder.count) +
                           " mit Messwert";
        if (folder.valid > 0) text += dot + std::string("\xC3\x98 ") + formatFixed(folder.mean, 2);
        entries.push_back({LegendEntry::Kind::Folder, folder.colour, std::move(text)});
    }
    return entries;
}

LegendEntry withoutReadingEntry(std::size_t count) {
    return {LegendEntry::Kind::WithoutReading, withoutReadingColour,
            "Ohne g\xC3\xBCltigen Messwert" + std::string(dot) + std::to_string(count)};
}

// The diamond and the cross, for the panels that show them, with their counts.
std::vector<LegendEntry> headerEntries(const std::vector<const NightPanel*>& panels) {
    std::size_t fromHeader = 0;
    std::size_t beside = 0;
    // The headers each entry's values come from, named as the images' formats are.
    ImageFormats fromHeaderFormats;
    ImageFormats besideFormats;
    const auto note = [](ImageFormats& formats, const ImageMarker& marker) {
        (marker.xisf ? formats.xisf : formats.fits) = true;
    };
    for (const NightPanel* panel : panels) {
        for (const ImageMarker& marker : panel->markers) {
            if (marker.fromHeader) {
                ++fromHeader;
                note(fromHeaderFormats, marker);
            }
        }
        beside += panel->headerValues.size();
        for (const auto* markers : {&panel->markers, &panel->withoutReading}) {
            for (const ImageMarker& marker : *markers) {
                if (marker.headerValue) note(besideFormats, marker);
            }
        }
    }
    std::vector<LegendEntry> entries;
    if (fromHeader > 0) {
        entries.push_back({LegendEntry::Kind::FromHeader, markerOutlineColour,
                           "Messwert aus " + formatsCompound(fromHeaderFormats, "oder") + "-Header" + std::string(dot) +
                               std::to_string(fromHeader)});
    }
    if (beside > 0) {
        entries.push_back({LegendEntry::Kind::HeaderBeside, headerValueColour,
                           "Wert im " + formatsCompound(besideFormats, "oder") + "-Header (zum Vergleich)" +
                               std::string(dot) + std::to_string(beside)});
    }
    return entries;
}

// The bands the panels' skies show, from the brightest: each one drawn is named, the day that
// frames the night as well.
std::vector<LegendEntry> skyEntries(const std::vector<const NightPanel*>& panels) {
    static constexpr std::array<std::pair<SkyPhase, const char*>, 5> bands{{
        {SkyPhase::Day, "Tag"},
        {SkyPhase::Civil, "B\xC3\xBCrgerliche D\xC3\xA4mmerung"},
        {SkyPhase::Nautical, "Nautische D\xC3\xA4mmerung"},
        {SkyPhase::Astronomical, "Astronomische D\xC3\xA4mmerung"},
        {SkyPhase::Night, "Nacht"},
    }};
    std::vector<LegendEntry> entries;
    for (const auto& [phase, text] : bands) {
        bool shown = false;
        for (const NightPanel* panel : panels) {
            for (const SkyInterval& interval : panel->sky) shown = shown || interval.phase == phase;
        }
        if (shown) entries.push_back({LegendEntry::Kind::Sky, skyPhaseColour(phase), text});
    }
    return entries;
}

constexpr const char* moonText = "Mondh\xC3\xB6he (rechte Achse)";

void append(std::vector<LegendEntry>& entries, std::vector<LegendEntry> more) {
    for (LegendEntry& entry : more) entries.push_back(std::move(entry));
}

}  // namespace

std::vector<LegendEntry> legendEntries(const Chart& chart, const NightPanel& panel) {
    const std::vector<const NightPanel*> panels{&panel};
    std::vector<LegendEntry> entries = folderEntries(chart, panels);
    if (!panel.withoutReading.empty()) entries.push_back(withoutReadingEntry(panel.withoutReading.size()));
    append(entries, headerEntries(panels));
    append(entries, skyEntries(panels));
    if (panel.moonIllumination.has_value()) {
        const long percent = std::lround(*panel.moonIllumination * 100.0);
        entries.push_back({LegendEntry::Kind::Moon, moonColour,
                           std::string(moonText) + dot + std::to_string(percent) + " % beleuchtet"});
    }
    return entries;
}

std::vector<LegendEntry> legendEntries(const Chart& chart) {
    std::vector<const NightPanel*> panels;
    for (const NightPanel& panel : chart.nights) panels.push_back(&panel);
    std::vector<LegendEntry> entries = folderEntries(chart, panels);
    std::size_t withoutReading = 0;
    for (const NightPanel& panel : chart.nights) withoutReading += panel.withoutReading.size();
    if (withoutReading > 0) entries.push_back(withoutReadingEntry(withoutReading));
    append(entries, headerEntries(panels));
    append(entries, skyEntries(panels));
    // Each night names its own illuminated fraction in its title.
    if (chart.site.site) entries.push_back({LegendEntry::Kind::Moon, moonColour, moonText});
    return entries;
}

}  // namespace sqm
