// The "Nachtverlauf" window. It draws the chart model of the held preview with GDI into an
// off-screen bitmap and copies that to the screen in one step, so resizing and hovering never
// flicker. The chart is built once per preview; the window only maps it to its pixels.
#include "app/chart_window.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "app/chart_view.h"
#include "app/dialogs.h"
#include "app/ids.h"
#include "app/layout.h"
#include "app/window.h"
#include "base/error.h"
#include "chart/chart_model.h"
#include "chart/chart_svg.h"

namespace sqm::ui {

namespace {

// Shows the held preview's nights as a chart in a window of its own and keeps it in step with the
// preview list. All window state sits in one struct: a change in the main window rebuilds the
// chart if the plan is another one, then settles whether it is current, which row is highlighted,
// the toolbar and the layout, in that order. Painting reads this state and maps the shown night to
// pixels through a freshly computed layout, which hit-testing uses too. A click goes the other
// way: it selects a row in the list, and the highlight is taken from that selection. The user's
// site is held outside the struct, since closing the window resets the struct.
const wchar_t* const chartClassName = L"VelmoraNightChart";
const wchar_t* const chartTitle = L"Velmora – Nachtverlauf";
// The moon axis's labels: the curve's colour, darkened to be read as text.
constexpr std::uint32_t moonLabelColour = 0x8A6C00;

// Set up in onCreate and put back to its defaults as a whole on WM_DESTROY. A null handle
// therefore means that the window is closed, which the functions called from outside test before
// they touch a control.
struct ChartWindowState {
    HWND handle = nullptr;
    const Plan* plan = nullptr;  // the preview the chart was built from; compared, never read
    // Compared together with the address, so that a plan at the same address with another number
    // of items still counts as new.
    std::size_t planItems = 0;
    std::optional<Chart> chart;
    std::string failure;  // why a held preview could not be charted
    // True while the main window calls the preview current and a chart could be built from it.
    // While false, colourOf greys what is drawn through it.
    bool current = false;
    // True while the list's rows correspond to the plan's items, so that a row number can stand
    // for an item number. While false, nothing is highlighted and clicks are ignored.
    bool rowsFollow = false;
    // Zero-based index into the chart's nights. Readers go through shownPanel, which clamps it to
    // the last night.
    std::size_t night = 0;
    // Plan item of the selected row. It may belong to a night that is not shown, after stepping
    // through the nights; markerOf then finds nothing and no highlight is drawn.
    std::optional<std::size_t> highlighted;
    std::optional<std::size_t> hovered;
    // Last pointer position in client pixels, from which drawTip places the tip.
    POINT pointer{};
    ChartTextWidths textWidths;  // measured once the controls exist
};

ChartWindowState chart;
// The user's own site wins over the headers' and the logs'; it outlives the window, so that
// reopening it shows the same chart, with its text as the user typed it.
std::optional<ObserverSite> userSite;
// Stored by applySite after the text has been parsed, so a refused entry does not come back when
// the window is reopened.
std::wstring userSiteText;

// Takes 0xRRGGBB, while a COLORREF holds blue in the high byte, so the channels are taken apart
// and put together again: 0xFFF6D5 gives red 255, green 246, blue 213. Greying happens here for a
// stale preview, so anything that must keep its colour then uses RGB directly.
COLORREF colourOf(std::uint32_t rgb) {
    const std::uint32_t shown = chart.current ? rgb : greyed(rgb);
    return RGB((shown >> 16) & 0xFF, (shown >> 8) & 0xFF, shown & 0xFF);
}

int px(double units) {
    return scaled(units, uiScale);
}

// Rounds to the nearest pixel, halves away from zero: 2.5 becomes 3 and -2.5 becomes -3. A plain
// cast would cut towards zero and shift shapes by up to a pixel.
int rounded(double value) {
    return static_cast<int>(std::lround(value));
}

// Null without a chart or when the chart has no nights, so a non-null result also means that
// chart.chart holds a value. An index past the end shows the last night: with 3 nights, 5 gives
// index 2. The pointer leads into chart.chart and dies when takePreview resets it.
const NightPanel* shownPanel() {
    if (!chart.chart.has_value() || chart.chart->nights.empty()) {
        return nullptr;
    }
    return &chart.chart->nights[std::min(chart.night, chart.chart->nights.size() - 1)];
}

// The layout needs this number to make room for the legend. It depends on the night shown, which
// is why a change of night lays the window out again.
std::size_t legendCount() {
    const NightPanel* panel = shownPanel();
    return panel != nullptr ? legendEntries(*chart.chart, *panel).size() : 0;
}

// Computed from the client area at each call and not stored, so painting, hit-testing and the
// placing of controls work from the same rectangles even right after a resize or a change of
// night.
ChartWindowLayout currentLayout() {
    RECT client{};
    GetClientRect(chart.handle, &client);
    return chartWindowLayout(client.right - client.left, client.bottom - client.top, uiScale, legendCount(),
                             chart.textWidths);
}

// Looks through the markers with a reading first, then those without. Null means that this night
// has no marker for the item, which is normal when the item belongs to another night.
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

// Red marks sit on the lower edge of the plot, markers with a reading on the curve.
POINT markerPoint(const NightPanel& panel, const PlotArea& area, const ImageMarker& marker) {
    const double x = timeToX(panel, area, marker.utc);
    const double y = marker.validReading ? brightnessToY(panel.brightness, area, marker.value) : area.top + area.height;
    return {rounded(x), rounded(y)};
}

// ---- Drawing ----------------------------------------------------------------------------------

// A pen or brush that is deleted when the drawing step ends.
class Gdi {
public:
    // Takes over the object: it is selected now and deleted by the destructor. Several of these on
    // one DC are undone in reverse order of their declaration, so each puts back what it found.
    Gdi(HDC dc, HGDIOBJ object) : dc_(dc), object_(object), previous_(SelectObject(dc, object)) {}
    ~Gdi() {
        // The old object goes back first, because GDI does not delete a pen or brush that is still
        // selected into a DC, and the handle would leak with each paint.
        SelectObject(dc_, previous_);
        DeleteObject(object_);
    }
    // A copy would delete the same GDI object a second time.
    Gdi(const Gdi&) = delete;
    Gdi& operator=(const Gdi&) = delete;

private:
    HDC dc_;
    HGDIOBJ object_;
    HGDIOBJ previous_;
};

// The caller owns the pen. Each call here hands it straight to a Gdi, which deletes it.
HPEN pen(std::uint32_t rgb, double widthUnits, int style = PS_SOLID) {
    return CreatePen(style, std::max(1, px(widthUnits)), colourOf(rgb));
}

// DT_NOPREFIX keeps an ampersand, say in a legend text, as it is; without it DrawTextW would
// swallow the character and underline the next one.
void drawText(HDC dc, const std::wstring& text, RECT box, UINT format, std::uint32_t rgb) {
    SetTextColor(dc, colourOf(rgb));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, format | DT_NOPREFIX);
}

// Rounds the edges rather than the width, so that the box ends on the pixel to which a point on
// that edge is mapped. With left 10.4 and width 20.4 the right edge is 30.8, so 31; rounding the
// width instead would give 10 + 20 = 30.
RECT boxOf(const PlotArea& area) {
    return {rounded(area.left), rounded(area.top), rounded(area.left + area.width), rounded(area.top + area.height)};
}

// The same bands as the SVG: day pale yellow, each twilight a shade darker towards the night,
// the night itself faintly tinted.
std::uint32_t skyColour(SkyPhase phase) {
    switch (phase) {
        case SkyPhase::Day: return 0xFFF6D5;
        case SkyPhase::Civil: return 0xE3E8F2;
        case SkyPhase::Nautical: return 0xC9D2E6;
        case SkyPhase::Astronomical: return 0xAFBCD9;
        case SkyPhase::Night: return 0xF0F1F3;
    }
    // Reached only by a value outside the enumerators; it is drawn like the night.
    return 0xF0F1F3;
}

void drawSky(HDC dc, const NightPanel& panel, const PlotArea& area) {
    const RECT plot = boxOf(area);
    for (const SkyInterval& interval : panel.sky) {
        RECT band = plot;
        // Bands are cut to the plot's edges. FillRect leaves out the right edge, so two bands that
        // meet at the same instant share one rounded x and leave neither a gap nor an overlap.
        band.left = std::max<LONG>(plot.left, rounded(timeToX(panel, area, interval.start)));
        band.right = std::min<LONG>(plot.right, rounded(timeToX(panel, area, interval.end)));
        // Nothing is left of a band that lies outside the plot or whose two ends round to the same
        // pixel.
        if (band.right <= band.left) continue;
        HBRUSH brush = CreateSolidBrush(colourOf(skyColour(interval.phase)));
        FillRect(dc, &band, brush);
        DeleteObject(brush);
    }
}

// Maps the ticks with the same functions and rounding as drawAxes, so each line meets the middle
// of its label.
void drawGrid(HDC dc, const NightPanel& panel, const PlotArea& area) {
    const RECT plot = boxOf(area);
    Gdi grid(dc, pen(0xE1E5EA, 1));
    for (const AxisTick& tick : panel.brightness.ticks) {
        const int y = rounded(brightnessToY(panel.brightness, area, tick.value));
        MoveToEx(dc, plot.left, y, nullptr);
        LineTo(dc, plot.right, y);
    }
    for (const AxisTick& tick : panel.hourTicks) {
        const int x = rounded(timeToX(panel, area, tick.value));
        MoveToEx(dc, x, plot.top, nullptr);
        LineTo(dc, x, plot.bottom);
    }
}

// Draws with the pen the caller has selected. LineTo leaves out its end point, so a single point
// is drawn as a stroke to x + 1; otherwise a lone reading between two gaps would vanish. An empty
// list draws nothing.
void drawPolyline(HDC dc, const std::vector<POINT>& points) {
    if (points.size() >= 2) {
        Polyline(dc, points.data(), static_cast<int>(points.size()));
    } else if (points.size() == 1) {
        MoveToEx(dc, points[0].x, points[0].y, nullptr);
        LineTo(dc, points[0].x + 1, points[0].y);
    }
}

void drawReadings(HDC dc, const NightPanel& panel, const PlotArea& area) {
    Gdi line(dc, pen(0x34495E, 1.5));
    // Each segment is a polyline of its own, so the gap between two segments stays open instead of
    // being bridged by a straight line.
    for (const auto& segment : panel.line) {
        std::vector<POINT> points;
        points.reserve(segment.size());
        for (const ChartPoint& point : segment) {
            points.push_back({rounded(timeToX(panel, area, point.utc)),
                              rounded(brightnessToY(panel.brightness, area, point.value))});
        }
        drawPolyline(dc, points);
    }
}

// Uses the altitude scale, labelled at the right of the plot, and not the brightness scale of the
// readings. Both share the time axis.
void drawMoon(HDC dc, const NightPanel& panel, const PlotArea& area) {
    Gdi line(dc, pen(moonColour, 1, PS_DASH));
    for (const auto& run : panel.moon) {
        std::vector<POINT> points;
        points.reserve(run.size());
        for (const ChartPoint& point : run) {
            points.push_back({rounded(timeToX(panel, area, point.utc)), rounded(altitudeToY(area, point.value))});
        }
        drawPolyline(dc, points);
    }
}

void drawMeans(HDC dc, const Chart& model, const NightPanel& panel, const PlotArea& area) {
    for (const FolderMeanLine& mean : panel.means) {
        // A folder index outside the chart's folders falls back to black instead of reading past
        // the end.
        const std::uint32_t colour = mean.folder < model.folders.size() ? model.folders[mean.folder].colour : 0;
        Gdi line(dc, pen(colour, 2.5));
        const int y = rounded(brightnessToY(panel.brightness, area, mean.mean));
        // A mean over a single instant still shows as a short stroke.
        const int left = rounded(timeToX(panel, area, mean.start)) - px(6);
        const int right = rounded(timeToX(panel, area, mean.end)) + px(6);
        MoveToEx(dc, left, y, nullptr);
        LineTo(dc, right, y);
    }
}

// Ellipse leaves out the right and bottom edge of its box, hence the + 1: with r = 3 at x = 100
// the box runs from 97 to 104 and covers pixels 97 to 103, centred on 100. The radius is at least
// 2 pixels, so a dot stays visible at a small scale.
void drawDot(HDC dc, POINT at, double radiusUnits, std::uint32_t fill, std::uint32_t outline) {
    Gdi brush(dc, CreateSolidBrush(colourOf(fill)));
    Gdi border(dc, pen(outline, 1));
    const int r = std::max(2, px(radiusUnits));
    Ellipse(dc, at.x - r, at.y - r, at.x + r + 1, at.y + r + 1);
}

void drawRing(HDC dc, POINT at, double radiusUnits, std::uint32_t colour, double widthUnits) {
    Gdi border(dc, pen(colour, widthUnits));
    // The null brush leaves the inside untouched, so the dot under the ring still shows. It is a
    // stock object, for which the DeleteObject call in Gdi does no harm.
    Gdi hollow(dc, GetStockObject(NULL_BRUSH));
    const int r = px(radiusUnits);
    Ellipse(dc, at.x - r, at.y - r, at.x + r + 1, at.y + r + 1);
}

// A small red triangle pointing up at the time axis.
void drawWithoutReadingMark(HDC dc, POINT at) {
    Gdi brush(dc, CreateSolidBrush(colourOf(withoutReadingColour)));
    Gdi border(dc, pen(withoutReadingColour, 1));
    const int h = px(7);
    const int w = px(4);
    // The point passed in is the middle of the base, not the centre. With a height of 7 and a half
    // width of 4 pixels, (100, 200) gives the corners (100, 193), (96, 200) and (104, 200).
    const POINT corners[] = {{at.x, at.y - h}, {at.x - w, at.y}, {at.x + w, at.y}};
    Polygon(dc, corners, 3);
}

// Later marks cover earlier ones, so the order is red marks, dots, the highlight, then the hover
// ring.
void drawMarkers(HDC dc, const Chart& model, const NightPanel& panel, const PlotArea& area) {
    for (const ImageMarker& marker : panel.withoutReading) {
        drawWithoutReadingMark(dc, markerPoint(panel, area, marker));
    }
    for (const ImageMarker& marker : panel.markers) {
        const std::uint32_t colour = marker.folder < model.folders.size() ? model.folders[marker.folder].colour : 0;
        drawDot(dc, markerPoint(panel, area, marker), 3.5, colour, 0x1F2933);
    }
    // The selected row's marker on top of all others, ringed so it stands out of a dense night.
    if (chart.highlighted.has_value()) {
        if (const ImageMarker* marker = markerOf(panel, *chart.highlighted)) {
            const POINT at = markerPoint(panel, area, *marker);
            const std::uint32_t colour =
                marker->validReading && marker->folder < model.folders.size() ? model.folders[marker->folder].colour
                                                                              : withoutReadingColour;
            drawDot(dc, at, 5, colour, 0x000000);
            drawRing(dc, at, 9, 0x000000, 2);
        }
    }
    // The highlighted marker already has a larger ring, so hovering over it adds no second one.
    if (chart.hovered.has_value() && chart.hovered != chart.highlighted) {
        if (const ImageMarker* marker = markerOf(panel, *chart.hovered)) {
            drawRing(dc, markerPoint(panel, area, *marker), 7, 0x1F2933, 1);
        }
    }
}

void drawAxes(HDC dc, const NightPanel& panel, const PlotArea& area) {
    const RECT plot = boxOf(area);
    {
        Gdi frame(dc, pen(0x5A6470, 1));
        Gdi hollow(dc, GetStockObject(NULL_BRUSH));
        // Rectangle leaves out the right and bottom edge, so the + 1 puts the frame on the pixels
        // where grid lines at the ends of the axes are drawn.
        Rectangle(dc, plot.left, plot.top, plot.right + 1, plot.bottom + 1);
    }
    const int labelHeight = px(18);
    for (const AxisTick& tick : panel.brightness.ticks) {
        const int y = rounded(brightnessToY(panel.brightness, area, tick.value));
        RECT box{plot.left - px(48), y - labelHeight / 2, plot.left - px(6), y + labelHeight / 2};
        drawText(dc, toWide(tick.label), box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE, 0x323A44);
    }
    // Hour labels are skipped where they would run into the one before.
    int lastRight = plot.left - px(100);
    for (const AxisTick& tick : panel.hourTicks) {
        const int x = rounded(timeToX(panel, area, tick.value));
        RECT box{x - px(24), plot.bottom + px(4), x + px(24), plot.bottom + px(22)};
        // The distance is measured from the last label drawn, not from the last tick. At scale 1 a
        // label at x = 100 ends at 124, so the next box must start at 128 or later: a tick at 140
        // (box from 116) is skipped, one at 152 is drawn.
        if (box.left < lastRight + px(4)) continue;
        drawText(dc, toWide(tick.label), box, DT_CENTER | DT_TOP | DT_SINGLELINE, 0x323A44);
        lastRight = box.right;
    }
    RECT unit{plot.left - px(48), plot.top - px(28), plot.left + px(300), plot.top - px(10)};
    drawText(dc, L"mag/arcsec² (oben dunkler)", unit, DT_LEFT | DT_BOTTOM | DT_SINGLELINE, 0x323A44);
    // The moon's axis, with labels at 0, 30, 60 and 90 degrees, appears together with the sky
    // bands; a night without them gets neither labels nor the axis title.
    if (!panel.sky.empty()) {
        for (int degrees = 0; degrees <= 90; degrees += 30) {
            const int y = rounded(altitudeToY(area, degrees));
            RECT box{plot.right + px(4), y - labelHeight / 2, plot.right + px(40), y + labelHeight / 2};
            drawText(dc, std::to_wstring(degrees) + L"°", box, DT_LEFT | DT_VCENTER | DT_SINGLELINE, moonLabelColour);
        }
        RECT moon{plot.right - px(300), plot.top - px(28), plot.right + px(40), plot.top - px(10)};
        drawText(dc, L"Mondhöhe", moon, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, moonLabelColour);
    }
}

void drawLegendSwatch(HDC dc, const LegendEntry& entry, POINT centre) {
    switch (entry.kind) {
        case LegendEntry::Kind::Folder: drawDot(dc, centre, 4, entry.colour, 0x1F2933); break;
        case LegendEntry::Kind::WithoutReading:
            // The mark is drawn upwards from its base, 7 units high, so its base goes 4 units
            // below the centre to make it look centred in the row.
            drawWithoutReadingMark(dc, {centre.x, centre.y + px(4)});
            break;
        // The braces give the Gdi object its own scope: the pen is released at the break, and the
        // later case label does not jump over its initialisation, which C++ forbids.
        case LegendEntry::Kind::Moon: {
            Gdi line(dc, pen(entry.colour, 1, PS_DASH));
            MoveToEx(dc, centre.x - px(8), centre.y, nullptr);
            LineTo(dc, centre.x + px(8), centre.y);
            break;
        }
        case LegendEntry::Kind::Sky: {
            const RECT box{centre.x - px(5), centre.y - px(5), centre.x + px(5), centre.y + px(5)};
            HBRUSH brush = CreateSolidBrush(colourOf(entry.colour));
            FillRect(dc, &box, brush);
            DeleteObject(brush);
            break;
        }
    }
}

void drawLegend(HDC dc, const Chart& model, const NightPanel& panel, const ChartWindowLayout& layout) {
    const auto entries = legendEntries(model, panel);
    const int columnWidth = layout.legend.width / std::max(1, layout.legendColumns);
    const int rowHeight = px(22);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entries fill the legend row by row: with 3 columns, entry 4 lands in column 1 of row 1,
        // both counted from zero.
        const int column = static_cast<int>(i % static_cast<std::size_t>(layout.legendColumns));
        const int row = static_cast<int>(i / static_cast<std::size_t>(layout.legendColumns));
        const int x = layout.legend.x + column * columnWidth;
        const int y = layout.legend.y + row * rowHeight;
        drawLegendSwatch(dc, entries[i], {x + px(9), y + rowHeight / 2});
        RECT box{x + px(22), y, x + columnWidth - px(8), y + rowHeight};
        drawText(dc, toWide(entries[i].text), box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, 0x323A44);
    }
}

