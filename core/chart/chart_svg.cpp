// The night chart drawn as SVG, and written the way Velmora writes every file it replaces.
#include "chart/chart_svg.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <string_view>

#include "base/error.h"
#include "base/utf8.h"
#include "files/prepared_header.h"
#include "plan/naming.h"
#include "plan/paths.h"
#include "platform/platform.h"
#include "time/instant.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;

// The first bytes of every chart: what tells an earlier chart from any other file.
constexpr std::string_view signature =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Velmora Nachtverlauf -->\n";

// Measures are in the SVG's user units, one pixel each at the document's own size. The plot gets
// 1200 - 64 - 56 = 1080 of the width, which drawPanel works out from these constants.
constexpr double width = 1200;
constexpr double plotLeft = 64;
constexpr double plotRight = 56;  // room for the moon's axis
constexpr double plotHeight = 300;
// Holds the night's title, whose baseline drawPanel sets 20 below the panel's top.
constexpr double panelTitleHeight = 34;
constexpr double panelBottom = 44;  // hour labels
// 34 + 300 + 44 = 378, the step by which chartSvg moves down per night. Whatever drawPanel draws
// has to fit into it, or it runs into the next night.
constexpr double panelHeight = panelTitleHeight + plotHeight + panelBottom;
// The step between the lines of the chart's head and between the rows of the legend.
constexpr double lineHeight = 18;

// Coordinates with one decimal are finer than any screen shows and keep the file small. Every
// number goes through formatFixed or to_chars: printf would write a German user's "12,5".
std::string number(double value) {
    std::string result = formatFixed(value, 1);
    // A whole number loses its decimal: "12.0" becomes "12", while "12.5" stays.
    if (result.size() > 2 && result.compare(result.size() - 2, 2, ".0") == 0) result.resize(result.size() - 2);
    // A small negative value such as -0.04 rounds to "-0.0" and has just been cut to "-0"; it is
    // written as plain zero.
    if (result == "-0") result = "0";
    return result;
}

// Gives "#RRGGBB". The mask drops anything above 24 bits, so to_chars writes at most six digits
// and the padding count below cannot go negative.
std::string colourText(std::uint32_t colour) {
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, colour & 0xFFFFFF, 16).ptr;
    // to_chars writes neither leading zeros nor a terminating null, hence the padding and the
    // explicit end: 0x00002F gives "2f", gets four zeros in front and ends as "#00002F".
    std::string text = "#" + std::string(6 - static_cast<std::size_t>(end - digits), '0') + std::string(digits, end);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Length of the valid UTF-8 sequence at text[at], or 0.
std::size_t utf8Length(std::string_view text, std::size_t at) {
    // Bytes are compared as unsigned: where char is signed, a lead byte such as 0xC3 would be
    // negative and miss every range below. The caller must pass an `at` inside the text.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // ASCII counts as valid here, control characters included; escaped sorts those out itself.
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start an overlong form of an ASCII
    // character. This is why the overlong test further down needs no case for two bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        // A continuation byte without a lead (0x80 to 0xBF), 0xC0, 0xC1, or a byte above 0xF4,
        // which would lie beyond U+10FFFF.
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; the check also keeps the loop from
    // reading past the end.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: for C3 98 the lead gives 0x03, and 0x03 << 6 |
        // 0x18 is 0xD8, the sign Ø.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // The same character written with more bytes than it needs, such as E0 80 80 for U+0000, is
    // not valid UTF-8.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    // Surrogates, U+FFFE and U+FFFF are refused as well: XML 1.0 does not admit them, and a parser
    // would reject the whole document for one of them.
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return 0;
    return length;
}

