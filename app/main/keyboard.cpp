// The keyboard of the main window: Tab and Shift+Tab walk every control in creation order and
// out of the details pane again, Enter presses the focused push button or else
// "1. Vorschau erstellen", F1 opens the help from anywhere, F5 builds the preview and Escape
// closes the help and the licence window.
#include <windows.h>
#include <commctrl.h>

#include <exception>

#include "app/chart/chart_window.h"
#include "app/rules/ids.h"
#include "app/main/velmora_app.h"
#include "app/main/window.h"
#include "app/main/keyboard.h"
#include "app/text_windows/help_licences.h"

namespace sqm::ui {

namespace {

// The push buttons, in creation order.
constexpr int pushButtons[] = {idAddCsv,  idRemoveCsv, idClearCsv, idAddFolder,  idRemoveFolders, idClearFolders,
                               idPreview, idApply,     idUndo,     idExport,     idNightChart,    idLicences,
                               idHelp};

bool isPushButton(HWND control) {
    for (int id : pushButtons) {
        if (window.controls.count(id) != 0 && controlById(id) == control) {
            return true;
        }
    }
    return false;
}

bool belongsToMainWindow(HWND handle) {
    return window.main != nullptr && (handle == window.main || IsChild(window.main, handle));
}

// As in a dialog, the focused push button shows the default frame while it has the focus, and
// "1. Vorschau erstellen" shows it otherwise; the dialog manager leaves the frame on whatever
// button it passed last.
void showDefaultButton() {
    const int defaultId = defaultButtonId();
    for (int id : pushButtons) {
        HWND button = controlById(id);
        const LONG_PTR type = GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK;
        const LONG_PTR wanted = id == defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        if (type != wanted) {
            SendMessageW(button, BM_SETSTYLE, static_cast<WPARAM>(wanted), TRUE);
        }
    }
}

void runGuarded(void (*command)()) {
    try {
        command();
    } catch (const std::exception& failure) {
        showError(failure.what());
    }
}

void pressPreview() {
    HWND button = controlById(idPreview);
    if (IsWindowEnabled(button)) {
        SendMessageW(window.main, WM_COMMAND, MAKEWPARAM(idPreview, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    }
}

}  // namespace

int defaultButtonId() {
    HWND focus = GetFocus();
    if (focus != nullptr && isPushButton(focus)) {
        return GetDlgCtrlID(focus);
    }
    return idPreview;
}

bool preTranslateMessage(MSG& message) {
    if (message.message == WM_KEYDOWN && message.wParam == VK_F1) {
        runGuarded([] { showHelp(textWindowOwner()); });
        return true;
    }
    if (message.message == WM_KEYDOWN && message.wParam == VK_F5 && belongsToMainWindow(message.hwnd)) {
        pressPreview();
        return true;
    }
    if (handleTextWindowKey(message)) {
        return true;
    }
    if (nightChartPreTranslate(message)) {
        return true;
    }
    if (window.main == nullptr || !IsDialogMessageW(window.main, &message)) {
        return false;
    }
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && window.statusLine != nullptr) {
        showDefaultButton();
    }
    return true;
}

}  // namespace sqm::ui
