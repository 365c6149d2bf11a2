// The chart drawn with GDI. Every colour, size and text comes from the state record: the
// painter reads no window and no global, so a test or another surface can draw the same.
#include "app/chart/chart_painter.h"

#include "app/rules/tip_place.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <vector>

#include "app/common/colours.h"
#include "app/common/gdi.h"
#include "app/common/text_conversion.h"

namespace sqm::ui {

namespace {

// The moon axis's labels: the curve's colour, darkened to be read as text.
constexpr std::uint32_t moonLabelColour = 0x8A6C00;

// Halves go away from zero, so 10.5 becomes 11 and -2.5 becomes -3. Positions go through this one
// function, so that shapes computed from the same value meet on the same pixel.
int rounded(double value) {
    return static_cast<int>(std::lround(value));
}

// One paint: the device context and the state it draws, with the two mappings every piece
// needs: layout units to pixels, and a colour as the chart's currency shows it.
struct Canvas {
    HDC dc;
    // A reference, not a copy: the record must outlive the canvas, which holds here because
    // paintChart creates the canvas for the length of one call.
    const ChartPaintState& state;

    int px(double units) const { return scaled(units, state.scale); }

    // Takes 0xRRGGBB, while a COLORREF keeps red in its lowest byte, so the three bytes are taken
    // apart and put together again. In colour, 0x8A6C00 becomes the COLORREF 0x006C8A. Greying
    // happens here, so whatever is drawn with a plain RGB value keeps its colour in a stale chart.
    COLORREF colour(std::uint32_t rgb) const {
        const std::uint32_t shown = state.current ? rgb : greyed(rgb);
        return RGB((shown >> 16) & 0xFF, (shown >> 8) & 0xFF, shown & 0xFF);
    }
};

// Creates a new pen on every call, so the handle has to end up in an owner; the callers here put
// it into a Gdi object. The width is kept at one pixel or more at small scales.
HPEN pen(const Canvas& canvas, std::uint32_t rgb, double widthUnits, int style = PS_SOLID) {
    return CreatePen(style, std::max(1, canvas.px(widthUnits)), canvas.colour(rgb));
}

// A cosmetic PS_DASH pen is dashed only one pixel wide; this one stays dashed at every DPI.
HPEN dashedPen(const Canvas& canvas, std::uint32_t rgb, double widthUnits) {
    LOGBRUSH brush{BS_SOLID, canvas.colour(rgb), 0};
    // Dash and gap lengths, scaled like the rest so that the pattern keeps its proportions: 7
    // units drawn, 4 left open.
    const DWORD dashes[] = {static_cast<DWORD>(canvas.px(7)), static_cast<DWORD>(canvas.px(4))};
    // Flat end caps keep the gaps open; round ones would lengthen each dash by half the pen's
    // width at both ends. The 2 is the number of entries in dashes.
    return ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_ROUND,
                        static_cast<DWORD>(std::max(1, canvas.px(widthUnits))), &brush, 2, dashes);
}

// Draws with the font and the transparent background that paintChart has set on the device
// context. The length is passed along because a view need not end in a null character, and
// DT_NOPREFIX keeps an ampersand in a folder name from turning into an underline.
void drawText(const Canvas& canvas, std::wstring_view text, RECT box, UINT format, std::uint32_t rgb) {
    SetTextColor(canvas.dc, canvas.colour(rgb));
    DrawTextW(canvas.dc, text.data(), static_cast<int>(text.size()), &box, format | DT_NOPREFIX);
}

RECT boxOf(const PlotArea& area) {
    return {rounded(area.left), rounded(area.top), rounded(area.left + area.width), rounded(area.top + area.height)};
}

void drawSky(const Canvas& canvas, const NightPanel& panel, const PlotArea& area) {
    const RECT plot = boxOf(area);
    for (const SkyInterval& interval : panel.sky) {
        RECT band = plot;
        // Bands are cut to the plot's edges. LONG is named because rounded returns int and
        // std::max needs both sides in one type.
        band.left = std::max<LONG>(plot.left, rounded(timeToX(panel, area, interval.start)));
        band.right = std::min<LONG>(plot.right, rounded(timeToX(panel, area, interval.end)));
        // An interval wholly outside the plot ends up reversed: with a plot from 50 to 450, a band
        // from 460 to 500 gets left 460 and right 450 and is dropped.
        if (band.right <= band.left) continue;
        const SolidBrush brush(canvas.colour(skyPhaseColour(interval.phase)));
        FillRect(canvas.dc, &band, brush.get());
    }
}

void drawGrid(const Canvas& canvas, const NightPanel& panel, const PlotArea& area) {
    HDC dc = canvas.dc;
    const RECT plot = boxOf(area);
    // One pen serves both directions; it stays selected until the function ends.
    Gdi grid(dc, pen(canvas, 0xE1E5EA, 1));
    for (const AxisTick& tick : panel.brightness.ticks) {
        const int y = rounded(brightnessToY(panel.brightness, area, tick.value));
        MoveToEx(dc, plot.left, y, nullptr);
        // LineTo leaves out its end pixel, so the line stops just short of the right edge, where
        // drawAxes later draws the frame.
        LineTo(dc, plot.right, y);
    }
    for (const AxisTick& tick : panel.hourTicks) {
        const int x = rounded(timeToX(panel, area, tick.value));
        MoveToEx(dc, x, plot.top, nullptr);
        LineTo(dc, x, plot.bottom);
    }
}

// Polyline needs at least two points, so a lone point becomes a stroke one pixel long and a single
// reading between two gaps remains visible. An empty list draws nothing.
void drawPolyline(HDC dc, const std::vector<POINT>& points) {
    if (points.size() >= 2) {
        Polyline(dc, points.data(), static_cast<int>(points.size()));
    } else if (points.size() == 1) {
        MoveToEx(dc, points[0].x, points[0].y, nullptr);
        LineTo(dc, points[0].x + 1, points[0].y);
    }
}

// A curve of readings, segment by segment, in the pen it is given.
void drawReadingSegments(const Canvas& canvas, const NightPanel& panel, const PlotArea& area,
                         std::span<const std::vector<ChartPoint>> segments, HPEN linePen) {
    // The callers create the pen within the call and keep no handle to it, so this object is its
    // one holder.
    Gdi line(canvas.dc, linePen);
    // Each segment is a polyline of its own, which leaves the gap between two segments open
    // instead of bridging it with a straight line.
    for (const auto& segment : segments) {
        std::vector<POINT> points;
        points.reserve(segment.size());
        for (const ChartPoint& point : segment) {
            // Values beyond the axis are not clamped here; the clip region set in drawNight cuts
            // the curve at the plot's edge, so its slope there stays true.
            points.push_back({rounded(timeToX(panel, area, point.utc)),
                              rounded(brightnessToY(panel.brightness, area, point.value))});
        }
        drawPolyline(canvas.dc, points);
    }
}

void drawReadings(const Canvas& canvas, const NightPanel& panel, const PlotArea& area) {
    drawReadingSegments(canvas, panel, area, panel.line, pen(canvas, 0x34495E, 1.5));
}

// Uses the same time and brightness mapping as the night's own curve, so the distance between the
// two can be read directly off the chart. Without a suggestion the span is empty and nothing is
// drawn.
void drawShiftedReadings(const Canvas& canvas, const NightPanel& panel, const PlotArea& area) {
    drawReadingSegments(canvas, panel, area, canvas.state.shiftedLine, dashedPen(canvas, shiftedLineColour, 1.5));
}

void drawMoon(const Canvas& canvas, const NightPanel& panel, const PlotArea& area) {
    // The same dashes as the legend's swatch, which is too short for the system's long dash.
    Gdi line(canvas.dc, dashedPen(canvas, moonColour, 1));
    for (const auto& run : panel.moon) {
        std::vector<POINT> points;
        points.reserve(run.size());
        for (const ChartPoint& point : run) {
            // The moon's heights use the altitude scale, labelled on the right by drawAxes, and
            // not the brightness axis of the readings.
            points.push_back({rounded(timeToX(panel, area, point.utc)), rounded(altitudeToY(area, point.value))});
        }
        drawPolyline(canvas.dc, points);
    }
}

// Works in two passes: the first draws every mean's stroke and gathers its height, the second
// places the labels. Labels can be spread only once all heights are known.
void drawMeans(const Canvas& canvas, const Chart& model, const NightPanel& panel, const PlotArea& area) {
    std::vector<double> heights;
    for (const FolderMeanLine& mean : panel.means) {
        // A folder index outside the model is drawn in black rather than read past the end of the
        // list.
        const std::uint32_t colour = mean.folder < model.folders.size() ? model.folders[mean.folder].colour : 0;
        Gdi line(canvas.dc, pen(canvas, colour, 2.5));
        const int y = rounded(brightnessToY(panel.brightness, area, mean.mean));
        // Added for every mean, even one that will get no label, so that position i in heights,
        // labels and panel.means stands for the same line.
        heights.push_back(y);
        // A mean over a single instant still shows as a short stroke.
        const int left = rounded(timeToX(panel, area, mean.start)) - canvas.px(6);
        // With both ends at x 200 and a scale of 1, the stroke runs from 194 to 206.
        const int right = rounded(timeToX(panel, area, mean.end)) + canvas.px(6);
        MoveToEx(canvas.dc, left, y, nullptr);
        LineTo(canvas.dc, right, y);
    }
    // Each line's folder beside its right end, the labels spread apart where means lie close.
    const int labelHeight = canvas.px(15);
    // The label height is handed over as the spacing, and the plot's top and bottom as the bounds.
    // The result is read by index below, so it must keep the order and number of heights.
    const std::vector<double> labels =
        spreadLabels(heights, labelHeight, area.top, area.top + area.height);
    for (std::size_t i = 0; i < panel.means.size(); ++i) {
        const FolderMeanLine& mean = panel.means[i];
        // Without a folder there is no name to write; the stroke from the first pass stays.
        if (mean.folder >= model.folders.size()) continue;
        const std::wstring label = L"Ø " + toWide(model.folders[mean.folder].name);
        SIZE extent{};
        // Measures in the font selected by paintChart, the same one drawText will use, so the box
        // fits the text.
        GetTextExtentPoint32W(canvas.dc, label.c_str(), static_cast<int>(label.size()), &extent);
        // The stroke reaches 6 units beyond the mean's span at both ends.
        const int x = rounded(meanLabelLeft(timeToX(panel, area, mean.start) - canvas.px(6),
                                            timeToX(panel, area, mean.end) + canvas.px(6), extent.cx, canvas.px(4), area));
        const int y = rounded(labels[i]);
        RECT box{x, y - labelHeight / 2, x + extent.cx + 1, y + labelHeight / 2 + 1};
        drawText(canvas, label, box, DT_LEFT | DT_VCENTER | DT_SINGLELINE, model.folders[mean.folder].colour);
    }
}

// Draws a filled circle centred on the given pixel. Ellipse leaves out the right and bottom edge
// of its box, hence the + 1: a radius of 4 covers 4 pixels on each side of the centre, 9 in all.
// The radius does not fall below 2 pixels, so that a fill remains inside the outline.
void drawDot(const Canvas& canvas, POINT at, double radiusUnits, std::uint32_t fill, std::uint32_t outline) {
    Gdi brush(canvas.dc, CreateSolidBrush(canvas.colour(fill)));
    Gdi border(canvas.dc, pen(canvas, outline, 1));
    const int r = std::max(2, canvas.px(radiusUnits));
    Ellipse(canvas.dc, at.x - r, at.y - r, at.x + r + 1, at.y + r + 1);
}

void drawRing(const Canvas& canvas, POINT at, double radiusUnits, std::uint32_t colour, double widthUnits) {
    Gdi border(canvas.dc, pen(canvas, colour, widthUnits));
    // The hollow brush leaves what lies inside the ring visible. It is a stock object and needs no
    // deleting, so it is selected without an owner, unlike the pen.
    const Selected hollow(canvas.dc, GetStockObject(NULL_BRUSH));
    const int r = canvas.px(radiusUnits);
    Ellipse(canvas.dc, at.x - r, at.y - r, at.x + r + 1, at.y + r + 1);
}

// The shape of an image whose reading is its header value: it lies on no log's curve.
void drawDiamond(const Canvas& canvas, POINT at, double radiusUnits, std::uint32_t fill, std::uint32_t outline) {
    Gdi brush(canvas.dc, CreateSolidBrush(canvas.colour(fill)));
    Gdi border(canvas.dc, pen(canvas, outline, 1));
    // The lower limit is 3 pixels, one more than for a dot, because a diamond of the same radius
    // covers less area.
    const int r = std::max(3, canvas.px(radiusUnits));
    const POINT corners[] = {{at.x, at.y - r}, {at.x + r, at.y}, {at.x, at.y + r}, {at.x - r, at.y}};
    Polygon(canvas.dc, corners, 4);
}

// A header value beside the log's curve: a small cross, so the curve and the markers stay
// visible through it.
void drawCross(const Canvas& canvas, POINT at, double radiusUnits) {
    Gdi line(canvas.dc, pen(canvas, headerValueColour, 1.3));
    const int r = std::max(2, canvas.px(radiusUnits));
    MoveToEx(canvas.dc, at.x - r, at.y - r, nullptr);
    // The end point is one pixel further out because LineTo does not draw it; with r = 3 both
    // strokes reach from -3 to +3 and the cross stays symmetrical.
    LineTo(canvas.dc, at.x + r + 1, at.y + r + 1);
    MoveToEx(canvas.dc, at.x + r, at.y - r, nullptr);
    LineTo(canvas.dc, at.x - r - 1, at.y + r + 1);
}

void drawHeaderValues(const Canvas& canvas, const NightPanel& panel, const PlotArea& area) {
    for (const ChartPoint& point : panel.headerValues) {
        drawCross(canvas, {rounded(timeToX(panel, area, point.utc)), rounded(brightnessToY(panel.brightness, area, point.value))},
                  3);
    }
}

// A small red triangle pointing up at the time axis.
void drawWithoutReadingMark(const Canvas& canvas, POINT at) {
    Gdi brush(canvas.dc, CreateSolidBrush(canvas.colour(withoutReadingColour)));
    Gdi border(canvas.dc, pen(canvas, withoutReadingColour, 1));
    // The given point is the middle of the base and the tip stands 7 units above it, so a mark
    // placed on the plot's lower edge rises into the plot.
    const int h = canvas.px(7);
    const int w = canvas.px(4);
    const POINT corners[] = {{at.x, at.y - h}, {at.x - w, at.y}, {at.x + w, at.y}};
    Polygon(canvas.dc, corners, 3);
}

// The order decides what stays visible: marks without a reading first, then the markers with one,
// then the highlighted marker, and the ring of the hovered one last.
void drawMarkers(const Canvas& canvas, const Chart& model, const NightPanel& panel, const PlotArea& area) {
    const ChartPaintState& state = canvas.state;
    for (const ImageMarker& marker : panel.withoutReading) {
        drawWithoutReadingMark(canvas, markerPoint(panel, area, marker));
    }
    for (const ImageMarker& marker : panel.markers) {
        const std::uint32_t colour = marker.folder < model.folders.size() ? model.folders[marker.folder].colour : 0;
        if (marker.fromHeader) {
            drawDiamond(canvas, markerPoint(panel, area, marker), 4.5, colour, markerOutlineColour);
        } else {
            drawDot(canvas, markerPoint(panel, area, marker), 3.5, colour, markerOutlineColour);
        }
    }
    // The selected row's marker on top of all others, ringed so it stands out of a dense night.
    if (state.highlighted.has_value()) {
        // The highlighted item may belong to another night or have no marker at all; the lookup
        // then gives null and nothing is ringed.
        if (const ImageMarker* marker = markerOf(panel, *state.highlighted)) {
            const POINT at = markerPoint(panel, area, *marker);
            // A marker without a valid reading keeps the red of its mark even if its folder is
            // known, so selecting it does not make it look like a measured image.
            const std::uint32_t colour =
                marker->validReading && marker->folder < model.folders.size() ? model.folders[marker->folder].colour
                                                                              : withoutReadingColour;
            // Keeps the marker's shape and draws it larger, 6.5 units instead of 4.5 for a diamond
            // and 5 instead of 3.5 for a dot, so that it covers the one already drawn at the same
            // place.
            if (marker->fromHeader) {
                drawDiamond(canvas, at, 6.5, colour, 0x000000);
            } else {
                drawDot(canvas, at, 5, colour, 0x000000);
            }
            drawRing(canvas, at, 9, 0x000000, 2);
        }
    }
    // When the hovered marker is also the highlighted one, its ring of 9 units is already there
    // and a second one of 7 would only clutter it.
    if (state.hovered.has_value() && state.hovered != state.highlighted) {
        if (const ImageMarker* marker = markerOf(panel, *state.hovered)) {
            drawRing(canvas, markerPoint(panel, area, *marker), 7, 0x1F2933, 1);
        }
    }
}

// Draws the frame and the labels around it. It has to run outside the clip region of drawNight,
// because the labels lie beyond the plot.
void drawAxes(const Canvas& canvas, const NightPanel& panel, const PlotArea& area) {
    const RECT plot = boxOf(area);
    {
        Gdi frame(canvas.dc, pen(canvas, 0x5A6470, 1));
        const Selected hollow(canvas.dc, GetStockObject(NULL_BRUSH));
        // Rectangle leaves out its right and bottom edge, so the + 1 puts the frame exactly on
        // plot.right and plot.bottom. The hollow brush keeps the curves beneath it.
        Rectangle(canvas.dc, plot.left, plot.top, plot.right + 1, plot.bottom + 1);
    }
    const int labelHeight = canvas.px(18);
    for (const AxisTick& tick : panel.brightness.ticks) {
        const int y = rounded(brightnessToY(panel.brightness, area, tick.value));
        // A column 42 units wide that ends 6 units left of the plot; the text is set against its
        // right side, so labels of different length line up at the axis.
        RECT box{plot.left - canvas.px(48), y - labelHeight / 2, plot.left - canvas.px(6), y + labelHeight / 2};
        drawText(canvas, toWide(tick.label), box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE, 0x323A44);
    }
    // Hour labels are skipped where they would run into the one before.
    int lastRight = plot.left - canvas.px(100);
    for (const AxisTick& tick : panel.hourTicks) {
        const int x = rounded(timeToX(panel, area, tick.value));
        RECT box{x - canvas.px(24), plot.bottom + canvas.px(4), x + canvas.px(24), plot.bottom + canvas.px(22)};
        // Compares with the last label drawn, not the last tick. At a scale of 1 each box is 48
        // pixels wide, so ticks at 100, 140 and 180 give the boxes 76 to 124, 116 to 164 and 156
        // to 204: the second starts before 128 and is skipped, the third is drawn.
        if (box.left < lastRight + canvas.px(4)) continue;
        drawText(canvas, toWide(tick.label), box, DT_CENTER | DT_TOP | DT_SINGLELINE, 0x323A44);
        lastRight = box.right;
    }
    RECT unit{plot.left - canvas.px(48), plot.top - canvas.px(28), plot.left + canvas.px(300), plot.top - canvas.px(10)};
    drawText(canvas, L"mag/arcsec² (oben dunkler)", unit, DT_LEFT | DT_BOTTOM | DT_SINGLELINE, 0x323A44);
    // The degree scale and its title appear only when the night has sky intervals; without them
    // the right side stays empty.
    if (!panel.sky.empty()) {
        for (int degrees = 0; degrees <= 90; degrees += 30) {
            // Uses the mapping of the moon's curve, so the labels 0, 30, 60 and 90 stand at the
            // heights where the curve reaches them.
            const int y = rounded(altitudeToY(area, degrees));
            RECT box{plot.right + canvas.px(4), y - labelHeight / 2, plot.right + canvas.px(40), y + labelHeight / 2};
            drawText(canvas, std::to_wstring(degrees) + L"°", box, DT_LEFT | DT_VCENTER | DT_SINGLELINE,
                     moonLabelColour);
        }
        RECT moon{plot.right - canvas.px(300), plot.top - canvas.px(28), plot.right + canvas.px(40),
                  plot.top - canvas.px(10)};
        drawText(canvas, L"Mondhöhe", moon, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, moonLabelColour);
    }
}

// Draws each swatch with the same helpers as the plot, so that a change to a marker's shape shows
// in the legend too. The sizes are chosen here and differ slightly from those in the plot.
void drawLegendSwatch(const Canvas& canvas, const LegendEntry& entry, POINT centre) {
    switch (entry.kind) {
        case LegendEntry::Kind::Folder: drawDot(canvas, centre, 4, entry.colour, 0x1F2933); break;
        case LegendEntry::Kind::WithoutReading:
            // The mark stands on its base point, so that point is moved down by 4 units to bring
            // the 7 unit high triangle to about the middle of the row.
            drawWithoutReadingMark(canvas, {centre.x, centre.y + canvas.px(4)});
            break;
        // Filled white with the entry's colour as its outline, since in the plot the fill varies
        // with the folder.
        case LegendEntry::Kind::FromHeader: drawDiamond(canvas, centre, 5, 0xFFFFFF, entry.colour); break;
        case LegendEntry::Kind::HeaderBeside: drawCross(canvas, centre, 3.5); break;
        case LegendEntry::Kind::Moon: {
            Gdi line(canvas.dc, dashedPen(canvas, entry.colour, 1));
            // The stroke is 18 units long, which is just one dash of 7, a gap of 4 and another
            // dash of 7.
            MoveToEx(canvas.dc, centre.x - canvas.px(9), centre.y, nullptr);
            LineTo(canvas.dc, centre.x + canvas.px(9), centre.y);
            break;
        }
        case LegendEntry::Kind::Sky: {
            // A square of the band's colour, framed so that the night's faint tint still shows.
            const int half = canvas.px(5);
            // FillRect leaves out the right and bottom edge, so the + 1 gives a side of 2 * half +
            // 1 pixels with the centre in the middle.
            const RECT box{centre.x - half, centre.y - half, centre.x + half + 1, centre.y + half + 1};
            const SolidBrush fill(canvas.colour(entry.colour));
            FillRect(canvas.dc, &box, fill.get());
            const SolidBrush frame(canvas.colour(0xA0A8B4));
            FrameRect(canvas.dc, &box, frame.get());
            break;
        }
    }
}

// Places the entries row by row from left to right. With three columns, entry 4 falls into column
// 1 of row 1, both counted from zero.
void drawLegend(const Canvas& canvas) {
    const ChartWindowLayout& layout = canvas.state.layout;
    const std::span<const LegendEntry> entries = canvas.state.legend;
    const int columnWidth = layout.legend.width / std::max(1, layout.legendColumns);
    const int rowHeight = canvas.px(22);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The column count divides the index, so the layout must give at least one column whenever
        // there are entries.
        const int column = static_cast<int>(i % static_cast<std::size_t>(layout.legendColumns));
        const int row = static_cast<int>(i / static_cast<std::size_t>(layout.legendColumns));
        const int x = layout.legend.x + column * columnWidth;
        const int y = layout.legend.y + row * rowHeight;
        drawLegendSwatch(canvas, entries[i], {x + canvas.px(9), y + rowHeight / 2});
        // The text starts 22 units in, to the right of the swatch centred at 9, and stops 8 units
        // before the next column; a longer name is cut with an ellipsis.
        RECT box{x + canvas.px(22), y, x + columnWidth - canvas.px(8), y + rowHeight};
        drawText(canvas, toWide(entries[i].text), box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS,
                 0x323A44);
    }
}

