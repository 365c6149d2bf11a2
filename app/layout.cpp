/*
 * Computes where the main window's controls go, and a few sizes for other windows, lists and
 * fonts, without touching a window. The main layout is worked out in units, which are pixels at
 * scale 1: computeMainLayout converts the client size, has arrange place everything, and repeats
 * this with tighter stages while the preview list is too low. Before each tighter stage fitsAcross
 * checks that the measured texts have room, using the same row arithmetic as arrange. Within a
 * stage, positions flow down from the top, the lower block hangs from the bottom edge, and the
 * preview list gets what lies between.
 */
#include "app/layout.h"

#include <algorithm>
#include <cmath>

#include "app/ids.h"

namespace sqm::ui {

// Rounds to the nearest pixel, halves away from zero: 25 units at scale 1.5 are 37.5 and become
// 38.
int scaled(double units, double scale) {
    return static_cast<int>(std::lround(units * scale));
}

// Position and size are rounded separately, so a right edge can differ by a pixel from the scaled
// sum: x 1 and width 1 at scale 1.5 end at 2 + 2 = 4, while 2 units scale to 3.
Rect scaled(const Rect& units, double scale) {
    return {scaled(units.x, scale), scaled(units.y, scale), scaled(units.width, scale),
            scaled(units.height, scale)};
}

// The scale must not be zero. Rounding makes the way back inexact: 1 pixel at scale 1.5 is 1 unit,
// which scales to 2 pixels.
int unscaled(int pixels, double scale) {
    return static_cast<int>(std::lround(pixels / scale));
}

// The order is part of the contract, since the layout picks labels by index: 0 to 2 stand at the
// left of a field in the narrow stages and share one width, 3 and 4 belong to the number fields.
// The rows 263 and 321 are those of the uncompressed standard layout.
const std::vector<SectionLabel>& sectionLabels() {
    static const std::vector<SectionLabel> labels = {
        {"Zeitbasis der CSV", {22, 263, 410, 20}},
        {"Zeitbasis im FITS-Header", {564, 263, 420, 20}},
        {"Zeitpunkt der Zuordnung", {22, 321, 340, 20}},
        {"Max. Zeitabstand (Sekunden)", {389, 321, 196, 20}},
        {"CSV-Uhrkorrektur (Minuten)", {594, 321, 191, 20}},
    };
    return labels;
}

namespace {

// Gaps between neighbours on one row, and the room the info line needs beside the check boxes
// (its longest texts take about 500 units in Segoe UI).
constexpr int fieldGap = 8;
constexpr int groupGap = 24;
constexpr int infoLineRoom = 600;
// The list buttons keep their standard sizes and spacing wherever they go.
constexpr int addButtonWidth = 168;
// The offsets follow from the button widths with gaps of 8: 168 + 8 = 176, then 176 + 102 + 8 =
// 286, and the last button of 70 ends at 356. A changed width has to be carried through all of
// them.
constexpr int removeButtonOffset = 176;
constexpr int clearButtonOffset = 286;
constexpr int listButtonsWidth = 356;

struct Geometry {
    int W = 0;  // client width, units
    int H = 0;  // client height, units
    int C = 0;  // width of each input column
    int R = 0;  // left edge of the right column
};

// Where the second option row puts its fields when their labels stand beside them.
struct OptionRow {
    int labelColumn = 0;  // the common width of the labels of the first column
    int referenceInstantWidth = 0;
    int maxGapLabelX = 0;
    int clockLabelX = 0;
    int right = 0;  // where the row ends
};

int atLeast(int measured, int standard) {
    return std::max(measured, standard);
}

// Adds up the row from left to right. With a label column of 160 and number labels of 170 and 180,
// the fields start at 190 and the number part takes 598; at W = 1106 that leaves 296 for the
// reference-instant box, and the row ends at 1084, exactly W - 22. If the longest choice needs
// more, the row grows past that edge and fitsAcross turns the stage down.
OptionRow optionRowBeside(const Geometry& g, const TextMeasures& text) {
    OptionRow row;
    row.labelColumn = std::max({text.sectionLabels[0], text.sectionLabels[1], text.sectionLabels[2]});
    const int fields = 22 + row.labelColumn + fieldGap;
    const int numbers = groupGap + text.sectionLabels[3] + fieldGap + 96 + groupGap + text.sectionLabels[4] +
                        fieldGap + 88;
    // The reference-instant box keeps its standard 340 units while they fit, but never less than
    // its longest choice needs.
    row.referenceInstantWidth = std::max(text.referenceInstant, std::min(340, g.W - 22 - fields - numbers));
    row.maxGapLabelX = fields + row.referenceInstantWidth + groupGap;
    row.clockLabelX = row.maxGapLabelX + text.sectionLabels[3] + fieldGap + 96 + groupGap;
    row.right = row.clockLabelX + text.sectionLabels[4] + fieldGap + 88;
    return row;
}

// Whether the texts still fit across the window at this compaction.
bool fitsAcross(Compaction compaction, const Geometry& g, const TextMeasures& text) {
    // Each case tests just what its own stage changes; the earlier stages have passed by then
    // because computeMainLayout tries them in order.
    switch (compaction) {
        case Compaction::none: return true;
        case Compaction::oneHeaderLine: return 22 + text.title + 16 + text.subtitle <= g.W - 22;
        case Compaction::labelsBeside: {
            const OptionRow row = optionRowBeside(g, text);
            const int comboRoom = g.C - row.labelColumn - fieldGap;
            // Both time base boxes have the same room, as the columns and the label width are
            // equal. The last condition is for the check box row, where the subfolder box joins
            // the rename boxes.
            return comboRoom >= text.csvTimeBase && comboRoom >= text.fitsTimeBase && row.right <= g.W - 22 &&
                   373 + text.renameFolders + 16 + text.includeSubfolders <= g.W - 22;
        }
        case Compaction::buttonsBeside: return text.captions + 16 + listButtonsWidth <= g.C;
        // At W = 1106 this holds for a header check box of up to 438 units.
        case Compaction::infoBeside: return g.W - 22 - (22 + text.writeHeader + groupGap) >= infoLineRoom;
    }
    return false;
}

MainLayout arrange(Compaction compaction, const Geometry& g, double scale, const std::vector<Rect>& labels,
                   const TextMeasures& text) {
    // The stages add up: a later one keeps the savings of those before it. These comparisons need
    // the Compaction values to be declared in the order of the stages.
    const bool compact = compaction >= Compaction::oneHeaderLine;
    const bool labelsBeside = compaction >= Compaction::labelsBeside;
    const bool buttonsBeside = compaction >= Compaction::buttonsBeside;
    const bool infoBeside = compaction >= Compaction::infoBeside;
    const int W = g.W;
    const int H = g.H;
    const int C = g.C;
    const int R = g.R;

    MainLayout layout;
    layout.compaction = compaction;
    layout.columnWidth = C;
    // The two columns leave 24 units of the list free: a list of 520 gives 234 and 262.
    const int nameColumn = C * 45 / 100;
    layout.inputNameColumnPx = scaled(nameColumn, scale);
    layout.inputLocationColumnPx = scaled(C - nameColumn - 24, scale);
    // A window lower than 730 units takes up to 60 units from the input lists, and so does one
    // whose preview list would show fewer than eight rows.
    const int standardList = H - 647;
    // The 647 is what the uncompressed standard layout uses above and below the preview list: it
    // starts at 482 and ends at H - 165. Each unit of e lifts the list's top by one. For H = 700
    // and a minimum of 100 the shortages are 30 and 47, so e is 47 and the list gets 53 + 47 =
    // 100.
    const int e = compact ? 60 : std::min(60, std::max({0, 730 - H, text.previewListMinimum - standardList}));
    layout.compression = e;
    auto& out = layout.placements;

    // The two number labels are as wide as their texts, so their units stay on the line; what
    // follows them on their rows moves right when they need more than the standard room.
    const int maxGapLabelWidth = atLeast(text.sectionLabels[3], labels.size() > 3 ? labels[3].width : 0);
    // The standard width of 196 gives 389 + 196 + 9 = 594; a label of 220 moves the clock field to
    // 618 and, through the next lines, the subfolder box from 748 to 772.
    const int clockX = std::max(594, 389 + maxGapLabelWidth + 9);
    const int clockLabelWidth = atLeast(text.sectionLabels[4], labels.size() > 4 ? labels[4].width : 0);
    const int subfoldersX = std::max(748, clockX + 88 + 66);

    // ---- Title, list captions and input lists ----
    int y = 0;
    if (!compact) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const Rect& r = labels[i];
            const int width = i == 3 ? maxGapLabelWidth : i == 4 ? clockLabelWidth : r.width;
            const int x = i == 4 ? clockX : r.x;
            // The table's rows must agree with the flow below: 75 + 23 + 116 + 7 + 28 + 14 = 263
            // is the label row there, and both move up by e.
            out.push_back({sectionLabelSlot(static_cast<int>(i)), {x, r.y - e, width, 20}});
        }
        out.push_back({slotTitle, {22, 13, W - 44, 31}});
        out.push_back({slotSubtitle, {22, 47, W - 44, 22}});
        y = 75;
    } else {
        out.push_back({slotTitle, {22, 8, text.title, 31}});
        const int subtitleX = 22 + text.title + 16;
        out.push_back({slotSubtitle, {subtitleX, 8 + text.subtitleDrop, W - 22 - subtitleX, 22}});
        y = 43;
    }
    // Between 116 units and, at full compression, 56.
    const int listHeight = 116 - e;
    struct InputSide {
        int x, caption, list, add, remove, clear;
    };
    // Both columns go through the same loops, so their captions, lists and buttons stay on common
    // rows.
    const InputSide sides[] = {{22, slotCsvCaption, idCsvList, idAddCsv, idRemoveCsv, idClearCsv},
                               {R, slotFolderCaption, idFolderList, idAddFolder, idRemoveFolders, idClearFolders}};
    if (!buttonsBeside) {
        for (const InputSide& side : sides) out.push_back({side.caption, {side.x, y, C, 20}});
        const int listY = y + 23;
        const int buttonY = listY + listHeight + (compact ? 4 : 7);
        for (const InputSide& side : sides) {
            out.push_back({side.list, {side.x, listY, C, listHeight}});
            out.push_back({side.add, {side.x, buttonY, addButtonWidth, 28}});
            out.push_back({side.remove, {side.x + removeButtonOffset, buttonY, 102, 28}});
            out.push_back({side.clear, {side.x + clearButtonOffset, buttonY, 70, 28}});
        }
        y = buttonY + 28 + (compact ? 8 : 14);
    } else {
        // The buttons stand at the right end of their caption's row, above the list they act on.
        const int listY = y + 28 + 4;
        for (const InputSide& side : sides) {
            // The caption ends 16 units before the buttons. In a column of 520 it gets 520 - 356 -
            // 16 = 148, the same sum that fitsAcross tests. Sharing the row brings the options up
            // by 23 units.
            const int buttonsX = side.x + C - listButtonsWidth;
            out.push_back({side.caption, {side.x, y + 4, buttonsX - 16 - side.x, 20}});
            out.push_back({side.list, {side.x, listY, C, listHeight}});
            out.push_back({side.add, {buttonsX, y, addButtonWidth, 28}});
            out.push_back({side.remove, {buttonsX + removeButtonOffset, y, 102, 28}});
            out.push_back({side.clear, {buttonsX + clearButtonOffset, y, 70, 28}});
        }
        y = listY + listHeight + 8;
    }

