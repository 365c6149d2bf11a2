#include "app/layout.h"

#include <algorithm>
#include <cmath>

#include "app/ids.h"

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

MainLayout computeMainLayout(int clientWidthPx, int clientHeightPx, double scale,
                             const std::vector<Rect>& labels) {
    MainLayout layout;
    const int W = unscaled(clientWidthPx, scale);
    const int H = unscaled(clientHeightPx, scale);
    // A window lower than 730 units takes up to 60 units from the input lists, so the preview
    // list keeps a usable height.
    const int e = std::min(60, std::max(0, 730 - H));
    const int C = (W - 66) / 2;
    const int R = C + 44;
    layout.compression = e;
    layout.columnWidth = C;
    const int nameColumn = C * 45 / 100;
    layout.inputNameColumnPx = scaled(nameColumn, scale);
    layout.inputLocationColumnPx = scaled(C - nameColumn - 24, scale);

    auto& out = layout.placements;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const Rect& r = labels[i];
        out.push_back({sectionLabelSlot(static_cast<int>(i)), {r.x, r.y - e, r.width, 20}});
    }
    out.push_back({slotTitle, {22, 13, W - 44, 31}});
    out.push_back({slotSubtitle, {22, 47, W - 44, 22}});
    out.push_back({slotCsvCaption, {22, 75, C, 20}});
    out.push_back({slotFolderCaption, {R, 75, C, 20}});

    struct InputSide {
        int x, list, add, remove, clear;
    };
    for (const InputSide& side : {InputSide{22, idCsvList, idAddCsv, idRemoveCsv, idClearCsv},
                                  InputSide{R, idFolderList, idAddFolder, idRemoveFolders, idClearFolders}}) {
        out.push_back({side.list, {side.x, 98, C, 116 - e}});
        out.push_back({side.add, {side.x, 221 - e, 168, 28}});
        out.push_back({side.remove, {side.x + 176, 221 - e, 102, 28}});
        out.push_back({side.clear, {side.x + 286, 221 - e, 70, 28}});
    }
    if (labels.size() > fitsTimeBaseLabelIndex) {
        out.push_back({sectionLabelSlot(fitsTimeBaseLabelIndex), {R, 263 - e, C, 20}});
    }
    // Combo box heights are their dropped-down heights.
    out.push_back({idCsvTimeBase, {22, 286 - e, C, 220}});
    out.push_back({idFitsTimeBase, {R, 286 - e, C, 220}});
    out.push_back({idReferenceInstant, {22, 344 - e, 340, 180}});
    out.push_back({idMaxGap, {389, 344 - e, 96, 28}});
    out.push_back({idClockCorrection, {594, 344 - e, 88, 28}});
    out.push_back({idIncludeSubfolders, {748, 344 - e, W - 770, 28}});
    out.push_back({idRenameFiles, {22, 381 - e, 335, 28}});
    out.push_back({idRenameFolders, {373, 381 - e, W - 395, 28}});
    out.push_back({idWriteHeader, {22, 415 - e, W - 44, 28}});

    out.push_back({slotInfoLine, {22, 454 - e, W - 44, 20}});
    out.push_back({idPreviewList, {22, 482 - e, W - 44, std::max(32, H + e - 647)}});
    out.push_back({slotDetailsCaption, {22, H - 156, W - 44, 19}});
    out.push_back({idDetails, {22, H - 135, W - 44, 55}});

    const int buttonY = H - 65;
    out.push_back({idPreview, {22, buttonY, 164, 32}});
    out.push_back({idApply, {198, buttonY, 180, 32}});
    out.push_back({idUndo, {390, buttonY, 162, 32}});
    out.push_back({idExport, {564, buttonY, 178, 32}});
    out.push_back({idLicences, {W - 230, buttonY, 108, 32}});
    out.push_back({idHelp, {W - 110, buttonY, 88, 32}});
    out.push_back({slotStatusLine, {22, H - 26, W - 44, 22}});
    return layout;
}

Rect initialWindowRect(const Rect& workArea, int widthUnits, int heightUnits, double scale) {
    const int width = std::min(workArea.width, scaled(widthUnits, scale));
    const int height = std::min(workArea.height, scaled(heightUnits, scale));
    return {workArea.x + (workArea.width - width) / 2, workArea.y + (workArea.height - height) / 2,
            width, height};
}

Rect licenceEditRect(int clientWidth, int clientHeight, double scale) {
    const int margin = scaled(12, scale);
    return {margin, margin, std::max(1, clientWidth - 2 * margin), std::max(1, clientHeight - 2 * margin)};
}

int normalFontHeight(double scale) {
    return -scaled(14, scale);
}

int titleFontHeight(double scale) {
    return -scaled(25, scale);
}

}  // namespace sqm::ui