// Text from file names and headers, made safe for XML 1.0: markup characters escaped, and
// what XML cannot carry at all (control characters, broken UTF-8 from a POSIX file name)
// shown as the replacement character.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t length = utf8Length(text, i);
        if (length == 0) {
            // U+FFFD in UTF-8. The loop moves on by a single byte, so a broken sequence gives one
            // sign per bad byte and a valid character right after it is still found: "E2 82 41"
            // becomes two signs and "A".
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        // From here on the character is ASCII. Both kinds of quote are escaped too, because the
        // result is also used inside attribute values.
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            // Tab, line feed and carriage return go out as character references: written literally
            // in an attribute, an XML parser would turn them into spaces, and a path in data-path
            // would no longer match its file.
            case '\t': out += "&#9;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    out += "\xEF\xBF\xBD";
                } else {
                    out += c;
                }
        }
        ++i;
    }
    return out;
}

// Relies on formatUtc giving a ten-character date, a separator and the time; the separator at
// index 10 becomes the "T" of ISO 8601.
std::string isoUtc(double instant) {
    std::string text = formatUtc(instant);
    text[10] = 'T';
    return text + "Z";
}

std::string statusAttribute(ItemStatus status) { return escaped(statusText(status)); }

// Appends one text element with its baseline at y. `content` is escaped here, but `extra` goes
// into the tag as it is, so it must be well-formed attributes and never text from a file name or
// header.
void text(std::string& out, double x, double y, std::string_view content, std::string_view extra = {}) {
    out += "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\"";
    if (!extra.empty()) {
        out += ' ';
        out += extra;
    }
    out += '>' + escaped(content) + "</text>\n";
}

