// The rules of the "Nachtverlauf" window that need no window: where the toolbar, the plot and
// the legend go at a given size and DPI, which night a step or a selected row shows, which
// preview row a marker stands for, and the colours of a chart whose preview has gone stale.
// Sizes are in pixels; the layout works in layout units (one pixel at 96 DPI) and scales them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/rules/layout.h"
#include "chart/chart_model.h"
#include "clock/clock_check.h"
#include "plan/plan_records.h"

namespace sqm::ui {

// Initial and minimum size of the chart window, in layout units.
inline constexpr int chartWindowWidthUnits = 1100;
inline constexpr int chartWindowHeightUnits = 640;
inline constexpr int chartMinimumWidthUnits = 720;
inline constexpr int chartMinimumHeightUnits = 420;
// Width of one legend entry, in layout units; entries flow left to right, then down.
inline constexpr int legendEntryWidthUnits = 300;
// How near the pointer must come to a marker to point at it, in layout units.
inline constexpr int markerHitRadiusUnits = 7;

struct ChartWindowLayout {
    Rect previous;  // "‹ Vorherige Nacht"
    Rect title;     // the night shown and how many there are
    Rect next;      // "Nächste Nacht ›"
    Rect save;      // "Als SVG speichern…"
    PlotArea plot;  // the axes' box; tick labels stand outside it
    Rect legend;    // the legend's entries, legendColumns per row
    int legendColumns = 1;
    Rect note;      // where the site came from, or that twilight and moon need one
    Rect siteLabel; // "Standort (Breite, Länge):" beside the note, right-aligned
    Rect site;      // the user's own site, "48.2, 16.4"
    Rect siteApply; // "Übernehmen"
    // The clock check's band between the hour labels and the legend: its two buttons, beside
    // them what the check is doing, and under them the lines of its result.
    Rect clockCheck;   // "Uhr prüfen", "Abbrechen" while the check runs
    Rect clockApply;   // "Korrektur übernehmen"
    Rect clockStatus;  // progress, or what the check does
    Rect clockLines;   // one row per line of the result
};

// How wide the toolbar's and the site row's controls must be for their texts, in layout units,
// measured in the font the window really draws with: where "Segoe UI" is missing, the face
// that stands in for it may be wider. The defaults are the widths Segoe UI needs; a measured
// text only ever widens its control.
struct ChartTextWidths {
    int stepButton = 150;  // the wider of "‹ Vorherige Nacht" and "Nächste Nacht ›"
    int saveButton = 170;  // "Als SVG speichern…"
    int siteLabel = 170;   // "Standort (Breite, Länge):"
    int siteApply = 110;   // "Übernehmen"
    int clockCheck = 110;  // the wider of "Uhr prüfen" and "Abbrechen"
    int clockApply = 170;  // "Korrektur übernehmen"
    // The texts that change with the chart: the toolbar's title and the note where the site came
    // from. Each moves to a row of its own when it does not fit beside the controls; 0 while
    // unmeasured.
    int title = 0;
    int note = 0;
};

// The layout units a label needs for a text of the given pixels at this scale.
int labelUnits(int textPx, double scale);

// The widths for texts whose widest line needs the given pixels at this scale: a label gets
// two units of slack so that it never wraps, a button its frame and margins on both sides.
ChartTextWidths chartTextWidths(int stepButtonTextPx, int saveButtonTextPx, int siteLabelTextPx,
                                int siteApplyTextPx, int clockCheckTextPx, int clockApplyTextPx, double scale);

// The narrowest the window may become, in layout units: chartMinimumWidthUnits, or more when the
// measured texts need it to keep the toolbar's and the site row's controls apart.
int chartMinimumWidth(const ChartTextWidths& texts);

// The layout for a client area of the given pixel size with `legendEntries` legend entries and
// `clockLines` lines of a clock check's result. The plot takes what the toolbar, the axis
// labels, the clock check, the legend and the note leave, but never less than 40 x 40 pixels.
ChartWindowLayout chartWindowLayout(int clientWidthPx, int clientHeightPx, double scale,
                                    std::size_t legendEntries, const ChartTextWidths& texts = {},
                                    std::size_t clockLines = 0);

// Height of one line of the clock check's result, in layout units.
inline constexpr int clockLineHeightUnits = 18;

// "Uhr wird geprüft … 12 von 40 Aufnahmen": the check's progress while it measures the images.
std::string clockProgressText(std::size_t done, std::size_t total);

// The suggestion as the field "CSV-Uhrkorrektur (Minuten)" takes it: minutes to a tenth, a
// whole number without decimals ("-60"), otherwise with a decimal comma ("-12,5").
std::string clockCorrectionFieldText(double minutes);

// The clock check as the chart window shows it, in the window's own terms: one line per
// estimator (no command-line option named, never two candidates), then the suggestion as the
// field "CSV-Uhrkorrektur (Minuten)" takes it, or that the log's clock is right, or why there
// is none, then the remark.
std::vector<std::string> windowClockCheckLines(const ClockCheck& check, double correctionInUse);

// The main window's hint after a preview whose cheap clock check suggests another correction:
// the suggestion in the field's own form and where the whole check is.
std::string windowClockHintText(double suggestedMinutes);

// The night a step of -1 or +1 leads to from `current`, kept within the `count` nights.
std::size_t steppedNight(std::size_t current, int step, std::size_t count);

// The night to show when row `row` of the preview list is selected: the row's night when its
// image has a marker, else the night shown so far.
std::size_t nightForRow(const Chart& chart, std::optional<std::size_t> row, std::size_t shown);

// Whether the preview list's rows are the plan's items, row for row, so that a marker's item
// is a row. After an apply the rows are the same items with new statuses; after an undo they
// are the protocol's entries, and markers stand for no row.
bool rowsFollowPlan(const std::vector<PlanItem>& rows, const std::vector<PlanItem>& items);

// The night shown of `chart` for the index `night`, kept within its nights; null when no chart
// is held or it has no night.
const NightPanel* shownPanel(const Chart* chart, std::size_t night);

// The marker of plan item `item` in the night, red marks included; null when it has none.
const ImageMarker* markerOf(const NightPanel& panel, std::size_t item);

// The toolbar's title: "Nacht 2024-03-01 / 2024-03-02 (1 von 3)"; without a night, what the
// window waits for.
std::string chartToolbarTitle(const Chart& chart, std::size_t night);

// What the window shows while it has no night to draw, in this order: why the held preview
// could not be charted, that its chart is being built, that a preview is being built, or that
// there is none yet.
std::string chartWaitingText(const std::string& failure, bool chartBuilding, bool previewBuilding);

// The note under the chart: where the site came from, then each value that could not be used and
// each image or reading left out, joined by " · ".
std::string chartNote(const Chart& chart);

// A colour of a stale chart: washed out towards the background grey, so that the chart reads
// as "no longer the current preview" while its shapes stay recognisable.
std::uint32_t greyed(std::uint32_t colour);

}  // namespace sqm::ui
