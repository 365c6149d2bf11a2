// The preview list: one row per planned item, coloured by status, the row counts on the info
// line and the details of the selected row.
#include <windows.h>
#include <commctrl.h>

#include "app/chart/chart_window.h"
#include "app/rules/ids.h"
#include "app/rules/preview_details.h"
#include "app/main/window.h"
#include "plan/preview_texts.h"
#include "app/common/text_conversion.h"
#include "app/main/preview_list.h"

namespace sqm::ui {

namespace {

// Redrawing is switched back on however the fill ends, so a row that cannot be formatted does
// not leave a frozen list behind.
class RedrawOff {
public:
    explicit RedrawOff(HWND view) : view_(view) { SendMessageW(view_, WM_SETREDRAW, FALSE, 0); }
    ~RedrawOff() {
        // Redrawing comes back first, then the repaint is requested, because switching it on does
        // not by itself show what changed. The erase flag clears the space of rows that are gone.
        SendMessageW(view_, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(view_, nullptr, TRUE);
    }
    // A copy would switch redrawing back on in its own destructor while the fill is still running.
    RedrawOff(const RedrawOff&) = delete;
    RedrawOff& operator=(const RedrawOff&) = delete;

private:
    HWND view_;
};

// The text is taken by value because LVITEMW wants a writable buffer. The control copies it during
// the send, so the buffer may end with this call. The row must already exist.
void setCell(HWND view, int row, int column, std::wstring text) {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    SendMessageW(view, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// List rows and plan rows share their index, since fillPreviewList inserts them in order. A
// negative number cast to size_t becomes huge and fails here too.
bool isPlanRow(std::size_t row) {
    return row < window.planRows.size();
}

COLORREF colourRef(const RowColour& colour) {
    return RGB(colour.red, colour.green, colour.blue);
}

// A warned row asks for each of its cells: its status cell gets the warning mark, every other
// cell the list's white, which a cell drawn before would otherwise leave behind.
LRESULT onPreviewCustomDraw(NMLVCUSTOMDRAW& draw) {
    // This stage concerns the whole list and names no row, so it is answered before the row check.
    // Without this reply no row would be asked about.
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
        return CDRF_NOTIFYITEMDRAW;
    }
    if (!isPlanRow(draw.nmcd.dwItemSpec)) {
        return CDRF_DODEFAULT;
    }
    const PlanItem& item = window.planRows[draw.nmcd.dwItemSpec];
    if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        draw.clrText = colourRef(statusColour(item.status));
        return rowHasWarning(item) ? CDRF_NOTIFYSUBITEMDRAW : CDRF_DODEFAULT;
    }
    if (draw.nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
        draw.clrText = colourRef(statusColour(item.status));
        draw.clrTextBk = draw.iSubItem == 0 ? colourRef(warningMarkColour) : RGB(255, 255, 255);
    }
    return CDRF_DODEFAULT;
}

void onPreviewItemChanged(const NMLISTVIEW& change) {
    // The notification also comes for other changes, such as focus alone, so the old and new
    // selection bits are compared: 0 to 1 shows the row, 1 to 0 deselects it, and equal bits do
    // nothing.
    if ((change.uNewState & LVIS_SELECTED) != 0 && (change.uOldState & LVIS_SELECTED) == 0) {
        showDetails(change.iItem);
        nightChartShowRow(change.iItem);
    } else if ((change.uNewState & LVIS_SELECTED) == 0 && (change.uOldState & LVIS_SELECTED) != 0) {
        nightChartRowDeselected(change.iItem);
    }
}

void onPreviewDoubleClick() {
    const std::optional<std::size_t> selected = selectedPreviewRow();
    if (selected.has_value() && isPlanRow(*selected)) {
        const int row = static_cast<int>(*selected);
        // The message box reads its text back from the details control, so that control must be
        // filled first.
        showDetails(row);
        showMessage(windowText(controlById(idDetails)), MB_ICONINFORMATION);
    }
}

}  // namespace

void fillPreviewList() {
    HWND view = controlById(idPreviewList);
    {
        // The inner block ends before the details text is set, so the list redraws again by then.
        RedrawOff frozen(view);
        SendMessageW(view, LVM_DELETEALLITEMS, 0, 0);
        for (std::size_t i = 0; i < window.planRows.size(); ++i) {
            const PreviewRow cells = previewRowTexts(window.planRows[i], window.preview.get());
            std::wstring status = toWide(cells[0]);
            // Inserting creates the row with its first cell only; the loop below can fill columns
            // 1 and up only afterwards. `status` must outlive the send.
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(i);
            item.pszText = status.data();
            SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            for (int column = 1; column < static_cast<int>(previewColumnCount); ++column) {
                setCell(view, static_cast<int>(i), column, toWide(cells[static_cast<std::size_t>(column)]));
            }
        }
    }
    setText(controlById(idDetails),
            L"Eine Datei oder einen Ordner auswählen, um vollständige Pfade und SQM-Zuordnung zu prüfen.");
}

std::optional<std::size_t> selectedPreviewRow() {
    // Starting at -1 searches from the first row on. The result is -1 when nothing is selected, so
    // it stays signed until it has been tested.
    const int row = static_cast<int>(SendMessageW(controlById(idPreviewList), LVM_GETNEXTITEM,
                                                  static_cast<WPARAM>(-1), LVNI_SELECTED));
    return row >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(row)) : std::nullopt;
}

void selectPreviewRow(std::size_t row) {
    if (!isPlanRow(row)) return;
    HWND list = controlById(idPreviewList);
    LVITEMW state{};
    // The mask names the bits to change and leaves the others alone. A newly selected row raises
    // LVN_ITEMCHANGED, through which its details appear.
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

void showPlanSummary() {
    const std::string unsupported = window.preview ? unsupportedImagesText(window.preview->unsupportedImages) : "";
    setInfo(toWide(planSummaryText(window.planRows) + unsupported));
}

void showDetails(int row) {
    if (row < 0 || !isPlanRow(static_cast<std::size_t>(row))) {
        return;
    }
    setText(controlById(idDetails), toWide(detailsText(window.planRows[static_cast<std::size_t>(row)])));
}

LRESULT onPreviewListNotify(const NMHDR& header) {
    switch (header.code) {
        case NM_CUSTOMDRAW:
            // Custom drawing answers by writing colours into the notification itself, so the const
            // is cast away; the header is the first member of the larger structure.
            return onPreviewCustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(&header)));
        case LVN_ITEMCHANGED: onPreviewItemChanged(reinterpret_cast<const NMLISTVIEW&>(header)); return 0;
        case NM_DBLCLK: onPreviewDoubleClick(); return 0;
        default: return 0;
    }
}

}  // namespace sqm::ui
