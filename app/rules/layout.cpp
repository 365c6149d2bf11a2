#include "app/rules/layout.h"

#include <algorithm>
#include <cmath>

#include "app/rules/ids.h"

namespace sqm::ui {

int scaled(double units, double scale) {
    return static_cast<int>(std::lround(units * scale));
}

Rect scaled(const Rect& units, double scale) {
    return {scaled(units.x, scale), scaled(units.y, scale), scaled(units.width, scale),
            scaled(units.height, scale)};
}

int unscaled(int pixels, double scale) {
    return static_cast<int>(std::lround(pixels / scale));
}

const std::array<CommandButton, 7> commandButtons = {{{idPreview, 164},
                                                       {idApply, 180},
                                                       {idUndo, 162},
                                                       {idExport, 178},
                                                       {idNightChart, nightChartButtonWidth},
                                                       {idLicences, 108},
                                                       {idHelp, 88}}};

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

// The first row of check boxes when the labels stand beside their fields: the two renaming
// boxes, "Unterordner einbeziehen" after them, and the header-values box after that when the
// row has room for it.
int subfoldersBesideX(const TextMeasures& text) {
    return 373 + text.renameFolders + 16;
}

bool headerValuesOnFirstCheckRow(const Geometry& g, const TextMeasures& text) {
    return subfoldersBesideX(text) + text.includeSubfolders + 16 + text.headerValues <= g.W - 22;
}

// Where the info line starts when it stands beside the last row of check boxes.
int infoBesideX(const Geometry& g, const TextMeasures& text) {
    const int afterWriteHeader = 22 + text.writeHeader + groupGap;
    if (headerValuesOnFirstCheckRow(g, text)) return afterWriteHeader;
    return afterWriteHeader + text.headerValues + groupGap;
}

// Whether the texts still fit across the window at this compaction.
bool fitsAcross(Compaction compaction, const Geometry& g, const TextMeasures& text) {
    switch (compaction) {
        case Compaction::none: return true;
        case Compaction::oneHeaderLine: return 22 + text.title + 16 + text.subtitle <= g.W - 22;
        case Compaction::labelsBeside: {
            const OptionRow row = optionRowBeside(g, text);
            const int comboRoom = g.C - row.labelColumn - fieldGap;
            return comboRoom >= text.csvTimeBase && comboRoom >= text.fitsTimeBase && row.right <= g.W - 22 &&
                   373 + text.renameFolders + 16 + text.includeSubfolders <= g.W - 22;
        }
        case Compaction::buttonsBeside: return text.captions + 16 + listButtonsWidth <= g.C;
        case Compaction::infoBeside: return g.W - 22 - infoBesideX(g, text) >= infoLineRoom;
    }
    return false;
}

// Which steps of moving things together a compaction takes.
struct Steps {
    bool compact = false;  // one header line and tighter spacing
    bool labelsBeside = false;
    bool buttonsBeside = false;
    bool infoBeside = false;
};

Steps stepsOf(Compaction compaction) {
    return {compaction >= Compaction::oneHeaderLine, compaction >= Compaction::labelsBeside,
            compaction >= Compaction::buttonsBeside, compaction >= Compaction::infoBeside};
}

// Title and subtitle; returns where the list captions start.
int placeHeader(const Steps& steps, const Geometry& g, const TextMeasures& text, std::vector<Placement>& out) {
    if (!steps.compact) {
        out.push_back({slotTitle, {22, 13, g.W - 44, 31}});
        out.push_back({slotSubtitle, {22, 47, g.W - 44, 22}});
        return 75;
    }
    out.push_back({slotTitle, {22, 8, text.title, 31}});
    const int subtitleX = 22 + text.title + 16;
    out.push_back({slotSubtitle, {subtitleX, 8 + text.subtitleDrop, g.W - 22 - subtitleX, 22}});
    return 43;
}

// List captions, input lists and their buttons, the lists `listHeight` high; returns where the
// options start.
int placeInputs(const Steps& steps, const Geometry& g, int listHeight, int y, std::vector<Placement>& out) {
    struct InputSide {
        int x, caption, list, add, remove, clear;
    };
    const InputSide sides[] = {{22, slotCsvCaption, idCsvList, idAddCsv, idRemoveCsv, idClearCsv},
                               {g.R, slotFolderCaption, idFolderList, idAddFolder, idRemoveFolders, idClearFolders}};
    if (!steps.buttonsBeside) {
        for (const InputSide& side : sides) out.push_back({side.caption, {side.x, y, g.C, 20}});
        const int listY = y + 23;
        const int buttonY = listY + listHeight + (steps.compact ? 4 : 7);
        for (const InputSide& side : sides) {
            out.push_back({side.list, {side.x, listY, g.C, listHeight}});
            out.push_back({side.add, {side.x, buttonY, addButtonWidth, 28}});
            out.push_back({side.remove, {side.x + removeButtonOffset, buttonY, 102, 28}});
            out.push_back({side.clear, {side.x + clearButtonOffset, buttonY, 70, 28}});
        }
        return buttonY + 28 + (steps.compact ? 8 : 14);
    }
    // The buttons stand at the right end of their caption's row, above the list they act on.
    const int listY = y + 28 + 4;
    for (const InputSide& side : sides) {
        const int buttonsX = side.x + g.C - listButtonsWidth;
        out.push_back({side.caption, {side.x, y + 4, buttonsX - 16 - side.x, 20}});
        out.push_back({side.list, {side.x, listY, g.C, listHeight}});
        out.push_back({side.add, {buttonsX, y, addButtonWidth, 28}});
        out.push_back({side.remove, {buttonsX + removeButtonOffset, y, 102, 28}});
        out.push_back({side.clear, {buttonsX + clearButtonOffset, y, 70, 28}});
    }
    return listY + listHeight + 8;
}

// Where the option block put the rows of check boxes.
struct CheckRows {
    int firstY = 0;                   // the first row of check boxes
    int headerValuesX = 0;            // the header-values box on the last row, from here to the right
    bool headerValuesPlaced = false;  // it went onto the first row already
};

// The section labels above their fields, as the standard layout has them, and the fields;
// returns where the rows of check boxes go. `e` is what the input lists gave up.
CheckRows placeOptionsBelowLabels(const Steps& steps, const Geometry& g, const std::vector<Rect>& labels,
                                  const TextMeasures& text, int e, int y, std::vector<Placement>& out) {
    // The two number labels are as wide as their texts, so their units stay on the line; what
    // follows them on their rows moves right when they need more than the standard room.
    const int maxGapLabelWidth = atLeast(text.sectionLabels[3], labels.size() > 3 ? labels[3].width : 0);
    const int clockX = std::max(594, 389 + maxGapLabelWidth + 9);
    const int clockLabelWidth = atLeast(text.sectionLabels[4], labels.size() > 4 ? labels[4].width : 0);
    const int subfoldersX = std::max(748, clockX + 88 + 66);

    const int labelRow = y;
    const int fieldRow = labelRow + 23;
    const int numberLabelRow = labelRow + (steps.compact ? 56 : 58);
    const int numberRow = numberLabelRow + 23;
    if (!steps.compact) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const Rect& r = labels[i];
            const int width = i == 3 ? maxGapLabelWidth : i == 4 ? clockLabelWidth : r.width;
            const int x = i == 4 ? clockX : r.x;
            out.push_back({sectionLabelSlot(static_cast<int>(i)), {x, r.y - e, width, 20}});
        }
    } else {
        out.push_back({sectionLabelSlot(0), {22, labelRow, labels.size() > 0 ? labels[0].width : g.C, 20}});
        out.push_back({sectionLabelSlot(2), {22, numberLabelRow, labels.size() > 2 ? labels[2].width : 340, 20}});
        out.push_back({sectionLabelSlot(3), {389, numberLabelRow, maxGapLabelWidth, 20}});
        out.push_back({sectionLabelSlot(4), {clockX, numberLabelRow, clockLabelWidth, 20}});
    }
    if (labels.size() > fitsTimeBaseLabelIndex) {
        out.push_back({sectionLabelSlot(fitsTimeBaseLabelIndex), {g.R, labelRow, g.C, 20}});
    }
    // Combo box heights are their dropped-down heights.
    out.push_back({idCsvTimeBase, {22, fieldRow, g.C, 220}});
    out.push_back({idFitsTimeBase, {g.R, fieldRow, g.C, 220}});
    out.push_back({idReferenceInstant, {22, numberRow, 340, 180}});
    out.push_back({idMaxGap, {389, numberRow, 96, 28}});
    out.push_back({idClockCorrection, {clockX, numberRow, 88, 28}});
    out.push_back({idIncludeSubfolders, {subfoldersX, numberRow, g.W - 22 - subfoldersX, 28}});
    const int checksY = numberRow + 28 + (steps.compact ? 6 : 9);
    out.push_back({idRenameFiles, {22, checksY, 335, 28}});
    out.push_back({idRenameFolders, {373, checksY, g.W - 395, 28}});
    return {checksY, std::max(clockX, 22 + text.writeHeader + groupGap), false};
}