// Text width in pixels at 12 px: a fair guess for a sans-serif face, counting a UTF-8
// sequence once, so that legend entries wrap before they run off the chart.
double textWidth(std::string_view label) {
    double characters = 0;
    for (char c : label) {
        // Bytes of the form 10xxxxxx continue a character and are not counted: "Ø Red" has six
        // bytes but five characters, so it is taken as 36 px wide.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    }
    return 7.2 * characters;
}

// The diamond of an image whose reading is its header value, and the cross of a header value
// beside the log's curve, centred on (x, y).
std::string diamondPath(double x, double y, double r) {
    // Starts at the top corner and goes by relative steps to the right, bottom and left corners;
    // "z" closes the shape.
    return "M" + number(x) + ',' + number(y - r) + "l" + number(r) + ',' + number(r) + ' ' + number(-r) + ',' +
           number(r) + ' ' + number(-r) + ',' + number(-r) + "z";
}

std::string crossPath(double x, double y, double r) {
    // Draws the stroke from top left to bottom right, then moves straight up by 2r without drawing
    // and draws the stroke from top right to bottom left.
    return "M" + number(x - r) + ',' + number(y - r) + "l" + number(2 * r) + ',' + number(2 * r) + "m0," +
           number(-2 * r) + "l" + number(-2 * r) + ',' + number(2 * r);
}

// The legend is the window's, entry for entry: only the swatches are drawn here.
void drawLegend(std::string& out, const Chart& chart, double& y) {
    // `y` is the caller's: it enters as the height of the first row, grows with each wrap and
    // leaves one line below the last row, so that what follows starts under a legend of any
    // length.
    double x = plotLeft;
    // swatch(x, y) draws the entry's sign at the place it ends up at after wrapping.
    const auto entry = [&](const auto& swatch, const std::string& label) {
        const double entryWidth = 14 + textWidth(label);
        // Wraps before an entry that would pass x = 1190. The first entry of a row stays where it
        // is even if it is too wide, since a fresh row would give it no more room.
        if (x > plotLeft && x + entryWidth > width - 10) {
            x = plotLeft;
            y += lineHeight;
        }
        // The swatch is a function of the place because x and y are settled only after the wrap.
        // Signs reach at most to x + 10, the label starts at x + 14.
        out += swatch(x, y);
        text(out, x + 14, y + 4, label);
        // A label of 20 characters takes 14 + 144 = 158, so from x = 64 the next entry starts at
        // 64 + 158 + 22 = 244.
        x += entryWidth + 22;
    };
    for (const LegendEntry& line : legendEntries(chart)) {
        const std::string colour = colourText(line.colour);
        // There is no default case: a new kind of entry needs its own sign here, or it is left out
        // of the drawing together with its label.
        switch (line.kind) {
            case LegendEntry::Kind::Folder:
                entry([&](double ex, double ey) {
                          return "<circle cx=\"" + number(ex + 4) + "\" cy=\"" + number(ey) + "\" r=\"4\" fill=\"" +
                                 colour + "\"/>\n";
                      },
                      line.text);
                break;
            case LegendEntry::Kind::WithoutReading:
                entry([&](double ex, double ey) {
                          return "<rect x=\"" + number(ex + 2) + "\" y=\"" + number(ey - 5) +
                                 "\" width=\"4\" height=\"9\" fill=\"" + colour + "\"/>\n";
                      },
                      line.text);
                break;
            case LegendEntry::Kind::FromHeader:
                entry([&](double ex, double ey) {
                          return "<path d=\"" + diamondPath(ex + 4, ey, 5) + "\" fill=\"#FFF\" stroke=\"" + colour +
                                 "\"/>\n";
                      },
                      line.text);
                break;
            case LegendEntry::Kind::HeaderBeside:
                entry([&](double ex, double ey) {
                          // The cross takes its stroke from the style rule "hv", the same one that
                          // colours the crosses in the panels.
                          return "<path d=\"" + crossPath(ex + 4, ey, 3.5) + "\" class=\"hv\"/>\n";
                      },
                      line.text);
                break;
            case LegendEntry::Kind::Sky:
                entry([&](double ex, double ey) {
                          return "<rect x=\"" + number(ex) + "\" y=\"" + number(ey - 5) +
                                 "\" width=\"10\" height=\"10\" fill=\"" + colour + "\" stroke=\"#889\"/>\n";
                      },
                      line.text);
                break;
            case LegendEntry::Kind::Moon:
                entry([&](double ex, double ey) {
                          return "<line x1=\"" + number(ex - 2) + "\" y1=\"" + number(ey) + "\" x2=\"" + number(ex + 10) +
                                 "\" y2=\"" + number(ey) + "\" class=\"moon\" stroke=\"" + colour + "\"/>\n";
                      },
                      line.text);
                break;
        }
    }
    // Leaves the last row, which the wrapping has not stepped past.
    y += lineHeight;
}

// Draws one night with `top` as its upper edge. SVG paints in document order, so the order of the
// steps is the stacking: background, sky, grid, curves, means, header crosses, markers and the
// frame last. Colours by folder come from the style rules chartSvg writes, through class names
// that carry the folder's index.
void drawPanel(std::string& out, const Chart& chart, const NightPanel& panel, double top) {
    const PlotArea area{plotLeft, top + panelTitleHeight, width - plotLeft - plotRight, plotHeight};
    const double bottom = area.top + area.height;
    out += "<g class=\"night\" data-start=\"" + isoUtc(panel.span.start) + "\" data-end=\"" + isoUtc(panel.span.end) +
           "\">\n";
    std::string title = panel.title;
    if (panel.moonIllumination) {
        // The fraction is shown as a whole percentage: 0.634 gives "63 %".
        title += "  \xC2\xB7  Mond zu " + std::to_string(static_cast<int>(std::lround(*panel.moonIllumination * 100))) +
                 " % beleuchtet";
    }
    title += "  \xC2\xB7  " + std::to_string(panel.markers.size() + panel.withoutReading.size()) + " Aufnahmen";
    text(out, area.left, top + 20, title, "class=\"title\"");

    // The id is made from the panel's top, which differs from night to night, so each night refers
    // to its own clip. The letter in front is needed since an XML id may not start with a digit.
    out += "<clipPath id=\"c" + number(top) + "\"><rect x=\"" + number(area.left) + "\" y=\"" + number(area.top) +
           "\" width=\"" + number(area.width) + "\" height=\"" + number(area.height) + "\"/></clipPath>\n";
    // A faint tint under the whole plot; it is what shows where no sky interval covers it, as in a
    // chart without a site.
    out += "<rect x=\"" + number(area.left) + "\" y=\"" + number(area.top) + "\" width=\"" + number(area.width) +
           "\" height=\"" + number(area.height) + "\" fill=\"#0B1026\" fill-opacity=\"0.06\"/>\n";
    // data-phase holds the numeric value of the enum, so reordering the phases changes what a
    // reader of the file finds there.
    for (const SkyInterval& interval : panel.sky) {
        const double x1 = timeToX(panel, area, interval.start);
        const double x2 = timeToX(panel, area, interval.end);
        out += "<rect class=\"sky\" data-phase=\"" + std::to_string(static_cast<int>(interval.phase)) + "\" x=\"" +
               number(x1) + "\" y=\"" + number(area.top) + "\" width=\"" + number(x2 - x1) + "\" height=\"" +
               number(area.height) + "\" fill=\"" + colourText(skyPhaseColour(interval.phase)) + "\"/>\n";
    }
    // Brightness grid and labels: darker values higher up.
    for (const AxisTick& tick : panel.brightness.ticks) {
        const double y = brightnessToY(panel.brightness, area, tick.value);
        out += "<line x1=\"" + number(area.left) + "\" y1=\"" + number(y) + "\" x2=\"" + number(area.left + area.width) +
               "\" y2=\"" + number(y) + "\" class=\"grid\"/>\n";
        text(out, area.left - 6, y + 4, tick.label, "text-anchor=\"end\"");
    }
    // The rotation turns about (14, middle of the plot), the text's own anchor point, so the label
    // stays in place and reads upwards.
    text(out, 14, area.top + area.height / 2, "mag/arcsec\xC2\xB2 (dunkler \xE2\x86\x91)",
         "text-anchor=\"middle\" transform=\"rotate(-90 14 " + number(area.top + area.height / 2) + ")\"");
    for (const AxisTick& tick : panel.hourTicks) {
        const double x = timeToX(panel, area, tick.value);
        out += "<line x1=\"" + number(x) + "\" y1=\"" + number(area.top) + "\" x2=\"" + number(x) + "\" y2=\"" +
               number(bottom + 4) + "\" class=\"grid\"/>\n";
        text(out, x, bottom + 18, tick.label, "text-anchor=\"middle\"");
    }
    // Altitude labels stand to the right of the plot, in the space plotRight keeps free, and
    // appear only when the site is known.
    if (chart.site.site) {
        for (int degrees = 0; degrees <= 90; degrees += 30) {
            const double y = altitudeToY(area, degrees);
            text(out, area.left + area.width + 6, y + 4, std::to_string(degrees) + "\xC2\xB0", "class=\"moonaxis\"");
        }
    }
    // Curves, means and header crosses are clipped to the plot. The group ends before the markers,
    // so a marker on the plot's edge is drawn whole instead of being cut in half.
    out += "<g clip-path=\"url(#c" + number(top) + ")\">\n";
    for (const auto& run : panel.moon) {
        out += "<polyline class=\"moon\" points=\"";
        for (const ChartPoint& point : run) {
            out += number(timeToX(panel, area, point.utc)) + ',' + number(altitudeToY(area, point.value)) + ' ';
        }
        out += "\"/>\n";
    }
    // Both curves share one way of drawing; the address tells which list is at hand and so which
    // style class it gets. The shifted curve comes second and lies on top.
    for (const auto* lines : {&panel.line, &panel.shiftedLine}) {
        const char* const kind = lines == &panel.line ? "line" : "shifted";
        for (const auto& segment : *lines) {
            if (segment.empty()) continue;
            out += "<polyline class=\"" + std::string(kind) + "\" points=\"";
            for (const ChartPoint& point : segment) {
                out += number(timeToX(panel, area, point.utc)) + ',' +
                       number(brightnessToY(panel.brightness, area, point.value)) + ' ';
            }
            out += "\"/>\n";
        }
    }
    std::vector<double> heights;
    for (const FolderMeanLine& mean : panel.means) {
        const double y = brightnessToY(panel.brightness, area, mean.mean);
        // One height per mean, without exception: `labels` below is read with the same index as
        // panel.means.
        heights.push_back(y);
        out += "<line class=\"mean s" + std::to_string(mean.folder) + "\" x1=\"" + number(timeToX(panel, area, mean.start)) +
               "\" y1=\"" + number(y) + "\" x2=\"" + number(timeToX(panel, area, mean.end)) + "\" y2=\"" + number(y) +
               "\" data-mean=\"" + formatFixed(mean.mean, 3) + "\"/>\n";
    }
    // Each mean's folder beside its line, spread apart as in the window.
    const std::vector<double> labels = spreadLabels(heights, 13, area.top, area.top + area.height);
    for (std::size_t i = 0; i < panel.means.size(); ++i) {
        const FolderMeanLine& mean = panel.means[i];
        // A mean whose folder index lies outside the chart's list has no name or colour to show.
        // It is passed over here and not earlier, so that the indices of `labels` still fit.
        if (mean.folder >= chart.folders.size()) continue;
        const std::string label = "\xC3\x98 " + chart.folders[mean.folder].name;
        // The label's place is found from the estimated text width, with a gap of 6 px to the
        // line.
        const double x = meanLabelLeft(timeToX(panel, area, mean.start), timeToX(panel, area, mean.end), textWidth(label), 6, area);
        out += "<text class=\"mean-label\" x=\"" + number(x) + "\" y=\"" + number(labels[i] + 4) + "\" fill=\"" +
               colourText(chart.folders[mean.folder].colour) + "\">" + escaped(label) + "</text>\n";
    }
    if (!panel.headerValues.empty()) {
        out += "<g class=\"hv\">\n";
        for (const ChartPoint& point : panel.headerValues) {
            out += "<path d=\"" +
                   crossPath(timeToX(panel, area, point.utc), brightnessToY(panel.brightness, area, point.value), 3) +
                   "\" data-time=\"" + isoUtc(point.utc) + "\" data-sqm=\"" + formatFixed(point.value, 2) + "\"/>\n";
        }
        out += "</g>\n";
    }
    out += "</g>\n";
    // Each marker carries its image, so a program can check the chart without drawing it.
    // Markers of one folder and status share a group that holds the colour and the status:
    // thousands of images must stay a file a browser opens at once.
    const auto markerData = [&](const ImageMarker& marker) {
        std::string data = " data-path=\"" + escaped(marker.path) + "\" data-time=\"" + isoUtc(marker.utc) + '"';
        // Asks for hasReading, not validReading: a red mark whose nearest reading is too far away
        // still tells that reading and its distance.
        if (marker.hasReading) {
            data += " data-sqm=\"" + formatFixed(marker.value, 2) + "\" data-gap=\"" + formatFixed(marker.gap, 1) + '"';
        }
        return data;
    };
    const auto groupsOf = [](const std::vector<ImageMarker>& markers, bool byFolder) {
        std::map<std::pair<std::size_t, ItemStatus>, std::vector<const ImageMarker*>> groups;
        // The groups point into the panel's own vectors, so these must not change while the groups
        // are in use. Within a group the markers keep their order by instant. Images without a
        // reading are put under folder 0, because they share one colour and differ by status
        // alone.
        for (const ImageMarker& marker : markers) groups[{byFolder ? marker.folder : 0, marker.status}].push_back(&marker);
        return groups;
    };
    // The map is ordered by folder and then status, so markers of a later folder lie over those of
    // an earlier one. The circles and diamonds inherit their fill from the group's class.
    for (const auto& [key, markers] : groupsOf(panel.markers, true)) {
        out += "<g class=\"markers f" + std::to_string(key.first) + "\" data-status=\"" + statusAttribute(key.second) +
               "\">\n";
        for (const ImageMarker* marker : markers) {
            // Whole pixels keep the many markers short in the file; the exact instant and the
            // reading to two decimals stand in the data attributes.
            const long x = std::lround(markerToX(panel, area, marker->utc));
            const long y = std::lround(brightnessToY(panel.brightness, area, marker->value));
            if (marker->fromHeader) {
                // Its value lies on no log's curve: a diamond, and the card it came from.
                out += "<path class=\"from-header\" d=\"" + diamondPath(static_cast<double>(x), static_cast<double>(y), 4) +
                       "\"" + markerData(*marker) + " data-keyword=\"" + escaped(marker->headerKeyword) + "\"/>\n";
                continue;
            }
            out += "<circle cx=\"" + std::to_string(x) + "\" cy=\"" + std::to_string(y) + "\" r=\"3\"" +
                   markerData(*marker) + "/>\n";
        }
        out += "</g>\n";
    }
    for (const auto& [key, markers] : groupsOf(panel.withoutReading, false)) {
        out += "<g class=\"markers without-reading n\" data-status=\"" + statusAttribute(key.second) + "\">\n";
        for (const ImageMarker* marker : markers) {
            // Four wide and centred on the instant, nine high and standing on the plot's lower
            // edge, whatever reading the image may have.
            out += "<rect x=\"" + number(markerToX(panel, area, marker->utc) - 2) + "\" y=\"" + number(bottom - 9) +
                   "\" width=\"4\" height=\"9\"" + markerData(*marker) + "/>\n";
        }
        out += "</g>\n";
    }
    // Drawn after everything else, so that neither curves nor markers cover the border.
    out += "<rect x=\"" + number(area.left) + "\" y=\"" + number(area.top) + "\" width=\"" + number(area.width) +
           "\" height=\"" + number(area.height) + "\" class=\"frame\"/>\n";
    out += "</g>\n";
}

}  // namespace

