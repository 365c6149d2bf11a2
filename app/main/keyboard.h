// The main window's keyboard: the default button.
#pragma once

#include <windows.h>

namespace sqm::ui {

// The button Enter presses: the focused push button, otherwise "1. Vorschau erstellen".
int defaultButtonId();

}  // namespace sqm::ui