void drawNote(const Canvas& canvas) {
    const Rect& r = canvas.state.layout.note;
    drawText(canvas, canvas.state.note, {r.x, r.y, r.x + r.width, r.y + r.height},
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, 0x5A6470);
}

// Beside the clock check's buttons what it is doing, with the dashed line's swatch while the
// shifted curve is drawn; under them the lines of its result.
void drawClockCheck(const Canvas& canvas) {
    const ChartWindowLayout& layout = canvas.state.layout;
    // A copy, so that its left edge can be moved past the swatch without touching the layout.
    Rect status = layout.clockStatus;
    if (!canvas.state.shiftedLine.empty()) {
        Gdi line(canvas.dc, dashedPen(canvas, shiftedLineColour, 1.5));
        const int y = status.y + status.height / 2;
        MoveToEx(canvas.dc, status.x, y, nullptr);
        LineTo(canvas.dc, status.x + canvas.px(24), y);
        status.x += canvas.px(30);
        // The text gives up the 30 units by which it was moved, so its right end stays in place:
        // at a scale of 1, a width of 200 becomes 170. In a narrower field the width stops at zero
        // instead of turning negative.
        status.width = std::max(0, status.width - canvas.px(30));
    }
    drawText(canvas, canvas.state.clockStatus, {status.x, status.y, status.x + status.width, status.y + status.height},
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, 0x323A44);
    const Rect& lines = layout.clockLines;
    const int rowHeight = canvas.px(clockLineHeightUnits);
    for (std::size_t i = 0; i < canvas.state.clockLines.size(); ++i) {
        // The rows follow each other at a fixed height and are not checked against the height of
        // the area, so the layout has to leave room for all of them.
        const int y = lines.y + static_cast<int>(i) * rowHeight;
        drawText(canvas, canvas.state.clockLines[i], {lines.x, y, lines.x + lines.width, y + rowHeight},
                 DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, 0x323A44);
    }
}

