// What the main window's layout needs to know of its texts in the fonts the system really draws
// them with: where "Segoe UI" is missing, the font that stands in for it may be wider or taller,
// and a label cut to its standard width would hide its end. Measured once the controls exist; the
// fonts and the scale never change afterwards.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/rules/ids.h"
#include "app/rules/layout.h"
#include "app/common/text_measures.h"
#include "app/main/main_measures.h"
#include "app/main/window.h"

namespace sqm::ui {

namespace {

int toUnits(int pixels) {
    return static_cast<int>(std::ceil(pixels / uiScale));
}

int ascentPx(HFONT font) {
    HDC dc = GetDC(window.main);
    HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(window.main, dc);
    return metrics.tmAscent;
}

// A static control wraps a text that fills it exactly; two units of slack keep it on one line.
int labelWidth(HWND label, HFONT font) {
    return toUnits(textWidthPx(font, windowText(label))) + 2;
}

int checkBoxWidth(int id) {
    return toUnits(GetSystemMetrics(SM_CXMENUCHECK) + scaled(6, uiScale) +
                   textWidthPx(window.normalFont, windowText(controlById(id)))) + 2;
}

// A push button's text with its frame and the room beside the text, as the chart window's
// buttons have them.
int pushButtonWidth(int id) {
    constexpr int framesAndMargins = 24;
    return toUnits(textWidthPx(window.normalFont, windowText(controlById(id)))) + framesAndMargins;
}

// The widest choice with the drop-down button and the box's margins.
int comboWidth(int id) {
    HWND combo = controlById(id);
    int widest = 0;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int item = 0; item < count; ++item) {
        std::wstring text(static_cast<std::size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, item, 0)) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text.data()));
        text.resize(text.size() - 1);
        widest = std::max(widest, textWidthPx(window.normalFont, text));
    }
    return toUnits(widest + GetSystemMetrics(SM_CXVSCROLL) + scaled(14, uiScale));
}

// Header, eight rows, the horizontal scroll bar and the frame of the preview list. Where the
// rows start and how high they are is read from the list itself, given a size and one row only
// for the measurement; the layout places it right afterwards.
int previewListEightRows() {
    HWND list = controlById(idPreviewList);
    MoveWindow(list, 0, 0, scaled(600, uiScale), scaled(400, uiScale), FALSE);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.pszText = const_cast<wchar_t*>(L"");
    const LRESULT index = SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    RECT row{};
    row.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row));
    SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
    const int rowHeight = row.bottom - row.top;
    return toUnits(row.top + 8 * rowHeight + GetSystemMetrics(SM_CYHSCROLL) + 2 * GetSystemMetrics(SM_CYEDGE));
}

// Six lines of the details pane in its font, with the edit control's frame and margins.
int detailsSixLines() {
    HDC dc = GetDC(window.main);
    HGDIOBJ previous = SelectObject(dc, window.normalFont);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(window.main, dc);
    return toUnits(6 * metrics.tmHeight + 2 * GetSystemMetrics(SM_CYEDGE) + 2) + 1;
}

}  // namespace

TextMeasures measureTexts() {
    TextMeasures text;
    text.previewListMinimum = previewListEightRows();
    text.detailsSixLines = detailsSixLines();
    text.title = labelWidth(window.title, window.titleFont);
    text.subtitleDrop = std::max(0, toUnits(ascentPx(window.titleFont) - ascentPx(window.normalFont)) - 1);
    text.subtitle = labelWidth(window.subtitle, window.normalFont);
    // A caption grows with its count; room for three digits.
    HFONT captionFont = window.captionFont != nullptr ? window.captionFont : window.normalFont;
    for (HWND caption : {window.csvCaption, window.folderCaption}) {
        text.captions = std::max(text.captions, toUnits(textWidthPx(captionFont, windowText(caption) + L"00")) + 2);
    }
    for (std::size_t i = 0; i < window.sectionLabels.size() && i < text.sectionLabels.size(); ++i) {
        text.sectionLabels[i] = labelWidth(window.sectionLabels[i].handle, window.normalFont);
    }
    text.csvTimeBase = comboWidth(idCsvTimeBase);
    text.fitsTimeBase = comboWidth(idFitsTimeBase);
    text.referenceInstant = comboWidth(idReferenceInstant);
    text.includeSubfolders = checkBoxWidth(idIncludeSubfolders);
    text.renameFolders = checkBoxWidth(idRenameFolders);
    text.writeHeader = checkBoxWidth(idWriteHeader);
    text.headerValues = checkBoxWidth(idHeaderValues);
    for (std::size_t i = 0; i < commandButtons.size(); ++i) {
        text.commandButtons[i] = pushButtonWidth(commandButtons[i].id);
    }
    return text;
}

}  // namespace sqm::ui
