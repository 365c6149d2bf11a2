// The one guard every window procedure runs its dispatch in.
#pragma once

#include <windows.h>

#include <string>

namespace sqm::ui {

// Shows a UTF-8 message of what a handler did not finish.
using ErrorShower = void (*)(const std::string& message);

// Runs a window's message dispatch so that no exception crosses back into the system: whatever
// a handler did not finish is shown by `showError`, and the message gets its default handling.
LRESULT dispatchGuarded(ErrorShower showError, LRESULT (*dispatch)(HWND, UINT, WPARAM, LPARAM), HWND handle,
                        UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace sqm::ui
