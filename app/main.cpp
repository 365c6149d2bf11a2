// Velmora.exe: the window program.
#include <windows.h>

#include "app/main/velmora_app.h"

// Passes control to runApplication, whose result becomes the process exit code.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    return sqm::ui::runApplication(instance, showCommand);
}
