// The keys of a read-only multi-line text field inside a window with a keyboard of its own.
#pragma once

#include <windows.h>

namespace sqm::ui {

// Lets Tab, Enter and Escape leave the multi-line field `edit` for the window's own rules.
void letTabLeave(HWND edit);

}  // namespace sqm::ui