    // ---- Options ----
    // Combo box heights are their dropped-down heights.
    int checksY = 0;
    if (!labelsBeside) {
        const int labelRow = y;
        const int fieldRow = labelRow + 23;
        const int numberLabelRow = labelRow + (compact ? 56 : 58);
        const int numberRow = numberLabelRow + 23;
        // In the standard stage the loop over the label table has placed these already; here their
        // rows come from the flow instead.
        if (compact) {
            out.push_back({sectionLabelSlot(0), {22, labelRow, labels.size() > 0 ? labels[0].width : C, 20}});
            out.push_back({sectionLabelSlot(2), {22, numberLabelRow, labels.size() > 2 ? labels[2].width : 340, 20}});
            out.push_back({sectionLabelSlot(3), {389, numberLabelRow, maxGapLabelWidth, 20}});
            out.push_back({sectionLabelSlot(4), {clockX, numberLabelRow, clockLabelWidth, 20}});
        }
        // The table's fixed x of 564 matches the right column at W = 1106; this entry keeps the
        // label above its box at other widths.
        if (labels.size() > fitsTimeBaseLabelIndex) {
            out.push_back({sectionLabelSlot(fitsTimeBaseLabelIndex), {R, labelRow, C, 20}});
        }
        out.push_back({idCsvTimeBase, {22, fieldRow, C, 220}});
        out.push_back({idFitsTimeBase, {R, fieldRow, C, 220}});
        out.push_back({idReferenceInstant, {22, numberRow, 340, 180}});
        out.push_back({idMaxGap, {389, numberRow, 96, 28}});
        out.push_back({idClockCorrection, {clockX, numberRow, 88, 28}});
        out.push_back({idIncludeSubfolders, {subfoldersX, numberRow, W - 22 - subfoldersX, 28}});
        checksY = numberRow + 28 + (compact ? 6 : 9);
        out.push_back({idRenameFiles, {22, checksY, 335, 28}});
        out.push_back({idRenameFolders, {373, checksY, W - 395, 28}});
    } else {
        const OptionRow row = optionRowBeside(g, text);
        const int fieldX = 22 + row.labelColumn + fieldGap;
        const int rightFieldX = R + row.labelColumn + fieldGap;
        // One row of 28 and a gap of 6. The check boxes then start 68 units below y, against 113
        // in the compact stage with labels above the fields.
        const int numberRow = y + 34;
        // Labels are 20 high and fields 28, so 4 units down centres the label on its field.
        out.push_back({sectionLabelSlot(0), {22, y + 4, row.labelColumn, 20}});
        out.push_back({idCsvTimeBase, {fieldX, y, C - row.labelColumn - fieldGap, 220}});
        out.push_back({sectionLabelSlot(1), {R, y + 4, row.labelColumn, 20}});
        out.push_back({idFitsTimeBase, {rightFieldX, y, C - row.labelColumn - fieldGap, 220}});
        out.push_back({sectionLabelSlot(2), {22, numberRow + 4, row.labelColumn, 20}});
        out.push_back({idReferenceInstant, {fieldX, numberRow, row.referenceInstantWidth, 180}});
        out.push_back({sectionLabelSlot(3), {row.maxGapLabelX, numberRow + 4, text.sectionLabels[3], 20}});
        out.push_back({idMaxGap, {row.maxGapLabelX + text.sectionLabels[3] + fieldGap, numberRow, 96, 28}});
        out.push_back({sectionLabelSlot(4), {row.clockLabelX, numberRow + 4, text.sectionLabels[4], 20}});
        out.push_back({idClockCorrection, {row.clockLabelX + text.sectionLabels[4] + fieldGap, numberRow, 88, 28}});
        checksY = numberRow + 28 + 6;
        // Must stay the same sum as in fitsAcross, or the box could start where its text no longer
        // fits.
        const int subfoldersBesideX = 373 + text.renameFolders + 16;
        out.push_back({idRenameFiles, {22, checksY, 335, 28}});
        out.push_back({idRenameFolders, {373, checksY, text.renameFolders, 28}});
        out.push_back({idIncludeSubfolders, {subfoldersBesideX, checksY, W - 22 - subfoldersBesideX, 28}});
    }
    const int lastCheckY = checksY + (compact ? 32 : 34);
    int listY = 0;
    if (!infoBeside) {
        out.push_back({idWriteHeader, {22, lastCheckY, W - 44, 28}});
        const int infoY = lastCheckY + 28 + (compact ? 6 : 11);
        out.push_back({slotInfoLine, {22, infoY, W - 44, 20}});
        listY = infoY + 20 + (compact ? 5 : 8);
    } else {
        // Sharing the row with the info line saves 26 units: 33 instead of 59 down to the preview
        // list.
        const int infoX = 22 + text.writeHeader + groupGap;
        out.push_back({idWriteHeader, {22, lastCheckY, text.writeHeader, 28}});
        out.push_back({slotInfoLine, {infoX, lastCheckY + 4, W - 22 - infoX, 20}});
        listY = lastCheckY + 28 + 5;
    }

