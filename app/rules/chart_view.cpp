/*
 * Computes what the chart window shows and where, from plain values and without touching a window.
 * Measured text widths are first turned into control widths, which feed both the minimum window
 * width and the layout, so those two must reserve the same room. The remaining functions build the
 * window's German texts, keep night indexes within the chart, match preview rows and markers to
 * plan items, and grey a stale chart. No state is held between calls; the functions that return
 * pointers point into the caller's chart or panel.
 */
#include "app/rules/chart_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sqm::ui {

namespace {

constexpr int margin = 12;
constexpr int toolbarHeight = 30;
constexpr int gap = 8;
constexpr int unitCaptionHeight = 28;  // the axes' units over them, clear of the top tick labels
constexpr int valueLabelRoom = 44;     // "20.5" left of the plot
constexpr int moonLabelRoom = 40;      // "90°" right of the plot
constexpr int hourLabelHeight = 24;
constexpr int legendRowHeight = 22;
constexpr int noteHeight = 28;     // the site field's height
constexpr int siteFieldWidth = 150;
constexpr int labelSlack = 2;      // a static control wraps a text that fills it exactly
constexpr int buttonPadding = 24;  // a push button's frame and the room beside its text
// Unlike the constants around it this is not scaled, so the smallest plot is 40 pixels at any DPI.
constexpr int smallestPlot = 40;  // pixels
// This and the narrowest note only enter the minimum width; the layout itself gives both texts
// whatever room is left.
constexpr int narrowestTitle = 120;  // "Nacht 2024-03-01 / 2024-03-02 (1 von 3)" may end in an ellipsis
constexpr int narrowestNote = 120;   // the note wraps
constexpr int textRowHeight = 22;    // the title or the note on a row of its own
constexpr int clockButtonHeight = 28;
constexpr int clockLinesGap = 4;     // between the buttons and the result's lines

}  // namespace

// Rounds up, since a label even a fraction too narrow would wrap: 101 pixels at scale 1.25 are
// 80.8 units, so 81 + 2 = 83. An unmeasured text stays 0 without the slack, which the layout reads
// as fitting beside the controls.
int labelUnits(int textPx, double scale) {
    return textPx <= 0 ? 0 : static_cast<int>(std::ceil(textPx / scale)) + labelSlack;
}

// The default widths act as lower bounds: at scale 1 a step button text of 100 pixels needs 124
// units and keeps the default 150, while one of 160 pixels widens the button to 184. The title and
// note widths stay 0 here, because they change with the chart and are the caller's to set.
ChartTextWidths chartTextWidths(int stepButtonTextPx, int saveButtonTextPx, int siteLabelTextPx,
                                int siteApplyTextPx, int clockCheckTextPx, int clockApplyTextPx, double scale) {
    const auto units = [scale](int pixels) { return static_cast<int>(std::ceil(pixels / scale)); };
    const ChartTextWidths standard;
    ChartTextWidths widths;
    widths.stepButton = std::max(standard.stepButton, units(stepButtonTextPx) + buttonPadding);
    widths.saveButton = std::max(standard.saveButton, units(saveButtonTextPx) + buttonPadding);
    widths.siteLabel = std::max(standard.siteLabel, units(siteLabelTextPx) + labelSlack);
    widths.siteApply = std::max(standard.siteApply, units(siteApplyTextPx) + buttonPadding);
    widths.clockCheck = std::max(standard.clockCheck, units(clockCheckTextPx) + buttonPadding);
    widths.clockApply = std::max(standard.clockApply, units(clockApplyTextPx) + buttonPadding);
    return widths;
}

