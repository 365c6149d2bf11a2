// Where every control of the main window goes. Positions are in layout units (one pixel at
// 96 DPI) and scaled when applied, so the window looks the same at every DPI setting.
#pragma once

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

struct MainLayout {
    int compression = 0;           // e: units the input lists give up in a low window
    int columnWidth = 0;           // C: width of each input column
    int inputNameColumnPx = 0;     // first column of both input lists, pixels
    int inputLocationColumnPx = 0; // second column, pixels
    std::vector<Placement> placements;  // in the order they are applied
};

// The layout for a client area of the given pixel size. `sectionLabels` are the rectangles
// recorded when the labels were created.
MainLayout computeMainLayout(int clientWidthPx, int clientHeightPx, double scale,
                             const std::vector<Rect>& sectionLabels);

// The five section labels with their recorded rectangles, in creation order.
struct SectionLabel {
    const char* text;  // UTF-8
    Rect units;
};
const std::vector<SectionLabel>& sectionLabels();

// The main window's initial rectangle: 1240 x 900 units, at most the work area, centred in it.
Rect initialWindowRect(const Rect& workArea, int widthUnits, int heightUnits, double scale);

// The licence window's text field: a margin of 12 units on every side of the client area, at
// least 1 x 1 pixel however small the window.
Rect licenceEditRect(int clientWidth, int clientHeight, double scale);

// Minimum tracking size of the main window, in pixels.
inline constexpr int minimumWidthUnits = 1040;
inline constexpr int minimumHeightUnits = 800;

// CreateFontW heights of the normal and the title font.
int normalFontHeight(double scale);
int titleFontHeight(double scale);

}  // namespace sqm::ui