// Site text first, then the notes, all on one line. The ellipsis cuts at the end, so in a narrow
// window the notes go before the site text does.
void drawNote(HDC dc, const Chart& model, const ChartWindowLayout& layout) {
    std::string note = model.site.text;
    for (const std::string& skipped : model.site.notes) {
        note += " · " + skipped;
    }
    for (const std::string& leftOut : model.notes) {
        note += " · " + leftOut;
    }
    const Rect& r = layout.note;
    drawText(dc, toWide(note), {r.x, r.y, r.x + r.width, r.y + r.height},
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, 0x5A6470);
}

void drawStaleBanner(HDC dc, const PlotArea& area) {
    if (chart.current) return;
    const RECT plot = boxOf(area);
    RECT box{plot.left + px(8), plot.top + px(6), plot.right - px(8), plot.top + px(26)};
    // Set directly and not through colourOf, which would grey the banner along with the chart it
    // explains.
    SetTextColor(dc, RGB(130, 92, 29));
    const std::wstring text = L"Vorschau veraltet – bitte Vorschau erneut erstellen.";
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_RIGHT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
}

// Also read by nightChartView, so the text a test sees comes from the same place as the text
// drawn. Empty when nothing is hovered or when the hovered item has no marker in the night shown.
std::wstring hoverTip() {
    const NightPanel* panel = shownPanel();
    if (panel == nullptr || !chart.hovered.has_value()) return {};
    const ImageMarker* marker = markerOf(*panel, *chart.hovered);
    return marker != nullptr ? toWide(markerText(*marker, chart.chart->timeBase)) : std::wstring{};
}