// The section labels left of their fields, the labels of the first column sharing one width;
// returns where the rows of check boxes go.
CheckRows placeOptionsBesideLabels(const Geometry& g, const TextMeasures& text, int y, std::vector<Placement>& out) {
    const OptionRow row = optionRowBeside(g, text);
    const int fieldX = 22 + row.labelColumn + fieldGap;
    const int rightFieldX = g.R + row.labelColumn + fieldGap;
    const int numberRow = y + 34;
    out.push_back({sectionLabelSlot(0), {22, y + 4, row.labelColumn, 20}});
    out.push_back({idCsvTimeBase, {fieldX, y, g.C - row.labelColumn - fieldGap, 220}});
    out.push_back({sectionLabelSlot(1), {g.R, y + 4, row.labelColumn, 20}});
    out.push_back({idFitsTimeBase, {rightFieldX, y, g.C - row.labelColumn - fieldGap, 220}});
    out.push_back({sectionLabelSlot(2), {22, numberRow + 4, row.labelColumn, 20}});
    out.push_back({idReferenceInstant, {fieldX, numberRow, row.referenceInstantWidth, 180}});
    out.push_back({sectionLabelSlot(3), {row.maxGapLabelX, numberRow + 4, text.sectionLabels[3], 20}});
    out.push_back({idMaxGap, {row.maxGapLabelX + text.sectionLabels[3] + fieldGap, numberRow, 96, 28}});
    out.push_back({sectionLabelSlot(4), {row.clockLabelX, numberRow + 4, text.sectionLabels[4], 20}});
    out.push_back({idClockCorrection, {row.clockLabelX + text.sectionLabels[4] + fieldGap, numberRow, 88, 28}});
    const int checksY = numberRow + 28 + 6;
    const int subfoldersX = subfoldersBesideX(text);
    out.push_back({idRenameFiles, {22, checksY, 335, 28}});
    out.push_back({idRenameFolders, {373, checksY, text.renameFolders, 28}});
    if (headerValuesOnFirstCheckRow(g, text)) {
        const int headerValuesX = subfoldersX + text.includeSubfolders + 16;
        out.push_back({idIncludeSubfolders, {subfoldersX, checksY, text.includeSubfolders, 28}});
        out.push_back({idHeaderValues, {headerValuesX, checksY, g.W - 22 - headerValuesX, 28}});
        return {checksY, 0, true};
    }
    out.push_back({idIncludeSubfolders, {subfoldersX, checksY, g.W - 22 - subfoldersX, 28}});
    return {checksY, 22 + text.writeHeader + groupGap, false};
}