    // ---- Preview list, details, commands, status ----
    const int statusY = compact ? H - 25 : H - 26;
    // These rows count from the bottom edge, so extra window height goes to the preview list
    // alone. The compact values end the list at H - 150 instead of H - 165.
    const int buttonY = compact ? H - 61 : H - 65;
    const int detailsY = compact ? H - 124 : H - 135;
    const int detailsCaptionY = compact ? H - 145 : H - 156;
    const int listBottom = detailsCaptionY - (compact ? 5 : 9);
    // The list keeps 32 units even when the space computed for it is smaller or negative.
    // computeMainLayout compares this height, in units, with the wanted minimum.
    layout.previewListHeight = std::max(32, listBottom - listY);
    out.push_back({idPreviewList, {22, listY, W - 44, layout.previewListHeight}});
    out.push_back({slotDetailsCaption, {22, detailsCaptionY, W - 44, 19}});
    out.push_back({idDetails, {22, detailsY, W - 44, 55}});

    out.push_back({idPreview, {22, buttonY, 164, 32}});
    out.push_back({idApply, {198, buttonY, 180, 32}});
    out.push_back({idUndo, {390, buttonY, 162, 32}});
    out.push_back({idExport, {564, buttonY, 178, 32}});
    // These two are tied to the right margin, the other four to the left with gaps of 12. The left
    // group ends at 742, so the groups stay apart from W = 972 on.
    out.push_back({idLicences, {W - 230, buttonY, 108, 32}});
    out.push_back({idHelp, {W - 110, buttonY, 88, 32}});
    out.push_back({slotStatusLine, {22, statusY, W - 44, 22}});
    return layout;
}

}  // namespace

