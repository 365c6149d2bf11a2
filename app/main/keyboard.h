// The main window's keyboard: Tab, Enter and Escape around the details pane, the default button.
#pragma once

#include <windows.h>

namespace sqm::ui {

// Lets Tab, Enter and Escape leave the multi-line details pane.
void letTabLeave(HWND details);
// The button Enter presses: the focused push button, otherwise "1. Vorschau erstellen".
int defaultButtonId();

}  // namespace sqm::ui