// Each sum repeats one row of chartWindowLayout from left to right, so a control or gap changed
// there must be changed here too. With the default widths the rows need 646, 598 and 440 units,
// and the fixed minimum of 720 wins.
int chartMinimumWidth(const ChartTextWidths& texts) {
    const int toolbar = margin + 2 * (texts.stepButton + gap) + gap + narrowestTitle + gap + texts.saveButton + margin;
    const int siteRow = margin + narrowestNote + gap + texts.siteLabel + gap + siteFieldWidth + gap + texts.siteApply +
                        margin;
    const int clockRow = margin + texts.clockCheck + gap + texts.clockApply + gap + narrowestNote + margin;
    return std::max({chartMinimumWidthUnits, toolbar, siteRow, clockRow});
}

// Stacks the rows from both ends: toolbar and title down from the top, site row, note, legend and
// clock band up from the bottom, with the plot taking what lies between. For 1100 x 640 units,
// default widths, four legend entries and no clock lines, the plot starts at 82, the note at 600,
// the legend at 552, the clock band at 520, and the plot ends at 496. A second pass in pixels then
// pushes the lower rows down wherever the smallest plot needs the room.
ChartWindowLayout chartWindowLayout(int clientWidthPx, int clientHeightPx, double scale,
                                    std::size_t legendEntries, const ChartTextWidths& texts,
                                    std::size_t clockLines) {
    const int stepButtonWidth = texts.stepButton;
    const int saveButtonWidth = texts.saveButton;
    const int siteLabelWidth = texts.siteLabel;
    const int siteApplyWidth = texts.siteApply;
    const int W = unscaled(clientWidthPx, scale);
    const int H = unscaled(clientHeightPx, scale);
    ChartWindowLayout layout;
    layout.previous = scaled(Rect{margin, margin, stepButtonWidth, toolbarHeight}, scale);
    layout.next = scaled(Rect{margin + stepButtonWidth + gap, margin, stepButtonWidth, toolbarHeight}, scale);
    const int saveX = W - margin - saveButtonWidth;
    layout.save = scaled(Rect{saveX, margin, saveButtonWidth, toolbarHeight}, scale);
    const int titleX = margin + 2 * (stepButtonWidth + gap) + gap;
    const int innerWidth = std::max(1, W - 2 * margin);
    // A title that does not fit between the buttons gets the row under them, so that the night
    // and "(1 von 3)" are never cut.
    const bool titleOwnRow = texts.title > saveX - gap - titleX;
    // In a 720 unit window with default widths, 194 units lie between the step buttons and the
    // save button; a wider title moves down.
    layout.title = titleOwnRow ? scaled(Rect{margin, margin + toolbarHeight + 4, innerWidth, 20}, scale)
                               : scaled(Rect{titleX, margin + 5, std::max(0, saveX - gap - titleX), 20}, scale);

    // At least one column, however narrow the window, because the row count divides by it.
    layout.legendColumns = std::max(1, innerWidth / legendEntryWidthUnits);
    // Division rounded up: four entries in three columns give (4 + 3 - 1) / 3 = 2 rows, and no
    // entries give 0.
    const int legendRows =
        static_cast<int>((legendEntries + static_cast<std::size_t>(layout.legendColumns) - 1) /
                         static_cast<std::size_t>(layout.legendColumns));

    const int plotTop = margin + toolbarHeight + (titleOwnRow ? textRowHeight : 0) + margin + unitCaptionHeight;
    const int plotLeft = margin + valueLabelRoom;
    const int plotRight = W - margin - moonLabelRoom;
    // The site field and its button end the last row; a note that does not fit beside them gets
    // the row above.
    const int siteApplyX = W - margin - siteApplyWidth;
    // Placed from the right edge leftwards, so the note gets all the width that remains.
    const int siteX = siteApplyX - gap - siteFieldWidth;
    const int siteLabelX = siteX - gap - siteLabelWidth;
    const bool noteOwnRow = texts.note > siteLabelX - gap - margin;
    const int siteRowY = H - margin - noteHeight;
    const int noteY = noteOwnRow ? siteRowY - textRowHeight : siteRowY;
    const int legendY = noteY - legendRows * legendRowHeight - (legendRows > 0 ? 4 : 0);
    const int linesHeight = static_cast<int>(clockLines) * clockLineHeightUnits;
    // The last 4 units are the space before the legend. Three result lines make the band 28 + 4 +
    // 54 + 4 = 90 units high, none makes it 32.
    const int clockHeight = clockButtonHeight + (clockLines > 0 ? clockLinesGap + linesHeight : 0) + 4;
    const int clockY = legendY - clockHeight;
    const int plotBottom = clockY - hourLabelHeight;

    const Rect plot = scaled(Rect{plotLeft, plotTop, plotRight - plotLeft, plotBottom - plotTop}, scale);
    // In a small window the computed width or height can be tiny or negative, hence the lower
    // bound on each.
    layout.plot = {static_cast<double>(plot.x), static_cast<double>(plot.y),
                   static_cast<double>(std::max(smallestPlot, plot.width)),
                   static_cast<double>(std::max(smallestPlot, plot.height))};
    // Taken from the bounded plot, not from plotBottom, so the rows below start under the box
    // really drawn.
    const int plotBottomPx = static_cast<int>(layout.plot.top + layout.plot.height);
    // In a window too low for everything, the rows below the plot keep their order and their
    // heights and run off the bottom instead of over each other.
    const int clockTop = std::max(scaled(clockY, scale), plotBottomPx + scaled(hourLabelHeight, scale));
    const int clockApplyX = margin + texts.clockCheck + gap;
    const int clockStatusX = clockApplyX + texts.clockApply + gap;
    layout.clockCheck = {scaled(margin, scale), clockTop, scaled(texts.clockCheck, scale), scaled(clockButtonHeight, scale)};
    layout.clockApply = {scaled(clockApplyX, scale), clockTop, scaled(texts.clockApply, scale),
                         scaled(clockButtonHeight, scale)};
    layout.clockStatus = {scaled(clockStatusX, scale), clockTop + scaled(4, scale),
                          std::max(0, scaled(W - margin - clockStatusX, scale)), scaled(20, scale)};
    layout.clockLines = {scaled(margin, scale), clockTop + scaled(clockButtonHeight + clockLinesGap, scale),
                         scaled(innerWidth, scale), clockLines > 0 ? scaled(linesHeight, scale) : 0};
    // Each row starts at its planned place or under the row above, whichever is lower, so a band
    // pushed down pushes the next one too.
    const int legendTop = std::max(scaled(legendY, scale), clockTop + scaled(clockHeight, scale));
    layout.legend = {scaled(margin, scale), legendTop, scaled(innerWidth, scale), scaled(legendRows * legendRowHeight, scale)};
    const int noteTop = std::max(scaled(noteY, scale), legendTop + layout.legend.height);
    // The site controls share the note's top unless the note has its own row, in which case they
    // follow below it.
    int siteTop = noteTop;
    if (noteOwnRow) {
        layout.note = {scaled(margin, scale), noteTop, scaled(innerWidth, scale), scaled(textRowHeight, scale)};
        siteTop = noteTop + layout.note.height;
    } else {
        layout.note = {scaled(margin, scale), noteTop, std::max(0, scaled(siteLabelX - gap - margin, scale)),
                       scaled(noteHeight, scale)};
    }
    layout.siteLabel = {scaled(siteLabelX, scale), siteTop + scaled(5, scale), scaled(siteLabelWidth, scale),
                        scaled(20, scale)};
    layout.site = {scaled(siteX, scale), siteTop + scaled(1, scale), scaled(siteFieldWidth, scale),
                   scaled(noteHeight - 2, scale)};
    layout.siteApply = {scaled(siteApplyX, scale), siteTop, scaled(siteApplyWidth, scale), scaled(noteHeight, scale)};
    return layout;
}