// The tip stands beside the pointer, turned to whichever side keeps it inside the window.
void drawTip(HDC dc, const RECT& client) {
    const std::wstring tip = hoverTip();
    if (tip.empty()) return;
    RECT measure{0, 0, 0, 0};
    // DT_CALCRECT measures without drawing and uses the font selected into the DC, so drawChart
    // must have selected the window's font before the tip is drawn.
    DrawTextW(dc, tip.c_str(), static_cast<int>(tip.size()), &measure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    const int pad = px(6);
    const int width = measure.right + 2 * pad;
    const int height = measure.bottom + 2 * pad;
    int x = chart.pointer.x + px(14);
    int y = chart.pointer.y + px(18);
    // In a window 800 pixels wide, at scale 1, a tip of width 100 at pointer x = 780 would run
    // from 794 to 894, so it moves to 780 - 14 - 100 = 666. The lower limit of 0 keeps the start
    // of the text visible when there is too little room on the left as well.
    if (x + width > client.right) x = std::max<int>(0, chart.pointer.x - px(14) - width);
    if (y + height > client.bottom) y = std::max<int>(0, chart.pointer.y - px(10) - height);
    RECT box{x, y, x + width, y + height};
    HBRUSH fill = CreateSolidBrush(RGB(255, 255, 225));
    FillRect(dc, &box, fill);
    DeleteObject(fill);
    HBRUSH frame = CreateSolidBrush(RGB(118, 118, 118));
    FrameRect(dc, &box, frame);
    DeleteObject(frame);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT text{x + pad, y + pad, x + width - pad, y + height - pad};
    DrawTextW(dc, tip.c_str(), static_cast<int>(tip.size()), &text, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
}

void drawMessage(HDC dc, const RECT& client, const std::wstring& text) {
    RECT box = client;
    box.top += px(60);
    SetTextColor(dc, RGB(90, 100, 112));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_CENTER | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
}

// Paints the whole client area from back to front. The DC arrives with its own font and must get
// it back on both ways out, since the selected font belongs to the main window and outlives the
// DC.
void drawChart(HDC dc, const RECT& client) {
    HBRUSH background = CreateSolidBrush(backgroundColour);
    FillRect(dc, &client, background);
    DeleteObject(background);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ previousFont = SelectObject(dc, window.normalFont);

    const NightPanel* panel = shownPanel();
    if (panel == nullptr) {
        std::wstring text = L"Noch keine Vorschau. Der Nachtverlauf erscheint, sobald eine Vorschau erstellt ist.";
        // A failure comes before the busy text: it explains why a preview that is held has no
        // chart.
        if (!chart.failure.empty()) {
            text = L"Der Nachtverlauf kann nicht gezeigt werden: " + toWide(chart.failure);
        } else if (window.busy) {
            text = L"Die Vorschau wird erstellt …";
        }
        drawMessage(dc, client, text);
        SelectObject(dc, previousFont);
        return;
    }
    const Chart& model = *chart.chart;
    const ChartWindowLayout layout = currentLayout();
    const PlotArea& area = layout.plot;
    const RECT plot = boxOf(area);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &plot, white);
    DeleteObject(white);

    // Everything inside the plot is clipped to it: a reading beyond the axis or the moon below
    // the horizon must not paint over the labels.
    SaveDC(dc);
    // A clip rectangle leaves out its right and bottom edge, so the + 1 keeps grid lines that fall
    // exactly on those edges.
    IntersectClipRect(dc, plot.left, plot.top, plot.right + 1, plot.bottom + 1);
    drawSky(dc, *panel, area);
    drawGrid(dc, *panel, area);
    drawMoon(dc, *panel, area);
    drawReadings(dc, *panel, area);
    drawMeans(dc, model, *panel, area);
    // Undoes the clipping set since SaveDC, because the labels drawn next lie outside the plot.
    // The font was selected before SaveDC and so stays in place.
    RestoreDC(dc, -1);
    drawAxes(dc, *panel, area);
    // Drawn without the clip, so that a dot or ring at the plot's edge is not cut in half.
    drawMarkers(dc, model, *panel, area);
    drawStaleBanner(dc, area);
    drawLegend(dc, model, *panel, layout);
    drawNote(dc, model, layout);
    // Last, so that neither markers nor legend cover the tip.
    drawTip(dc, client);
    SelectObject(dc, previousFont);
}

// ---- State ------------------------------------------------------------------------------------

HWND child(int id) {
    return GetDlgItem(chart.handle, id);
}

void refreshControls() {
    if (chart.handle == nullptr) return;
    const std::size_t nights = chart.chart.has_value() ? chart.chart->nights.size() : 0;
    std::wstring title = chart.chart.has_value() ? toWide(nightTitle(*chart.chart, chart.night)) : L"";
    if (chart.chart.has_value() && !chart.current) title += L" · veraltet";
    SetWindowTextW(child(idChartTitle), title.c_str());
    EnableWindow(child(idChartPrevious), nights > 0 && chart.night > 0);
    // Written as night + 1 < nights because the counts are unsigned: nights - 1 would wrap round
    // to a huge number without nights. With 3 nights the button is off at index 2.
    EnableWindow(child(idChartNext), nights > 0 && chart.night + 1 < nights);
    EnableWindow(child(idChartSave), chart.chart.has_value() && nights > 0);
}

// Only marks the window as needing a paint, so several calls in one handler end in a single
// WM_PAINT. FALSE asks for no erasing, as the paint covers the whole client area.
void redraw() {
    if (chart.handle != nullptr) {
        InvalidateRect(chart.handle, nullptr, FALSE);
    }
}

// Starting from -1 makes the list search from its first row; the answer is -1 when no row is
// selected. If several are selected, the topmost counts.
std::optional<std::size_t> selectedRow() {
    const int row = static_cast<int>(
        SendMessageW(controlById(idPreviewList), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return row >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(row)) : std::nullopt;
}

// Builds the chart of the held preview, when it is another than the one drawn.
void takePreview() {
    const Plan* plan = window.preview.get();
    // No work when the same plan is still held, so this can be called at each change of state.
    // applySite clears chart.plan to get past this test and force a rebuild.
    if (plan == chart.plan && (plan == nullptr || plan->items.size() == chart.planItems)) {
        return;
    }
    // Recorded before the chart is built, so that a plan that cannot be charted is not tried again
    // at every later call. The old chart, highlight and hover go at the same time, since their
    // item numbers belong to the old plan.
    chart.plan = plan;
    chart.planItems = plan != nullptr ? plan->items.size() : 0;
    chart.chart.reset();
    chart.failure.clear();
    chart.highlighted.reset();
    chart.hovered.reset();
    chart.night = 0;
    if (plan == nullptr) {
        return;
    }
    try {
        ChartOptions options;
        options.userSite = userSite;
        // The chart is built once for whatever width the window may take, so the column count
        // comes from the width of all monitors together and not from the present window: two of
        // 1920 side by side give 3840. It is at least 1200.
        options.columns = std::max(1200, GetSystemMetrics(SM_CXVIRTUALSCREEN));
        chart.chart = buildChart(*plan, options);
    } catch (const std::exception& failure) {
        // The failure is kept as text and drawn in place of the chart. It does not travel on, so
        // the rest of the update still runs.
        chart.failure = failure.what();
    }
}

// Needs the chart and rowsFollow to be up to date. The night is chosen from the row first, because
// the marker is then looked up in that night; a row without a marker there leaves no highlight.
void followSelection() {
    if (!chart.chart.has_value() || !chart.rowsFollow) {
        chart.highlighted.reset();
        return;
    }
    const std::optional<std::size_t> row = selectedRow();
    chart.night = nightForRow(*chart.chart, row, chart.night);
    const NightPanel* panel = shownPanel();
    chart.highlighted = row.has_value() && panel != nullptr && markerOf(*panel, *row) != nullptr ? row : std::nullopt;
}

// ---- Handlers -----------------------------------------------------------------------------

void createChild(HWND parent, int id, const wchar_t* className, const wchar_t* text, DWORD style) {
    HWND control = CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                   nullptr);
    if (control == nullptr) {
        throw Error("Windows-Steuerelement konnte nicht erstellt werden.");
    }
    // A new control does not inherit its parent's font and would show the system font, for which
    // the measured widths would not fit.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(window.normalFont), TRUE);
}

// The controls' texts in the font they are drawn with, so that no text is cut whatever face
// stands in for "Segoe UI".
ChartTextWidths measuredTextWidths() {
    const auto width = [](int id) { return textWidthPx(window.normalFont, windowText(child(id))); };
    // Both night buttons get the width of the longer text. The texts are read from the controls
    // themselves, so the controls must exist before this is called.
    return chartTextWidths(std::max(width(idChartPrevious), width(idChartNext)), width(idChartSave),
                           width(idChartSiteLabel), width(idChartSiteApply), uiScale);
}

LRESULT onCreate(HWND handle) {
    // Must come first: CreateWindowExW has not returned yet, and child(), used for measuring
    // below, looks the controls up through this handle.
    chart.handle = handle;
    createChild(handle, idChartPrevious, L"BUTTON", L"‹ Vorherige Nacht", WS_TABSTOP);
    createChild(handle, idChartNext, L"BUTTON", L"Nächste Nacht ›", WS_TABSTOP);
    createChild(handle, idChartTitle, L"STATIC", L"", SS_ENDELLIPSIS);
    createChild(handle, idChartSave, L"BUTTON", L"Als SVG speichern…", WS_TABSTOP);
    createChild(handle, idChartSiteLabel, L"STATIC", L"Standort (Breite, Länge):", SS_RIGHT);
    createChild(handle, idChartSite, L"EDIT", userSiteText.c_str(), WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL);
    createChild(handle, idChartSiteApply, L"BUTTON", L"Übernehmen", WS_TABSTOP);
    chart.textWidths = measuredTextWidths();
    return 0;
}

// Called not just on WM_SIZE but after each change that can alter the legend's size, since that
// moves the plot too. It ends in a redraw, so callers need none of their own.
void onSize() {
    const ChartWindowLayout layout = currentLayout();
    const std::pair<int, Rect> places[] = {{idChartPrevious, layout.previous},
                                           {idChartNext, layout.next},
                                           {idChartTitle, layout.title},
                                           {idChartSave, layout.save},
                                           {idChartSiteLabel, layout.siteLabel},
                                           {idChartSite, layout.site},
                                           {idChartSiteApply, layout.siteApply}};
    for (const auto& [id, r] : places) {
        SetWindowPos(child(id), nullptr, r.x, r.y, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    redraw();
}

void onPaint() {
    PAINTSTRUCT paint{};
    HDC screen = BeginPaint(chart.handle, &paint);
    RECT client{};
    GetClientRect(chart.handle, &client);
    // Drawn off screen and copied in one step, so nothing flickers.
    HDC memory = CreateCompatibleDC(screen);
    // Made from the screen DC, because a new memory DC holds a monochrome bitmap and would give
    // another monochrome one. The minimum of 1 covers a client area without width or height, as in
    // a minimised window.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, std::max<int>(1, client.right), std::max<int>(1, client.bottom));
    HGDIOBJ previous = SelectObject(memory, bitmap);
    drawChart(memory, client);
    BitBlt(screen, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    // The bitmap has to be out of the DC before it can be deleted.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(chart.handle, &paint);
}

void onMouseMove(int x, int y) {
    chart.pointer = {x, y};
    std::optional<std::size_t> hovered;
    if (const NightPanel* panel = shownPanel()) {
        hovered = markerAt(*panel, currentLayout().plot, x, y, px(markerHitRadiusUnits));
    }
    // The tip moves with the pointer while it stays on a marker.
    if (hovered != chart.hovered || hovered.has_value()) {
        chart.hovered = hovered;
        redraw();
    }
    // A request for WM_MOUSELEAVE is used up once the message is sent, so it is renewed with every
    // move. Without it the tip would stay on screen after the pointer has left.
    TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, chart.handle, 0};
    TrackMouseEvent(&leave);
}

void onMouseLeave() {
    if (chart.hovered.has_value()) {
        chart.hovered.reset();
        redraw();
    }
}

// A clicked marker selects its row in the preview list; the list's selection change then
// highlights the marker, so both always show the same image.
void onClick(int x, int y) {
    const NightPanel* panel = shownPanel();
    // While the rows do not stand for the plan's items, the item number would select some other
    // image's row.
    if (panel == nullptr || !chart.rowsFollow || window.busy) return;
    const auto item = markerAt(*panel, currentLayout().plot, x, y, px(markerHitRadiusUnits));
    if (!item.has_value() || *item >= window.planRows.size()) return;
    HWND list = controlById(idPreviewList);
    LVITEMW state{};
    // The mask names the bits to change; other state bits of the row stay as they are.
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(*item), reinterpret_cast<LPARAM>(&state));
    // FALSE means that a partly visible row is not enough: the list scrolls until the whole row
    // shows.
    SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(*item), FALSE);
}

// Changes the night shown and leaves the list's selection alone. The next change of state or
// selection runs followSelection, which picks the night again.
void stepNight(int step) {
    if (!chart.chart.has_value()) return;
    chart.night = steppedNight(chart.night, step, chart.chart->nights.size());
    // The highlight stays with its row and shows again when its night does.
    chart.hovered.reset();
    refreshControls();
    // The legend may have more or fewer rows in another night.
    onSize();
}

void saveSvg() {
    if (!chart.chart.has_value()) return;
    const std::filesystem::path chosen =
        dialogs().chooseFile(chart.handle, true, {{L"SVG-Grafik (*.svg)", L"*.svg"}}, L"Nachtverlauf.svg");
    if (chosen.empty()) return;
    // The check comes before anything is written, and the path it returns, not the chosen one, is
    // written and reported.
    const std::filesystem::path path = checkChartPath(chosen);
    // Hands over the whole chart without naming a night; the night shown and the greyed state of
    // the window are not passed on.
    writeChartSvg(path, *chart.chart);
    setStatus(L"Nachtverlauf gespeichert: " + path.wstring());
}

// An empty field gives the choice back to the headers and logs; a bad one is refused with the
// parser's message and changes nothing.
void applySite() {
    const std::string text = toUtf8(windowText(child(idChartSite)));
    std::optional<ObserverSite> site;
    // Spaces and tabs alone count as an empty field and leave the site unset.
    if (text.find_first_not_of(" \t") != std::string::npos) {
        // Throws on a bad text before anything has been assigned, so the old site, its text and
        // the chart stay as they were.
        site = parseSiteOption(text);
    }
    userSite = site;
    userSiteText = windowText(child(idChartSite));
    chart.plan = nullptr;  // built anew with the site
    chart.planItems = 0;
    nightChartFollowWindow();
}

void onCommand(int id, int code) {
    // The edit field reports its changes through WM_COMMAND as well, with other codes; they stop
    // here.
    if (code != BN_CLICKED) return;
    switch (id) {
        case idChartSiteApply: applySite(); break;
        case idChartPrevious: stepNight(-1); break;
        case idChartNext: stepNight(+1); break;
        case idChartSave: saveSvg(); break;
        default: break;
    }
}

LRESULT dispatch(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: return onCreate(handle);
        case WM_SIZE: onSize(); return 0;
        case WM_PAINT: onPaint(); return 0;
        case WM_ERASEBKGND: return 1;  // the paint covers every pixel
        case WM_MOUSEMOVE: onMouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
        case WM_MOUSELEAVE: onMouseLeave(); return 0;
        case WM_LBUTTONDOWN: onClick(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
        case WM_COMMAND: onCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
        // The returned brush fills the label's background and the colour set here goes behind its
        // letters, so both have to match the window. The brush stays the main window's; Windows
        // does not delete it.
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkColor(dc, backgroundColour);
            SetTextColor(dc, titleColour);
            return reinterpret_cast<LRESULT>(window.background);
        }
        case WM_GETMINMAXINFO: {
            auto& info = *reinterpret_cast<MINMAXINFO*>(lParam);
            // Windows sends the first of these messages before WM_CREATE, when the text widths
            // still have their defaults; later ones use the measured widths.
            info.ptMinTrackSize.x = scaled(chartMinimumWidth(chart.textWidths), uiScale);
            info.ptMinTrackSize.y = scaled(chartMinimumHeightUnits, uiScale);
            return 0;
        }
        case WM_CLOSE: DestroyWindow(handle); return 0;
        case WM_DESTROY:
            if (chart.handle == handle) {
                // From here on the handle is null and calls from the main window do nothing.
                // Reopening starts with an empty state and so builds the chart again.
                chart = ChartWindowState{};
            }
            return 0;
        default: return DefWindowProcW(handle, message, wParam, lParam);
    }
}

