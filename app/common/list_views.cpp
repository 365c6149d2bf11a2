// What the three list views do beyond the system's list: a tip with the whole text of a cell
// that is cut, and a keyboard focus the user can see, also in a list without rows.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/rules/layout.h"
#include "app/common/list_views.h"

namespace sqm::ui {

namespace {

constexpr UINT_PTR listExtrasSubclass = 2;
constexpr UINT_PTR tipToolId = 1;

struct Cell {
    int row = -1;
    int column = -1;
    bool operator==(const Cell&) const = default;
};

// One tip serves all lists: the mouse is over one cell at a time.
struct CellTip {
    HWND tip = nullptr;
    double scale = 1;  // the screen's DPI / 96, for the room a cut text needs
    HWND list = nullptr;
    Cell cell;
    std::wstring text;
};
CellTip cellTip;

TOOLINFOW toolOf(HWND list) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = list;
    tool.uId = tipToolId;
    return tool;
}

std::wstring cellText(HWND list, const Cell& cell) {
    std::wstring text(1024, L'\0');
    for (;;) {
        LVITEMW item{};
        item.iSubItem = cell.column;
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(text.size());
        const auto length = static_cast<std::size_t>(
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(cell.row), reinterpret_cast<LPARAM>(&item)));
        if (length + 1 < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(text.size() * 4);
    }
}

// The part of the cell the user sees: the column, cut by the list's edges when it is scrolled.
RECT visibleCell(HWND list, const Cell& cell) {
    RECT bounds{};
    bounds.top = cell.column;
    // Column 0's "bounds" are the whole row; its label is the cell.
    bounds.left = cell.column == 0 ? LVIR_LABEL : LVIR_BOUNDS;
    SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(cell.row), reinterpret_cast<LPARAM>(&bounds));
    RECT client{};
    GetClientRect(list, &client);
    RECT visible{};
    IntersectRect(&visible, &bounds, &client);
    return visible;
}

Cell cellAt(HWND list, POINT point) {
    LVHITTESTINFO hit{};
    hit.pt = point;
    if (SendMessageW(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)) < 0 ||
        (hit.flags & LVHT_ONITEM) == 0) {
        return {};
    }
    return {hit.iItem, hit.iSubItem};
}

void hideCellTip() {
    if (cellTip.list != nullptr) {
        TOOLINFOW tool = toolOf(cellTip.list);
        SendMessageW(cellTip.tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    }
    cellTip.list = nullptr;
    cellTip.cell = {};
    cellTip.text.clear();
}

// Shows the whole text of the cell under the mouse just below it, when the visible part of the
// cell is too narrow for it.
void followMouse(HWND list, POINT point) {
    const Cell cell = cellAt(list, point);
    if (list == cellTip.list && cell == cellTip.cell) {
        return;
    }
    hideCellTip();
    if (cell.row < 0) {
        return;
    }
    std::wstring text = cellText(list, cell);
    const RECT visible = visibleCell(list, cell);
    const int textWidth =
        static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
    if (text.empty() || !cellTextIsCut(textWidth, visible.right - visible.left, cellTip.scale)) {
        cellTip.list = list;
        cellTip.cell = cell;
        return;
    }
    cellTip.list = list;
    cellTip.cell = cell;
    cellTip.text = std::move(text);
    TOOLINFOW tool = toolOf(list);
    tool.lpszText = cellTip.text.data();
    SendMessageW(cellTip.tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    POINT below{visible.left, visible.bottom + 1};
    ClientToScreen(list, &below);
    SendMessageW(cellTip.tip, TTM_TRACKPOSITION, 0, MAKELPARAM(below.x, below.y));
    SendMessageW(cellTip.tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

void watchMouseLeave(HWND list) {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = list;
    TrackMouseEvent(&track);
}

int rowCount(HWND list) {
    return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

// A list whose rows none has the focus state shows nothing when it gets the keyboard focus;
// the first selected row, or else the first row, takes it.
void showFocusedRow(HWND list) {
    if (rowCount(list) == 0 ||
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED) >= 0) {
        return;
    }
    const LRESULT selected = SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    LVITEMW state{};
    state.stateMask = LVIS_FOCUSED;
    state.state = LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(selected >= 0 ? selected : 0),
                 reinterpret_cast<LPARAM>(&state));
}

// An empty list draws no focus at all; it gets the dotted frame of a focused control around the
// area where its rows would be.
void drawEmptyListFocus(HWND list) {
    if (GetFocus() != list || rowCount(list) != 0 ||
        (SendMessageW(list, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) != 0) {
        return;
    }
    RECT area{};
    GetClientRect(list, &area);
    RECT header{};
    if (HWND headerControl = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
        headerControl != nullptr && IsWindowVisible(headerControl)) {
        GetWindowRect(headerControl, &header);
        area.top += header.bottom - header.top;
    }
    InflateRect(&area, -2, -2);
    if (area.right <= area.left || area.bottom <= area.top) {
        return;
    }
    HDC dc = GetDC(list);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &area);
    ReleaseDC(list, dc);
}

LRESULT CALLBACK listExtras(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    switch (message) {
        case WM_MOUSEMOVE:
            watchMouseLeave(list);
            followMouse(list, {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
            break;
        case WM_MOUSELEAVE:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_KEYDOWN:
            if (cellTip.list == list) {
                hideCellTip();
            }
            break;
        case WM_PAINT: {
            const LRESULT result = DefSubclassProc(list, message, wParam, lParam);
            drawEmptyListFocus(list);
            return result;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            const LRESULT result = DefSubclassProc(list, message, wParam, lParam);
            if (message == WM_SETFOCUS) {
                showFocusedRow(list);
            }
            if (rowCount(list) == 0) {
                InvalidateRect(list, nullptr, TRUE);
            }
            return result;
        }
        case WM_NCDESTROY:
            if (cellTip.list == list) {
                hideCellTip();
            }
            RemoveWindowSubclass(list, listExtras, listExtrasSubclass);
            break;
        default: break;
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

HWND createTipWindow(const ListOwner& owner) {
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner.window, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (tip != nullptr) {
        SendMessageW(tip, WM_SETFONT, reinterpret_cast<WPARAM>(owner.font), FALSE);
        // Long notes and paths wrap instead of running off the screen.
        SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, scaled(640, owner.scale));
    }
    return tip;
}

}  // namespace

void addListExtras(HWND list, const ListOwner& owner) {
    // The tip belongs to the window that is being created; one of an earlier window is gone.
    if (cellTip.tip == nullptr || !IsWindow(cellTip.tip) || GetWindow(cellTip.tip, GW_OWNER) != owner.window) {
        cellTip = CellTip{};
        cellTip.tip = createTipWindow(owner);
        cellTip.scale = owner.scale;
    }
    if (cellTip.tip != nullptr) {
        TOOLINFOW tool = toolOf(list);
        tool.uFlags = TTF_TRACK;
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(cellTip.tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    SetWindowSubclass(list, listExtras, listExtrasSubclass, 0);
}

std::wstring shownCellTip() {
    return cellTip.list != nullptr && IsWindowVisible(cellTip.tip) ? cellTip.text : std::wstring();
}

}  // namespace sqm::ui