std::string clockProgressText(std::size_t done, std::size_t total) {
    return "Uhr wird geprüft … " + std::to_string(done) + " von " + std::to_string(total) + " Aufnahmen";
}

// Rounds to whole tenths before taking the sign, so -0.04 becomes "0" and not "-0". The sign is
// written separately because the integer division would lose it: -0.5 is -5 tenths, and 5 / 10 = 0
// gives "-0,5".
std::string clockCorrectionFieldText(double minutes) {
    const long long tenths = std::llround(minutes * 10);
    std::string text = tenths < 0 ? "-" : "";
    const long long magnitude = std::llabs(tenths);
    text += std::to_string(magnitude / 10);
    if (magnitude % 10 != 0) text += "," + std::to_string(magnitude % 10);
    return text;
}

namespace {

// An estimator's line of the command line's text, with what names the command line's options
// or two candidates said in the window's way.
std::string windowEstimateLine(std::string line) {
    // "(--site oder Standort im FITS-Header)", or the XISF-Header, or both.
    const std::string siteOption = "(--site oder Standort im ";
    const std::string headerEnd = "-Header)";
    if (const auto at = line.find(siteOption); at != std::string::npos) {
        // The text between the two fixed parts, such as "FITS", is carried over into the new
        // wording. Without the closing part the line stays as it is.
        const auto kindAt = at + siteOption.size();
        if (const auto end = line.find(headerEnd, kindAt); end != std::string::npos) {
            const std::string kind = line.substr(kindAt, end - kindAt);
            line.replace(at, end + headerEnd.size() - at,
                         "(Standort im Feld „Standort“ eintragen oder in den " + kind + "-Headern hinterlegen)");
        }
    }
    // The estimators' notes name the candidates after "keine Schätzung – "; the window keeps
    // the reason alone.
    const std::string twoInNote = "zwei ähnlich gute Lösungen (";
    if (const auto at = line.find(twoInNote); at != std::string::npos) {
        // Cuts up to the first closing bracket, and to the end of the line when there is none, so
        // no candidate value is left standing.
        const auto close = line.find(')', at);
        line.replace(at, close == std::string::npos ? std::string::npos : close + 1 - at,
                     "zwei ähnlich gute Lösungen, keine eindeutig");
    }
    return line;
}

}  // namespace