// Handlers here throw, and a C++ exception must not travel through Windows' own code that calls
// this procedure, so messages reach dispatch by way of dispatchGuarded.
LRESULT CALLBACK chartProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    return dispatchGuarded(dispatch, handle, message, wParam, lParam);
}

}  // namespace

void showNightChart() {
    if (chart.handle != nullptr && IsWindow(chart.handle)) {
        // SW_SHOW would leave a minimised window minimised, so that case needs SW_RESTORE.
        ShowWindow(chart.handle, IsIconic(chart.handle) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(chart.handle);
        return;
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW chartClass{};
    chartClass.lpfnWndProc = chartProcedure;
    chartClass.hInstance = instance;
    chartClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    chartClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    chartClass.lpszClassName = chartClassName;
    // The class stays registered after the window closes, so from the second opening on this error
    // is expected and not a failure.
    if (RegisterClassW(&chartClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw Error("Das Fenster Nachtverlauf konnte nicht registriert werden.");
    }
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const Rect placed = initialWindowRect({work.left, work.top, work.right - work.left, work.bottom - work.top},
                                          chartWindowWidthUnits, chartWindowHeightUnits, uiScale);
    // The main window is passed as owner, so this window stays above it and is destroyed with it.
    // WS_CLIPCHILDREN keeps the copied bitmap from painting over the controls. onCreate has run by
    // the time the call returns.
    HWND handle = CreateWindowExW(0, chartClassName, chartTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, placed.x,
                                  placed.y, placed.width, placed.height, window.main, nullptr, instance, nullptr);
    if (handle == nullptr) {
        throw Error("Das Fenster Nachtverlauf konnte nicht geoeffnet werden.");
    }
    // Before the window is shown, so that its first paint already has the chart, the highlight and
    // the controls' states.
    nightChartFollowWindow();
    ShowWindow(handle, SW_SHOW);
    UpdateWindow(handle);
}

// The order matters: whether the chart is current depends on a chart having been built, the
// highlight needs the chart and rowsFollow, the title needs the night that the selection picks,
// and the layout needs that night's legend.
void nightChartFollowWindow() {
    if (chart.handle == nullptr) return;
    takePreview();
    chart.current = window.previewCurrent && chart.chart.has_value();
    // The null test comes first, so that the items are not read without a preview.
    chart.rowsFollow = window.preview != nullptr && rowsFollowPlan(window.planRows, window.preview->items);
    followSelection();
    refreshControls();
    onSize();
}

// The number is only tested for being a row at all; which row is highlighted is read from the list
// itself, so the list must already have the new selection when this is called.
void nightChartShowRow(int row) {
    if (chart.handle == nullptr || row < 0) return;
    followSelection();
    refreshControls();
    onSize();
}

// Changes nothing and may be called while the window is closed; it then reports a null handle and
// the defaults.
NightChartView nightChartView() {
    NightChartView view;
    view.handle = chart.handle;
    view.hasChart = chart.chart.has_value();
    view.current = chart.current;
    view.night = chart.night;
    view.nights = chart.chart.has_value() ? chart.chart->nights.size() : 0;
    view.highlighted = chart.highlighted;
    view.hovered = chart.hovered;
    view.tip = hoverTip();
    if (const NightPanel* panel = shownPanel()) view.twilight = !panel->sky.empty();
    if (chart.chart.has_value()) view.siteNote = toWide(chart.chart->site.text);
    // Read from the control and not computed again, so a test sees the text that stands in the
    // toolbar.
    if (chart.handle != nullptr) view.title = windowText(child(idChartTitle));
    return view;
}

// Goes through the same layout and mapping as the painting, so the point is where the marker is
// drawn at the present window size. It goes out of date with the next resize or change of night.
std::optional<POINT> nightChartMarkerPoint(std::size_t item) {
    const NightPanel* panel = shownPanel();
    if (chart.handle == nullptr || panel == nullptr) return std::nullopt;
    const ImageMarker* marker = markerOf(*panel, item);
    if (marker == nullptr) return std::nullopt;
    return markerPoint(*panel, currentLayout().plot, *marker);
}

}  // namespace sqm::ui