MainLayout computeMainLayout(int clientWidthPx, int clientHeightPx, double scale, const std::vector<Rect>& labels,
                             const TextMeasures& text) {
    Geometry g;
    g.W = unscaled(clientWidthPx, scale);
    g.H = unscaled(clientHeightPx, scale);
    // Three margins of 22 surround two equal columns, and the right one starts after two margins
    // and one column. W = 1106 gives C = 520 and R = 564; an odd unit is left at the right edge.
    g.C = (g.W - 66) / 2;
    g.R = g.C + 44;
    MainLayout layout = arrange(Compaction::none, g, scale, labels, text);
    for (Compaction next : {Compaction::oneHeaderLine, Compaction::labelsBeside, Compaction::buttonsBeside,
                            Compaction::infoBeside}) {
        // The list height is tested first, so a window with enough room keeps its roomier stage.
        // The first stage whose texts do not fit ends the search, since later ones build on it;
        // the result can then still be below the minimum.
        if (layout.previewListHeight >= text.previewListMinimum || !fitsAcross(next, g, text)) {
            break;
        }
        layout = arrange(next, g, scale, labels, text);
    }
    return layout;
}

// The work area is in pixels, the wanted size in units. For 900 by 680 at scale 1.5 in an area of
// 1920 by 1040 the window is 1350 by 1020, at an offset of 285 and 10 from the area's corner.
Rect initialWindowRect(const Rect& workArea, int widthUnits, int heightUnits, double scale) {
    const int width = std::min(workArea.width, scaled(widthUnits, scale));
    const int height = std::min(workArea.height, scaled(heightUnits, scale));
    return {workArea.x + (workArea.width - width) / 2, workArea.y + (workArea.height - height) / 2,
            width, height};
}