// The last row of check boxes and the info line after the first row; returns where the
// preview list starts.
int placeInfoLine(const Steps& steps, const Geometry& g, const TextMeasures& text, const CheckRows& rows,
                  std::vector<Placement>& out) {
    const int lastCheckY = rows.firstY + (steps.compact ? 32 : 34);
    if (!steps.infoBeside) {
        const int writeHeaderWidth = rows.headerValuesPlaced ? g.W - 44 : rows.headerValuesX - groupGap - 22;
        out.push_back({idWriteHeader, {22, lastCheckY, writeHeaderWidth, 28}});
        if (!rows.headerValuesPlaced) {
            out.push_back({idHeaderValues, {rows.headerValuesX, lastCheckY, g.W - 22 - rows.headerValuesX, 28}});
        }
        const int infoY = lastCheckY + 28 + (steps.compact ? 6 : 11);
        out.push_back({slotInfoLine, {22, infoY, g.W - 44, 20}});
        return infoY + 20 + (steps.compact ? 5 : 8);
    }
    out.push_back({idWriteHeader, {22, lastCheckY, text.writeHeader, 28}});
    if (!rows.headerValuesPlaced) {
        out.push_back({idHeaderValues, {rows.headerValuesX, lastCheckY, text.headerValues, 28}});
    }
    const int infoX = infoBesideX(g, text);
    out.push_back({slotInfoLine, {infoX, lastCheckY + 4, g.W - 22 - infoX, 20}});
    return lastCheckY + 28 + 5;
}

