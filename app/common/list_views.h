// What every list view of the windows gets: tips with the whole text of cut cells and a visible focus.
#pragma once

#include <windows.h>

#include <string>

namespace sqm::ui {

// The window the lists sit in: it owns the one cell tip, which shows in its font at its scale
// (the screen's DPI / 96).
struct ListOwner {
    HWND window = nullptr;
    HFONT font = nullptr;
    double scale = 1;
};

// Tips with the whole text of cut cells and a visible keyboard focus for a list view of `owner`.
void addListExtras(HWND list, const ListOwner& owner);
// The text of the cell tip on screen; empty when none is shown.
std::wstring shownCellTip();

}  // namespace sqm::ui
