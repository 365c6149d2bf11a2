// The night chart: the meter's curve from dusk to dawn with every exposure on it, twilight and
// the moon when the observing site is known. One model, computed by pure functions over a
// preview's Plan, from which the window and the SVG writer both draw.
//
// Instants are UTC seconds since 1970 like everywhere else; what is shown (hour labels, the
// split into nights) follows the time base of the preview list: the plan's csvTimeBase, with
// Local meaning the Central European rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/angle.h"
#include "chart/folder_colours.h"
#include "plan/plan_records.h"
#include "plan/site_choice.h"
#include "sky/observer_site.h"
#include "sky/sun_moon.h"
#include "time/time_base.h"

namespace sqm {

// ---- Axes ---------------------------------------------------------------------------------

struct AxisTick {
    double value = 0;   // time axis: UTC instant; brightness axis: mag/arcsec²; moon: degrees
    std::string label;  // "22:00" in the list's time base; "20.5"; "45°"
};

// The brightness axis: darker (larger values) upwards. bottom < top, both multiples of 0.5.
struct BrightnessAxis {
    double bottom = 16;  // brightest value shown (lower edge)
    double top = 22;     // darkest value shown (upper edge)
    std::vector<AxisTick> ticks;  // ascending
};

// The axis for the values: their range padded by a little and rounded outwards to 0.5; at
// least 1 mag/arcsec² tall. An empty range gives the default 16..22.
BrightnessAxis brightnessAxis(double lowest, double highest);

// Whole hours from start to end in the time base, labelled "HH:00" in it; an hour the time
// base cannot show has no tick. Never throws.
std::vector<AxisTick> hourTicks(double start, double end, TimeBase base);

// ---- Nights ---------------------------------------------------------------------------------

struct NightSpan {
    double start = 0;  // UTC of local noon
    double end = 0;    // UTC of the next local noon (23 or 25 hours later across a clock change)
};

// The night (local noon to noon in the time base) that holds the instant. Throws sqm::Error
// with the time rule's message when the time base cannot show the whole night (the Central
// European rule before 1996, a night that begins before 1970).
NightSpan nightOf(double utc, TimeBase base);

// ---- The line of readings -------------------------------------------------------------------

struct ChartPoint {
    double utc = 0;
    double value = 0;  // mag/arcsec² (readings) or degrees (moon)
};

// Breaks the readings between start and end into runs without a gap wider than maxGapSeconds.
std::vector<std::vector<ChartPoint>> readingSegments(const std::vector<Measurement>& readings, double start,
                                                     double end, double maxGapSeconds);

// One segment reduced to the pixel columns of a width over [start, end): per column its
// first, lowest, highest and last point in time order (each once), so the drawn line keeps
// every extreme. A segment with no more points than about two per column stays as it is.
std::vector<ChartPoint> reduceToColumns(const std::vector<ChartPoint>& segment, double start, double end,
                                        int columns);

// ---- Images and folders ---------------------------------------------------------------------

// An image with a reference instant. With a valid reading it sits on the curve at its value;
// without one ("Uebersprungen" or "Fehler") it is a red mark on the time axis. A reading that
// is the image's own header value has a shape of its own: it lies on no log's curve.
struct ImageMarker {
    double utc = 0;             // the image's reference instant
    double value = 0;           // the matched reading; meaningful when validReading
    bool validReading = false;  // a reading within the maximum gap was matched
    std::size_t folder = 0;     // index into Chart::folders
    std::size_t item = 0;       // index into plan.items (the row in the preview list)
    std::string name;           // the image's file name, UTF-8
    std::string path;           // the image's full path, UTF-8
    double gap = 0;             // seconds to the matched reading; meaningful when hasReading
    bool hasReading = false;    // a nearest reading was found (also when it is too far)
    ItemStatus status = ItemStatus::Skipped;
    bool fromHeader = false;    // value is the sky value the capture program wrote into the header
    // The capture program's value (headerKeyword) where it is not the reading itself: the
    // check beside the log's reading, or all there is for an image without one.
    std::optional<double> headerValue;
    std::string headerKeyword;  // MPSAS or AOCSKYQU; empty without a header value
    bool xisf = false;          // an XISF image, whose header the texts name as such
};

// One folder that holds images with a reference instant (typically one per filter): the
// legend's entry. Its count and mean are the preview list's for the folder: the folder's row
// where the plan has one that counts just these images, else reckoned the same way.
struct ChartFolder {
    std::string name;      // last element of the folder, UTF-8
    std::string path;      // full path, UTF-8
    std::uint64_t count = 0;  // the folder's images, also those without an instant
    std::uint64_t valid = 0;  // of those, images with a valid reading
    double mean = 0;          // mean of the valid readings; 0 when valid is 0
    std::uint32_t colour = 0; // 0xRRGGBB, the same in the window and the SVG: folderColours
};

// The mean of a folder as a short line over the time span of its images in one night.
struct FolderMeanLine {
    std::size_t folder = 0;
    double start = 0;
    double end = 0;
    double mean = 0;
};

// ---- The chart ------------------------------------------------------------------------------

struct NightPanel {
    NightSpan span;   // local noon to noon: which readings and images belong to the night
    NightSpan shown;  // the part the time axis shows, whole hours inside span: dusk to dawn
                      // with a site, else the images (or readings) with an hour around them
    std::string title;  // "Nacht 2024-03-01 / 2024-03-02" in the time base
    std::vector<AxisTick> hourTicks;
    BrightnessAxis brightness;
    std::vector<std::vector<ChartPoint>> line;  // reduced to the chart's columns
    std::vector<ImageMarker> markers;            // with a valid reading, ascending by instant
    std::vector<ImageMarker> withoutReading;     // red marks, ascending by instant
    std::vector<FolderMeanLine> means;
    std::vector<SkyInterval> sky;                // empty without a site
    std::vector<std::vector<ChartPoint>> moon;   // altitude in degrees over shown, the runs
                                                 // above the horizon; empty without a site
    std::optional<double> moonIllumination;      // at the middle of the night; with a site only
    // The log's curve as a clock check's suggestion would put it (shiftedReadingLine), drawn
    // dashed over the night's own; empty unless a caller that shows a suggestion fills it.
    std::vector<std::vector<ChartPoint>> shiftedLine;
    // The capture program's values beside the log's curve, at each image's reference instant:
    // the images whose header holds a value that is not their reading. A log whose clock or
    // match is off shows as a shift between these and the curve. Ascending by instant.
    std::vector<ChartPoint> headerValues;
};

struct ChartOptions {
    std::optional<ObserverSite> userSite;  // the user's own setting wins over every other source
    int columns = 1200;                     // pixel width the reading line is reduced to
};

struct Chart {
    TimeBase timeBase = TimeBase::Local;
    double maxGapSeconds = 1000;
    std::vector<ChartFolder> folders;  // in the order their first images were taken
    std::vector<NightPanel> nights;    // ascending; the nights that hold images, or every night
                                       // with readings when no image has an instant it can show
    SiteChoice site;
    // Images and readings whose night the time base cannot show (a camera clock reset to
    // 1970), each with why; the chart goes on without them.
    std::vector<std::string> notes;
};

Chart buildChart(const Plan& plan, const ChartOptions& options);

// The log's curve of one night as a clock correction `shiftSeconds` later than the one in use
// would put it: the readings that the shift brings into the night's shown span, moved by it,
// in runs and reduced to the columns like the panel's own line. `readings` ascending by instant.
std::vector<std::vector<ChartPoint>> shiftedReadingLine(const std::vector<Measurement>& readings,
                                                        const NightPanel& panel, double maxGapSeconds,
                                                        double shiftSeconds, int columns);

// The panel that shows plan item `item`, or absent when that item has no marker.
std::optional<std::size_t> nightOfItem(const Chart& chart, std::size_t item);

// The moon's altitude curve and its axis.
inline constexpr std::uint32_t moonColour = 0xB08A00;
// The log's curve moved by a clock check's suggestion: dashed, in a colour that neither a
// folder, the red marks nor the moon has.
inline constexpr std::uint32_t shiftedLineColour = 0xD81B60;
// The capture program's values beside the log's curve: small crosses in a colour of their own.
inline constexpr std::uint32_t headerValueColour = 0x6A3D9A;
// The outline of an image whose reading is its header value, a diamond in its folder's colour.
inline constexpr std::uint32_t markerOutlineColour = 0x1F2933;

// ---- The legend -----------------------------------------------------------------------------

// One line of the legend, in the order drawn. The window and the SVG both draw these and
// nothing else.
struct LegendEntry {
    // Folder: a dot in the folder's colour. WithoutReading: the red mark. FromHeader: a
    // diamond, the images whose reading is their header value. HeaderBeside: a cross, the
    // header values beside the log's curve. Moon: the dashed altitude curve. Sky: a filled box
    // in the colour of a twilight band or the night.
    enum class Kind { Folder, WithoutReading, FromHeader, HeaderBeside, Moon, Sky };
    Kind kind = Kind::Folder;
    std::uint32_t colour = 0;  // 0xRRGGBB
    std::string text;          // UTF-8
};

// The legend of one night, in this order:
// - each folder with images in the night, in the chart's order, with how many of its images
//   have a valid reading and their mean, the numbers of the preview list's folder row
//   ("Red · 3 von 4 mit Messwert · Ø 20.85"). A name that two folders of the chart share is
//   given with the folder above it ("M31/Red");
// - the red mark when the night has images without a reading, with their count;
// - the diamond when images took their header value as reading ("Messwert aus FITS-Header"),
//   and the cross when header values stand beside the log's curve, each with its count;
// - with a site, the twilight bands and the night that the night's sky shows, from the
//   brightest ("Bürgerliche Dämmerung", "Nautische Dämmerung", "Astronomische Dämmerung",
//   "Nacht"), then the moon with its illuminated fraction.
std::vector<LegendEntry> legendEntries(const Chart& chart, const NightPanel& panel);

// The legend of the whole chart, for a drawing of every night at once: the same for all nights
// together, the red mark with the count of all nights, the moon without a fraction (each night
// names its own in its title).
std::vector<LegendEntry> legendEntries(const Chart& chart);

// ---- From the model to a drawing area ------------------------------------------------------

struct PlotArea {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

double timeToX(const NightPanel& panel, const PlotArea& area, double utc);  // over panel.shown
// Where an image's marker stands: as timeToX, but an image beyond the axis (shownPart leaves an
// outlier out) stands at the axis's edge.
double markerToX(const NightPanel& panel, const PlotArea& area, double utc);
double brightnessToY(const BrightnessAxis& axis, const PlotArea& area, double value);  // darker up

// The heights at which the folder means' labels stand, beside their lines: each as near its
// line's height as it can be while no two labels of `height` overlap and all stay between top
// and bottom, so that six filters with nearly the same mean stay apart. In the order given.
std::vector<double> spreadLabels(const std::vector<double>& centres, double height, double top, double bottom);
// Where a folder mean's label of `width` starts: `gap` beyond the right end of its line from
// lineStart to lineEnd; before its left end where the plot's right edge would cut it there;
// against the right edge where neither side has room.
double meanLabelLeft(double lineStart, double lineEnd, double width, double gap, const PlotArea& area);
double altitudeToY(const PlotArea& area, double degrees);  // 0° at the bottom, 90° at the top

// The plan item of the marker nearest to (x, y) within radius pixels, markers on the curve
// and red marks (drawn on the lower edge) alike; absent when there is none.
std::optional<std::size_t> markerAt(const NightPanel& panel, const PlotArea& area, double x, double y,
                                    double radius);

// One line for a marker's tip: name, time in the time base, value and gap.
std::string markerText(const ImageMarker& marker, TimeBase base);

}  // namespace sqm