// Lays the chart out from top to bottom with `y` as the running position. The body is built first
// because the svg element must state the height, which is known only once the notes, the wrapped
// legend and the nights are placed. With no notes, one legend row and two nights, y goes from 26
// to 72, 94 and then 94 + 2 * 378 = 850.
std::string chartSvg(const Chart& chart) {
    std::string body;
    double y = 26;
    text(body, plotLeft, y, "Nachtverlauf", "class=\"heading\"");
    y += 22;
    text(body, plotLeft, y, chart.site.text);
    y += lineHeight;
    for (const auto* notes : {&chart.site.notes, &chart.notes}) {
        for (const std::string& note : *notes) {
            text(body, plotLeft, y, note, "class=\"note\"");
            y += lineHeight;
        }
    }
    y += 6;
    drawLegend(body, chart, y);
    y += 4;
    for (const NightPanel& panel : chart.nights) {
        drawPanel(body, chart, panel, y);
        y += panelHeight;
    }
    // Without nights the chart still becomes a complete document, with a line that says why it is
    // empty.
    if (chart.nights.empty()) {
        text(body, plotLeft, y + 20, "Keine Messwerte und keine Aufnahmen mit Zeitpunkt.");
        y += 40;
    }

    // The signature has to be the very first bytes: isChartFile looks for it there, and an XML
    // declaration may stand nowhere else. If its text changes, charts saved before are no longer
    // recognised and will not be replaced.
    std::string out(signature);
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" + number(y) +
           "\" viewBox=\"0 0 " + number(width) + ' ' + number(y) +
           "\" font-family=\"DejaVu Sans, Segoe UI, Arial, sans-serif\" font-size=\"12\">\n<style>\n"
           ".heading{font-size:18px;font-weight:bold}.title{font-size:14px;font-weight:bold}"
           ".note{fill:#8A5A00}.grid{stroke:#000;stroke-opacity:.12}.frame{fill:none;stroke:#556}"
           ".line{fill:none;stroke:#222;stroke-width:1.2}.shifted{fill:none;stroke:" +
           colourText(shiftedLineColour) + ";stroke-width:1.2;stroke-dasharray:6 4}.moon{fill:none;stroke:" +
           colourText(moonColour) +
           ";stroke-width:1;"
           "stroke-dasharray:4 3}.moonaxis{fill:#8A6C00}.marker{stroke:#FFF;stroke-width:.7}"
           ".mean{stroke-width:2.5}.from-header{stroke:#1F2933;stroke-width:.8}.hv{fill:none;stroke:" +
           colourText(headerValueColour) + ";stroke-width:1.3}.n{fill:" +
           colourText(withoutReadingColour) + "}";
    // One fill rule (f) and one stroke rule (s) per folder, numbered by the index in
    // chart.folders. drawPanel builds its class names from the same index, so both must use the
    // list in the same order.
    for (std::size_t i = 0; i < chart.folders.size(); ++i) {
        const std::string colour = colourText(chart.folders[i].colour);
        out += ".f" + std::to_string(i) + "{fill:" + colour + "}.s" + std::to_string(i) + "{stroke:" + colour + "}";
    }
    out += "\n</style>\n<rect width=\"100%\" height=\"100%\" fill=\"#FFF\"/>\n";
    out += body;
    out += "</svg>\n";
    return out;
}

