// The legend of the chart, the same in the window and in the SVG.
#include "chart/chart_model.h"

#include <cmath>

#include "plan/naming.h"

namespace sqm {
namespace {

std::vector<LegendEntry> folderEntries(const Chart& chart) {
    std::vector<LegendEntry> entries;
    for (const ChartFolder& folder : chart.folders) {
        std::string text = folder.name + " \xC2\xB7 " + std::to_string(folder.count) + " Aufnahmen \xC2\xB7 ";
        text += folder.valid > 0 ? "\xC3\x98 " + formatFixed(folder.mean, 2) : "kein g\xC3\xBCltiger Wert";
        entries.push_back({LegendEntry::Kind::Folder, folder.colour, std::move(text)});
    }
    return entries;
}

LegendEntry withoutReadingEntry(std::size_t count) {
    return {LegendEntry::Kind::WithoutReading, withoutReadingColour,
            "Ohne g\xC3\xBCltigen Messwert \xC2\xB7 " + std::to_string(count)};
}

constexpr const char* moonText = "Mondh\xC3\xB6he (rechte Achse)";

}  // namespace

std::vector<LegendEntry> legendEntries(const Chart& chart, const NightPanel& panel) {
    std::vector<LegendEntry> entries = folderEntries(chart);
    if (!panel.withoutReading.empty()) entries.push_back(withoutReadingEntry(panel.withoutReading.size()));
    if (panel.moonIllumination.has_value()) {
        const long percent = std::lround(*panel.moonIllumination * 100.0);
        entries.push_back({LegendEntry::Kind::Moon, moonColour,
                           std::string(moonText) + " \xC2\xB7 " + std::to_string(percent) + " % beleuchtet"});
    }
    return entries;
}

std::vector<LegendEntry> legendEntries(const Chart& chart) {
    std::vector<LegendEntry> entries = folderEntries(chart);
    std::size_t withoutReading = 0;
    for (const NightPanel& panel : chart.nights) withoutReading += panel.withoutReading.size();
    if (withoutReading > 0) entries.push_back(withoutReadingEntry(withoutReading));
    // Each night names its own illuminated fraction in its title.
    if (chart.site.site) entries.push_back({LegendEntry::Kind::Moon, moonColour, moonText});
    return entries;
}

}  // namespace sqm