Rect licenceEditRect(int clientWidth, int clientHeight, double scale) {
    const int margin = scaled(12, scale);
    // A client area smaller than the two margins, even an empty one, still gives a width and
    // height of 1.
    return {margin, margin, std::max(1, clientWidth - 2 * margin), std::max(1, clientHeight - 2 * margin)};
}

Size minimumTrackSize(double scale, const Size& workArea) {
    // Capped at the work area, so a small screen or a high scale cannot demand a window larger
    // than the space for it.
    return {std::min(scaled(minimumWidthUnits, scale), workArea.width),
            std::min(scaled(minimumHeightUnits, scale), workArea.height)};
}

int statusColumnWidth(double scale, int longestStatusPx) {
    // A list view cell keeps about 6 units free on each side of its text.
    return std::max(scaled(100, scale), longestStatusPx + scaled(12, scale));
}

bool cellTextIsCut(int textPx, int visibleCellPx, double scale) {
    // Uses the same 12 units as statusColumnWidth, so a column sized there for its longest text
    // does not count as cut: at scale 1 a text of 100 fits in 112 but not in 111.
    return textPx + scaled(12, scale) > visibleCellPx;
}

int normalFontHeight(double scale) {
    // A negative height asks GDI for the character height without internal leading; at scale 1.5
    // it is -21.
    return -scaled(14, scale);
}

int titleFontHeight(double scale) {
    // Scaled before the sign is changed: 25 units at scale 1.5 give -38.
    return -scaled(25, scale);
}

}  // namespace sqm::ui
