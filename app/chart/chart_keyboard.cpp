// The keyboard of the "Nachtverlauf" window. The dialog manager gives it the Tab cycle and turns
// Enter and Escape into IDOK and IDCANCEL, which the window answers; the arrow keys are taken
// first, so that they step between markers instead of moving the focus between buttons, except
// in the site field, where they move the caret.
#include <windows.h>

#include "app/chart/chart_window.h"

namespace sqm::ui {

namespace {

int arrowStep(const MSG& message) {
    if (message.message != WM_KEYDOWN) return 0;
    switch (message.wParam) {
        case VK_LEFT:
        case VK_UP: return -1;
        case VK_RIGHT:
        case VK_DOWN: return +1;
        default: return 0;
    }
}

bool isNavigationKey(const MSG& message) {
    return message.message == WM_KEYDOWN && (message.wParam == VK_TAB || arrowStep(message) != 0);
}

}  // namespace

bool nightChartPreTranslate(MSG& message) {
    HWND chart = nightChartHandle();
    if (chart == nullptr || (message.hwnd != chart && !IsChild(chart, message.hwnd))) return false;
    // Once the keyboard is used, the focus shows, as in every dialog.
    if (isNavigationKey(message)) {
        SendMessageW(chart, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    }
    if (const int step = arrowStep(message); step != 0 && GetFocus() != GetDlgItem(chart, idChartSite)) {
        nightChartStepMarker(step);
        return true;
    }
    return IsDialogMessageW(chart, &message) != FALSE;
}

}  // namespace sqm::ui