// The widths of the bottom row's buttons for a client `W` units wide: standard, or wider for a
// longer text; where the row lacks room, each gives up a share of what it has beyond its text.
std::array<int, 7> commandButtonWidths(int W, const TextMeasures& text) {
    std::array<int, 7> widths{};
    std::array<int, 7> spare{};
    int total = 0;
    int totalSpare = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // An unmeasured text (zero) keeps its button at the standard width.
        const int needed = text.commandButtons[i] > 0 ? text.commandButtons[i] : commandButtons[i].standardWidth;
        widths[i] = std::max(commandButtons[i].standardWidth, needed);
        spare[i] = widths[i] - needed;
        total += widths[i];
        totalSpare += spare[i];
    }
    const int room = W - 44 - commandButtonGap * static_cast<int>(widths.size() - 1);
    const int lacking = std::min(total - room, totalSpare);
    if (lacking <= 0) {
        return widths;
    }
    // Shares rounded down, and the units that rounding left over from the first buttons on.
    int given = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const int share = lacking * spare[i] / totalSpare;
        widths[i] -= share;
        spare[i] -= share;
        given += share;
    }
    for (std::size_t i = 0; i < widths.size() && given < lacking; ++i) {
        if (spare[i] > 0) {
            --widths[i];
            ++given;
        }
    }
    return widths;
}

void placeCommandButtons(const Geometry& g, const TextMeasures& text, int y, std::vector<Placement>& out) {
    const std::array<int, 7> widths = commandButtonWidths(g.W, text);
    int x = 22;
    for (int i = 0; i < commandButtonsOnTheLeft; ++i) {
        out.push_back({commandButtons[i].id, {x, y, widths[i], 32}});
        x += widths[i] + commandButtonGap;
    }
    int right = g.W - 22;
    for (int i = static_cast<int>(widths.size()) - 1; i >= commandButtonsOnTheLeft; --i) {
        right -= widths[i];
        out.push_back({commandButtons[i].id, {right, y, widths[i], 32}});
        right -= commandButtonGap;
    }
}

// Preview list, details, commands and status line, from the bottom up; returns the preview
// list's height.
int placeBottom(const Steps& steps, const Geometry& g, const TextMeasures& text, int listY,
                std::vector<Placement>& out, int& detailsHeight) {
    const int H = g.H;
    const int statusY = steps.compact ? H - 25 : H - 26;
    const int buttonY = steps.compact ? H - 61 : H - 65;
    // The details pane grows towards six lines (a warning, paths, the reading, its log, the
    // header value and the time source) from what the preview list has beyond its eight rows.
    constexpr int standardDetails = 55;
    const int standardListHeight = (steps.compact ? H - 145 : H - 156) - (steps.compact ? 5 : 9) - listY;
    const int listFloor = std::max(32, text.previewListMinimum);
    const int grown = std::clamp(std::min(text.detailsSixLines - standardDetails, standardListHeight - listFloor), 0,
                                 std::max(0, text.detailsSixLines - standardDetails));
    const int detailsY = (steps.compact ? H - 124 : H - 135) - grown;
    const int detailsCaptionY = (steps.compact ? H - 145 : H - 156) - grown;
    const int listHeight = std::max(32, detailsCaptionY - (steps.compact ? 5 : 9) - listY);
    out.push_back({idPreviewList, {22, listY, g.W - 44, listHeight}});
    out.push_back({slotDetailsCaption, {22, detailsCaptionY, g.W - 44, 19}});
    out.push_back({idDetails, {22, detailsY, g.W - 44, standardDetails + grown}});
    detailsHeight = standardDetails + grown;

    placeCommandButtons(g, text, buttonY, out);
    out.push_back({slotStatusLine, {22, statusY, g.W - 44, 22}});
    return listHeight;
}