std::vector<std::string> windowClockCheckLines(const ClockCheck& check, double correctionInUse) {
    std::vector<std::string> lines = clockCheckLines(check);
    // clockCheckLines: the estimators, the suggestion or its absence, the remark if any.
    const std::size_t estimators = check.estimates.size();
    // Relies on clockCheckLines putting one line per estimate first. That makes the number of
    // estimates the index of the verdict; a change of order there would rewrite the wrong line
    // here.
    for (std::size_t i = 0; i < estimators && i < lines.size(); ++i) lines[i] = windowEstimateLine(lines[i]);
    if (estimators < lines.size()) {
        std::string& verdict = lines[estimators];
        // Tested before the plain suggestion, so a correction that agrees with the one in use is
        // reported as a correct clock and not proposed again.
        if (check.correctionMinutes && clockMatchesCorrection(check, correctionInUse)) {
            verdict = "Die Uhr des Messprotokolls stimmt (Abweichung unter " +
                      std::to_string(clockAgreementMinutes(check)) + " Minuten)";
        } else if (check.correctionMinutes) {
            verdict = "Vorschlag: CSV-Uhrkorrektur " + clockCorrectionFieldText(*check.correctionMinutes) + " Minuten";
        } else {
            // Without a suggestion the verdict gives a reason, which may carry the same
            // command-line wording as the estimators' lines.
            verdict = windowEstimateLine(verdict);
        }
    }
    return lines;
}

std::string windowClockHintText(double suggestedMinutes) {
    // Short enough to stand whole beside the summary in the window's usual size.
    return "Messgeräteuhr falsch? Vorschlag: CSV-Uhrkorrektur " + clockCorrectionFieldText(suggestedMinutes) +
           " Minuten · Nachtverlauf › Uhr prüfen";
}