// Compares just the leading bytes. A file shorter than the signature is no chart, and neither is
// one that cannot be opened or read: in doubt the answer is no, and the file is kept.
bool isChartFile(const fs::path& path) {
    try {
        os::File file = os::File::openRead(path);
        std::string start(signature.size(), '\0');
        return file.readFully(start.data(), start.size()) == start.size() && start == signature;
    } catch (const os::OsError&) {
        return false;
    }
}

// Returns the canonical path to write to, or throws Error with a message for the user. The name
// must end in .svg in any case (".SVG" passes); the target must be missing or an earlier chart.
fs::path checkChartPath(const fs::path& chosen) {
    if (chosen.empty()) throw Error("Bitte als SVG-Datei speichern.");
    const fs::path path = canonicalPath(chosen);
    if (asciiLower(toUtf8(path.extension())) != ".svg") throw Error("Bitte als SVG-Datei speichern.");
    const os::PathStatus status = os::linkStatus(path);
    // The order of the tests matters: the file is opened only when it exists and is a regular one.
    // A directory or other special entry is refused without being read.
    if (status.kind != os::PathStatus::Kind::missing &&
        (status.kind != os::PathStatus::Kind::regular || !isChartFile(path))) {
        throw Error("Die Datei gibt es schon und sie ist kein Nachtverlauf; sie wird nicht ersetzt: " + toUtf8(path));
    }
    return path;
}

// The path is checked before the chart is drawn, so an unsuitable name fails at once. Drawing
// happens outside the try block, so an error from chartSvg is passed on unchanged and not reported
// as a failure to save.
void writeChartSvg(const fs::path& chosen, const Chart& chart) {
    const fs::path path = checkChartPath(chosen);
    const std::string document = chartSvg(chart);
    // Checked again at the last moment: a file that took the name meanwhile is kept.
    try {
        // isChartFile goes along as the test for a file already at the path. Its refusal arrives
        // as WholeFileKept, caught ahead of the general handler so that it gives the same message
        // as checkChartPath.
        replaceWholeFile(path, document, isChartFile);
    } catch (const WholeFileKept&) {
        throw Error("Die Datei gibt es schon und sie ist kein Nachtverlauf; sie wird nicht ersetzt: " + toUtf8(path));
    } catch (const std::exception& error) {
        throw Error("Nachtverlauf kann nicht gespeichert werden: " + toUtf8(path) + ": " + error.what());
    }
}

}  // namespace sqm
