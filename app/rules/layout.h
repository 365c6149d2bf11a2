// Where every control of the main window goes. Positions are in layout units (one pixel at
// 96 DPI) and scaled when applied, so the window looks the same at every DPI setting.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

namespace sqm::ui {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

// Layout units to pixels: multiplied by the scale and rounded half away from zero.
int scaled(double units, double scale);
Rect scaled(const Rect& units, double scale);

// Pixels to layout units, rounded (used for the client size).
int unscaled(int pixels, double scale);

// Controls without an id are placed through these slots; section labels use
// sectionLabelSlot(i), i being the label's creation index.
enum LayoutSlot : int {
    slotTitle = -1,
    slotSubtitle = -2,
    slotCsvCaption = -3,
    slotFolderCaption = -4,
    slotInfoLine = -5,
    slotDetailsCaption = -6,
    slotStatusLine = -7,
};
constexpr int sectionLabelSlot(int index) { return -100 - index; }

// The section label that follows the right column instead of its recorded place.
inline constexpr int fitsTimeBaseLabelIndex = 1;

struct Placement {
    int slot = 0;  // a control id or a LayoutSlot
    Rect units;
};

// What the layout needs to know of the texts in the fonts the system really draws them with,
// in layout units: the font that stands in for a missing "Segoe UI" may be wider or taller. A
// zero means "fits wherever the standard layout puts it".
struct TextMeasures {
    int previewListMinimum = 0;  // preview list height that shows eight rows (header, scroll bar, frame)
    int detailsSixLines = 0;     // details pane height that shows six lines
    int title = 0;               // "Velmora" in the title font
    int subtitleDrop = 0;        // from the title's top to the subtitle's top, so their baselines meet
    int subtitle = 0;
    int captions = 0;            // the wider list caption, with a three-digit count, in the caption font
    std::array<int, 5> sectionLabels{};  // the texts of the five section labels, in creation order
    int csvTimeBase = 0;         // combo boxes: the widest choice and the drop-down button
    int fitsTimeBase = 0;
    int referenceInstant = 0;
    int includeSubfolders = 0;   // check boxes: the text and the box
    int renameFolders = 0;
    int writeHeader = 0;
    int headerValues = 0;
    // The bottom row's buttons, left to right as commandButtons lists them: each text with the
    // button's frame and margins.
    std::array<int, 7> commandButtons{};
};

// How far the layout had to move things together to give the preview list its eight rows. Each
// step keeps the ones before it.
enum class Compaction : int {
    none = 0,          // the standard layout; only the input lists give up to 60 units
    oneHeaderLine,     // the subtitle beside the title, tighter spacing, the input lists at their lowest
    labelsBeside,      // the option labels left of their fields, "Unterordner einbeziehen" beside the other boxes
    buttonsBeside,     // the list buttons on the caption rows
    infoBeside,        // the info line beside the last check box
};

struct MainLayout {
    Compaction compaction = Compaction::none;
    int compression = 0;           // e: units the input lists give up in a low window
    int columnWidth = 0;           // C: width of each input column
    int previewListHeight = 0;     // units
    int detailsHeight = 0;         // units: 55, or up to six lines where the list has room beyond its eight rows
    int inputNameColumnPx = 0;     // first column of both input lists, pixels
    int inputLocationColumnPx = 0; // second column, pixels
    std::vector<Placement> placements;  // in the order they are applied
};

// The layout for a client area of the given pixel size. `sectionLabels` are the rectangles
// recorded when the labels were created. The standard layout holds while it leaves the preview
// list `text.previewListMinimum` units; below that the least compaction that does, as far as the
// width lets the texts fit, and the list takes the rest. "Messwerte aus FITS-Header" takes no
// row of its own: it stands on the row of "SQM auch in den FITS-Header schreiben", under the
// clock correction's field while that leaves the other box its text; once the labels stand
// beside their fields it follows "Unterordner einbeziehen" where that row has room.
MainLayout computeMainLayout(int clientWidthPx, int clientHeightPx, double scale,
                             const std::vector<Rect>& sectionLabels, const TextMeasures& text = {});

// The five section labels with their recorded rectangles, in creation order.
struct SectionLabel {
    const char* text;  // UTF-8
    Rect units;
};
const std::vector<SectionLabel>& sectionLabels();

// The main window's initial rectangle: 1240 x 900 units, at most the work area, centred in it.
Rect initialWindowRect(const Rect& workArea, int widthUnits, int heightUnits, double scale);

// A window that shows one long text (the help, the licence notes), in pixels: the text field
// keeps a margin of 12 units on every side of the client area and at least 1 x 1 pixel however
// small the window. With a button ("OK"), the button stands in the bottom right corner, 88 x 32
// units inside the same margin, and the text ends 12 units above it; without one, `button` is
// empty.
struct TextWindowLayout {
    Rect text;
    Rect button;
};
TextWindowLayout textWindowLayout(int clientWidth, int clientHeight, double scale, bool withButton);

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// The bottom row: five buttons from the left edge, "Lizenzen" and "Hilfe" at the right one, 12
// units apart and each at its standard width while the row has room for that. In a narrower
// client (1366 pixels at 125 %) the buttons give up what the row lacks in proportion to what
// each has beyond its measured text, so no button cuts its text and the gaps stay.
inline constexpr int commandButtonGap = 12;
inline constexpr int commandButtonsOnTheLeft = 5;
struct CommandButton {
    int id;
    int standardWidth;  // units
};
extern const std::array<CommandButton, 7> commandButtons;

// The chart button stands beside "Vorschau als CSV …" with the bottom row's gap of 12 units.
inline constexpr int nightChartButtonX = 564 + 178 + commandButtonGap;
inline constexpr int nightChartButtonWidth = 120;
// The frame of a sizable window takes about 16 units of its width from the client area.
inline constexpr int windowFrameUnits = 16;

// The info line's row, shared after a preview with the hint of the cheap clock check: the info
// line keeps the width of its text (at most half the row), the hint takes the rest of the row
// right of it. Without a hint the info line keeps the whole row and the hint has no room.
inline constexpr int clockHintGap = 24;
struct InfoRow {
    Rect info;
    Rect hint;
};
InfoRow infoRowWithHint(const Rect& row, int infoTextUnits, bool hintShown);

// Minimum tracking size of the main window in pixels: 1040 x 800 units, wide enough that the
// chart button keeps its gap to "Lizenzen" (which stands 230 units from the client's right
// edge), but never larger than the work area of the window's monitor.
inline constexpr int minimumWidthUnits =
    std::max(1040, nightChartButtonX + nightChartButtonWidth + 12 + 230 + windowFrameUnits);
inline constexpr int minimumHeightUnits = 800;
Size minimumTrackSize(double scale, const Size& workArea);

// Width in pixels of the preview list's "Status" column: 100 units, or more when the longest
// status text (in pixels, in the list's font) and the cell's margins need it.
int statusColumnWidth(double scale, int longestStatusPx);

// Whether a list cell whose visible part is `visibleCellPx` wide cuts a text `textPx` wide; the
// cell keeps about 6 units free on each side of its text.
bool cellTextIsCut(int textPx, int visibleCellPx, double scale);

// CreateFontW heights of the normal and the title font.
int normalFontHeight(double scale);
int titleFontHeight(double scale);

}  // namespace sqm::ui
