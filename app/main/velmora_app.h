// The window program as a library: the process start, the main window and its message loop.
// Velmora.exe only calls runApplication; a test program uses the pieces to open the real
// window, drive it with messages and close it again.
#pragma once

#include <windows.h>

namespace sqm::ui {

// DPI awareness, the screen scale, COM (single-threaded apartment), the common controls and
// the window class.
void startProcess(HINSTANCE instance);

// Creates, shows and paints the main window; nullptr when it cannot be created.
HWND openMainWindow(HINSTANCE instance, int showCommand);

// The keyboard rules of the message loop: F1 opens the help from anywhere, Tab and the keys of
// dialogs move between controls. True when the message was handled and must not be dispatched.
bool preTranslateMessage(MSG& message);

// Deletes the fonts and the brush of a window that has been destroyed.
void releaseWindowResources();

// releaseWindowResources and the end of COM.
void endProcess();

// The whole program: start, window, message loop, end. Returns the process exit code.
int runApplication(HINSTANCE instance, int showCommand);

}  // namespace sqm::ui
