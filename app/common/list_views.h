// What every list view of the windows gets: tips with the whole text of cut cells and a visible focus.
#pragma once

#include <windows.h>

#include <string>

namespace sqm::ui {

// Tips with the whole text of cut cells and a visible keyboard focus for a list view.
void addListExtras(HWND list);
// The text of the cell tip on screen; empty when none is shown.
std::wstring shownCellTip();

}  // namespace sqm::ui