MainLayout arrange(Compaction compaction, const Geometry& g, double scale, const std::vector<Rect>& labels,
                   const TextMeasures& text) {
    const Steps steps = stepsOf(compaction);
    MainLayout layout;
    layout.compaction = compaction;
    layout.columnWidth = g.C;
    const int nameColumn = g.C * 45 / 100;
    layout.inputNameColumnPx = scaled(nameColumn, scale);
    layout.inputLocationColumnPx = scaled(g.C - nameColumn - 24, scale);
    // A window lower than 730 units takes up to 60 units from the input lists, and so does one
    // whose preview list would show fewer than eight rows.
    const int standardList = g.H - 647;
    layout.compression =
        steps.compact ? 60 : std::min(60, std::max({0, 730 - g.H, text.previewListMinimum - standardList}));

    auto& out = layout.placements;
    int y = placeHeader(steps, g, text, out);
    y = placeInputs(steps, g, 116 - layout.compression, y, out);
    const CheckRows rows = steps.labelsBeside
                               ? placeOptionsBesideLabels(g, text, y, out)
                               : placeOptionsBelowLabels(steps, g, labels, text, layout.compression, y, out);
    const int listY = placeInfoLine(steps, g, text, rows, out);
    layout.previewListHeight = placeBottom(steps, g, text, listY, out, layout.detailsHeight);
    return layout;
}

}  // namespace

MainLayout computeMainLayout(int clientWidthPx, int clientHeightPx, double scale, const std::vector<Rect>& labels,
                             const TextMeasures& text) {
    Geometry g;
    g.W = unscaled(clientWidthPx, scale);
    g.H = unscaled(clientHeightPx, scale);
    g.C = (g.W - 66) / 2;
    g.R = g.C + 44;
    MainLayout layout = arrange(Compaction::none, g, scale, labels, text);
    for (Compaction next : {Compaction::oneHeaderLine, Compaction::labelsBeside, Compaction::buttonsBeside,
                            Compaction::infoBeside}) {
        // The standard layout holds while the list has its eight rows; once a window has to be
        // compacted for them, it is compacted on until the details show six lines as well.
        const bool roomEnough = layout.previewListHeight >= text.previewListMinimum &&
                                (layout.compaction == Compaction::none || layout.detailsHeight >= text.detailsSixLines);
        if (roomEnough || !fitsAcross(next, g, text)) {
            break;
        }
        layout = arrange(next, g, scale, labels, text);
    }
    return layout;
}

Rect initialWindowRect(const Rect& workArea, int widthUnits, int heightUnits, double scale) {
    const int width = std::min(workArea.width, scaled(widthUnits, scale));
    const int height = std::min(workArea.height, scaled(heightUnits, scale));
    return {workArea.x + (workArea.width - width) / 2, workArea.y + (workArea.height - height) / 2,
            width, height};
}

TextWindowLayout textWindowLayout(int clientWidth, int clientHeight, double scale, bool withButton) {
    const int margin = scaled(12, scale);
    TextWindowLayout layout;
    int textBottom = clientHeight - margin;
    if (withButton) {
        const int width = scaled(88, scale);
        const int height = scaled(32, scale);
        layout.button = {clientWidth - margin - width, clientHeight - margin - height, width, height};
        textBottom = layout.button.y - margin;
    }
    layout.text = {margin, margin, std::max(1, clientWidth - 2 * margin), std::max(1, textBottom - margin)};
    return layout;
}

Size minimumTrackSize(double scale, const Size& workArea) {
    return {std::min(scaled(minimumWidthUnits, scale), workArea.width),
            std::min(scaled(minimumHeightUnits, scale), workArea.height)};
}

int statusColumnWidth(double scale, int longestStatusPx) {
    // A list view cell keeps about 6 units free on each side of its text.
    return std::max(scaled(100, scale), longestStatusPx + scaled(12, scale));
}

bool cellTextIsCut(int textPx, int visibleCellPx, double scale) {
    return textPx + scaled(12, scale) > visibleCellPx;
}

int normalFontHeight(double scale) {
    return -scaled(14, scale);
}

int titleFontHeight(double scale) {
    return -scaled(25, scale);
}

InfoRow infoRowWithHint(const Rect& row, int infoTextUnits, bool hintShown) {
    if (!hintShown) return {row, {row.x + row.width, row.y, 0, row.height}};
    const int infoWidth = std::clamp(infoTextUnits + 2, 0, row.width / 2);
    const int hintX = row.x + infoWidth + clockHintGap;
    return {{row.x, row.y, infoWidth, row.height}, {hintX, row.y, std::max(0, row.x + row.width - hintX), row.height}};
}

}  // namespace sqm::ui
