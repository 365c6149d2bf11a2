// The painter of the "Nachtverlauf" window: draws the chart model as the window's state shows it
// into a device context, from nothing but the record it is handed, so that what it draws can be
// reproduced from that record alone. The controller (chart_window.cpp) keeps the state, answers
// the messages and hands the painter a fresh record for every paint.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/rules/chart_view.h"
#include "chart/chart_model.h"

namespace sqm::ui {

// What one paint shows, borrowed from the window's state for the paint only. Everything in it
// was derived when the state changed; the painter formats nothing and measures only the tip.
struct ChartPaintState {
    const Chart* chart = nullptr;            // null while no chart is held
    std::size_t night = 0;                   // the night shown, kept within the chart's nights
    std::optional<std::size_t> highlighted;  // the plan item whose marker is ringed
    std::optional<std::size_t> hovered;      // the plan item under the pointer: its tip is shown
    POINT pointer{};                         // where the tip stands beside, in client pixels
    bool current = false;                    // in colour; a stale chart is greyed and says so
    ChartWindowLayout layout;                // the plot, legend and note for the client area
    std::wstring_view message;               // shown instead when there is no night to draw
    HFONT font = nullptr;                    // the window's text font
    double scale = 1;                        // screen DPI / 96
    std::span<const LegendEntry> legend;     // the legend of the night shown
    std::wstring_view note;                  // under the legend: where the site came from, what was left out
    // The log's curve as the clock check's suggestion would put it, drawn dashed over the
    // night's own; empty when no suggestion is shown.
    std::span<const std::vector<ChartPoint>> shiftedLine;
    std::wstring_view clockStatus;           // beside the clock check's buttons
    std::span<const std::wstring> clockLines;  // the check's result, one row each
    bool focused = false;                    // the window itself has the keyboard's focus: the plot is framed
};

// Fills the whole client rectangle: the chart of the night shown, or the message.
void paintChart(HDC dc, const RECT& client, const ChartPaintState& state);

// Where a marker is drawn: on the curve at its reading, a red mark on the plot's lower edge.
POINT markerPoint(const NightPanel& panel, const PlotArea& area, const ImageMarker& marker);

// The tip of the hovered marker: name, time, value and gap; empty when none is hovered.
std::wstring chartTip(const ChartPaintState& state);

// Where that tip is drawn in the client area, measured in the font selected into `dc`; empty
// when there is no tip.
RECT chartTipBox(HDC dc, const RECT& client, const ChartPaintState& state);

}  // namespace sqm::ui