std::size_t steppedNight(std::size_t current, int step, std::size_t count) {
    // Also keeps count - 1 below from wrapping round.
    if (count == 0) {
        return 0;
    }
    if (step < 0) {
        // An index past the end counts as one past the last night: from 7 with three nights, a
        // step back leads to 2. The test for 0 prevents an unsigned wrap.
        return current == 0 ? 0 : std::min(current, count) - 1;
    }
    return std::min(current + (step > 0 ? 1 : 0), count - 1);
}

// The row number is used directly as a plan item, which holds only while rowsFollowPlan is true
// for the list.
std::size_t nightForRow(const Chart& chart, std::optional<std::size_t> row, std::size_t shown) {
    if (row.has_value()) {
        if (const auto night = nightOfItem(chart, *row)) {
            return *night;
        }
    }
    return shown;
}

// Status is left out of the comparison, since it changes on an apply while the row still stands
// for the same item.
bool rowsFollowPlan(const std::vector<PlanItem>& rows, const std::vector<PlanItem>& items) {
    if (rows.size() != items.size()) {
        return false;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].source != items[i].source || rows[i].isFolder != items[i].isFolder) {
            return false;
        }
    }
    return true;
}

const NightPanel* shownPanel(const Chart* chart, std::size_t night) {
    if (chart == nullptr || chart->nights.empty()) {
        return nullptr;
    }
    // The pointer leads into the chart's own vector and is valid only as long as that chart lives
    // and its nights are not changed.
    return &chart->nights[std::min(night, chart->nights.size() - 1)];
}

const ImageMarker* markerOf(const NightPanel& panel, std::size_t item) {
    for (const auto* list : {&panel.markers, &panel.withoutReading}) {
        for (const ImageMarker& marker : *list) {
            if (marker.item == item) {
                return &marker;
            }
        }
    }
    return nullptr;
}

std::string chartToolbarTitle(const Chart& chart, std::size_t night) {
    if (chart.nights.empty()) {
        return "Keine Nacht mit Messwerten";
    }
    // Clamped just as in shownPanel, so the title names the night that is drawn.
    const std::size_t shown = std::min(night, chart.nights.size() - 1);
    return chart.nights[shown].title + " (" + std::to_string(shown + 1) + " von " +
           std::to_string(chart.nights.size()) + ")";
}

std::string chartNote(const Chart& chart) {
    std::string note = chart.site.text;
    for (const std::string& skipped : chart.site.notes) note += " \xC2\xB7 " + skipped;
    for (const std::string& leftOut : chart.notes) note += " \xC2\xB7 " + leftOut;
    return note;
}

// Works on 0xRRGGBB and drops any higher bits. Pure red, 0xFF0000, has luminance 76.5, so the
// level is 38.25 + 105 = 143.25, rounded to 143 and returned as 0x8F8F8F. Black becomes 105, so no
// result is darker than that.
std::uint32_t greyed(std::uint32_t colour) {
    const double red = (colour >> 16) & 0xFF;
    const double green = (colour >> 8) & 0xFF;
    const double blue = colour & 0xFF;
    const double luminance = 0.30 * red + 0.59 * green + 0.11 * blue;
    // Half way between the colour's own brightness and a light grey: dark lines stay visible,
    // every hue is gone.
    const auto level = static_cast<std::uint32_t>(std::lround(0.5 * luminance + 0.5 * 210.0));
    return (level << 16) | (level << 8) | level;
}

std::string chartWaitingText(const std::string& failure, bool chartBuilding, bool previewBuilding) {
    // A failure is reported even while something is being built.
    if (!failure.empty()) return "Der Nachtverlauf kann nicht gezeigt werden: " + failure;
    if (chartBuilding) return "Der Nachtverlauf wird erstellt …";
    if (previewBuilding) return "Die Vorschau wird erstellt …";
    return "Noch keine Vorschau. Der Nachtverlauf erscheint, sobald eine Vorschau erstellt ist.";
}

}  // namespace sqm::ui
