// A multi-line field that lets the keyboard go on to the window's other controls.
#include "app/common/multiline_edit.h"

#include <commctrl.h>

namespace sqm::ui {

namespace {

constexpr UINT_PTR tabLeavesSubclass = 1;

// A multi-line edit asks for every key, Tab, Enter and Escape included; in a read-only text
// field that would trap the keyboard. It keeps the arrows and the characters (scrolling, copying)
// and leaves Tab, Enter and Escape to the window's rules.
LRESULT CALLBACK tabLeaves(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_GETDLGCODE) {
        return DefSubclassProc(edit, message, wParam, lParam) & ~(DLGC_WANTALLKEYS | DLGC_WANTTAB);
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

void letTabLeave(HWND edit) {
    SetWindowSubclass(edit, tabLeaves, tabLeavesSubclass, 0);
}

}  // namespace sqm::ui