// Uses a plain RGB value instead of canvas.colour, which would grey the warning along with the
// stale chart it speaks of.
void drawStaleBanner(const Canvas& canvas, const PlotArea& area) {
    if (canvas.state.current) return;
    const RECT plot = boxOf(area);
    RECT box{plot.left + canvas.px(8), plot.top + canvas.px(6), plot.right - canvas.px(8), plot.top + canvas.px(26)};
    SetTextColor(canvas.dc, RGB(130, 92, 29));
    const std::wstring text = L"Vorschau veraltet – bitte Vorschau erneut erstellen.";
    DrawTextW(canvas.dc, text.c_str(), static_cast<int>(text.size()), &box,
              DT_RIGHT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
}

void drawTip(const Canvas& canvas, const RECT& client) {
    const std::wstring tip = chartTip(canvas.state);
    if (tip.empty()) return;
    HDC dc = canvas.dc;
    const RECT box = chartTipBox(dc, client, canvas.state);
    // The temporary brush lives until the end of the full statement, so its handle is still valid
    // while FillRect runs.
    FillRect(dc, &box, SolidBrush(RGB(255, 255, 225)).get());
    FrameRect(dc, &box, SolidBrush(RGB(118, 118, 118)).get());
    SetTextColor(dc, RGB(0, 0, 0));
    const int pad = canvas.px(6);
    // The padding equals the one chartTipBox added around the measured text, so what remains
    // inside is the text's own size. Change both together.
    RECT text{box.left + pad, box.top + pad, box.right - pad, box.bottom - pad};
    DrawTextW(dc, tip.c_str(), static_cast<int>(tip.size()), &text, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
}

void drawMessage(const Canvas& canvas, const RECT& client, std::wstring_view text) {
    RECT box = client;
    box.top += canvas.px(60);
    SetTextColor(canvas.dc, RGB(90, 100, 112));
    DrawTextW(canvas.dc, text.data(), static_cast<int>(text.size()), &box,
              DT_CENTER | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
}

// Paints one night from back to front. What belongs inside the plot comes first under a clip
// region, then the frame, markers and texts without it, and the tip at the very end.
void drawNight(const Canvas& canvas, const RECT& client, const Chart& model, const NightPanel& panel) {
    HDC dc = canvas.dc;
    const PlotArea& area = canvas.state.layout.plot;
    const RECT plot = boxOf(area);
    // The plot's ground is plain white and does not pass through canvas.colour, so a stale chart
    // keeps it.
    FillRect(dc, &plot, SolidBrush(RGB(255, 255, 255)).get());
    {
        // Everything inside the plot is clipped to it: a reading beyond the axis or the moon
        // below the horizon must not paint over the labels.
        const SavedDc clipped(dc);
        // The clip region leaves out its right and bottom edge too; the + 1 keeps the pixels on
        // plot.right and plot.bottom, where the last reading of the axis may fall.
        IntersectClipRect(dc, plot.left, plot.top, plot.right + 1, plot.bottom + 1);
        drawSky(canvas, panel, area);
        drawGrid(canvas, panel, area);
        drawMoon(canvas, panel, area);
        drawReadings(canvas, panel, area);
        drawShiftedReadings(canvas, panel, area);
        drawMeans(canvas, model, panel, area);
        drawHeaderValues(canvas, panel, area);
    }
    drawAxes(canvas, panel, area);
    // Drawn after the clip region is gone, so a marker at the plot's edge, such as a red mark on
    // its lower line, is shown whole.
    drawMarkers(canvas, model, panel, area);
    drawStaleBanner(canvas, area);
    drawClockCheck(canvas);
    drawLegend(canvas);
    drawNote(canvas);
    if (canvas.state.focused) {
        // The system's dotted frame, a little outside the plot, as a focused control shows it.
        RECT frame = plot;
        InflateRect(&frame, canvas.px(3), canvas.px(3));
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, RGB(255, 255, 255));
        // DrawFocusRect inverts pixels, so a second call at the same place would remove the frame.
        // One call per paint is right here, because paintChart has filled the whole client area
        // before.
        DrawFocusRect(dc, &frame);
    }
    // Last of all, so that no marker, label or legend entry covers the tip.
    drawTip(canvas, client);
}

}  // namespace

// Red marks sit on the lower edge of the plot, markers with a reading on the curve.
POINT markerPoint(const NightPanel& panel, const PlotArea& area, const ImageMarker& marker) {
    const double x = markerToX(panel, area, marker.utc);
    // With area.top 40 and a height of 300, a marker without a valid reading stands at y 340; its
    // value is not looked at.
    const double y = marker.validReading ? brightnessToY(panel.brightness, area, marker.value) : area.top + area.height;
    return {rounded(x), rounded(y)};
}

// Gives an empty string when there is no night to show, nothing is hovered, or the hovered item
// has no marker in this night. drawTip and chartTipBox both ask this function, so the text
// measured is the text drawn.
std::wstring chartTip(const ChartPaintState& state) {
    const NightPanel* panel = shownPanel(state.chart, state.night);
    if (panel == nullptr || !state.hovered.has_value()) return {};
    const ImageMarker* marker = markerOf(*panel, *state.hovered);
    return marker != nullptr ? toWide(markerText(*marker, state.chart->timeBase)) : std::wstring{};
}

// The tip stands beside the pointer, clear of the window's edges and of its controls, which
// stand in front of whatever the window paints below them.
RECT chartTipBox(HDC dc, const RECT& client, const ChartPaintState& state) {
    const std::wstring tip = chartTip(state);
    if (tip.empty()) return {};
    RECT measure{0, 0, 0, 0};
    // DT_CALCRECT only widens the rectangle to the text's size and draws nothing. The font of the
    // window must already be selected into dc, or the box will not match the text.
    DrawTextW(dc, tip.c_str(), static_cast<int>(tip.size()), &measure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    const int pad = scaled(6, state.scale);
    const ChartWindowLayout& layout = state.layout;
    // The window's controls, handed over as areas the tip should keep clear of. A control added to
    // the layout needs an entry here as well.
    const std::vector<Rect> controls{layout.previous,  layout.next, layout.save,       layout.siteLabel,
                                     layout.site,      layout.siteApply, layout.clockCheck, layout.clockApply};
    // The size is the text plus the padding on both sides: a text of 120 by 16 with a padding of 6
    // asks for 132 by 28. The client rectangle is turned from edges into position and size, and
    // the result is turned back below.
    const Rect place = tipPlace(state.pointer.x, state.pointer.y, measure.right + 2 * pad, measure.bottom + 2 * pad,
                                {client.left, client.top, client.right - client.left, client.bottom - client.top},
                                controls, state.scale);
    return {place.x, place.y, place.x + place.width, place.y + place.height};
}

// Sets up the device context that all the drawing functions rely on: the background, transparent
// text and the font. The font must be selected before anything is drawn, since the mean labels and
// the tip are measured with it.
void paintChart(HDC dc, const RECT& client, const ChartPaintState& state) {
    const Canvas canvas{dc, state};
    FillRect(dc, &client, SolidBrush(backgroundColour).get());
    SetBkMode(dc, TRANSPARENT);
    const Selected font(dc, state.font);

    // Without a panel for the chosen night the state's message takes the place of the whole chart,
    // legend and note included. The chart pointer is used only in the branch where a panel was
    // found.
    if (const NightPanel* panel = shownPanel(state.chart, state.night)) {
        drawNight(canvas, client, *state.chart, *panel);
    } else {
        drawMessage(canvas, client, state.message);
    }
}

}  // namespace sqm::ui
