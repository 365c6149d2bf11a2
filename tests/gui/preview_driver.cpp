// Drives a running Velmora.exe from outside, for screenshots: waits for the main window,
// presses "1. Vorschau erstellen", waits until the rows are shown and selects one row so that
// the details pane is filled. Exits 0 when the preview is on screen, 1 otherwise.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

namespace {

template <class Condition>
bool waitFor(Condition condition, DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetTickCount64() < end) {
        if (condition()) {
            return true;
        }
        Sleep(100);
    }
    return false;
}

}  // namespace

int main() {
    HWND main = nullptr;
    if (!waitFor([&] { return (main = FindWindowW(L"VelmoraWindow", nullptr)) != nullptr; }, 60000)) {
        std::fprintf(stderr, "preview_driver: no Velmora window\n");
        return 1;
    }
    // The window is found while it still creates its controls; the button exists and is
    // enabled once both lists are filled.
    HWND previewButton = nullptr;
    HWND previewList = nullptr;
    const bool ready = waitFor(
        [&] {
            previewButton = GetDlgItem(main, 111);
            previewList = GetDlgItem(main, 116);
            return previewButton != nullptr && previewList != nullptr && IsWindowEnabled(previewButton) != FALSE;
        },
        30000);
    if (!ready) {
        std::fprintf(stderr, "preview_driver: \"1. Vorschau erstellen\" stays disabled\n");
        return 1;
    }
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(111, BN_CLICKED), reinterpret_cast<LPARAM>(previewButton));
    const bool shown = waitFor(
        [&] {
            return SendMessageW(previewList, LVM_GETITEMCOUNT, 0, 0) > 0 && IsWindowEnabled(previewButton) != FALSE;
        },
        120000);
    if (!shown) {
        std::fprintf(stderr, "preview_driver: no preview rows\n");
        return 1;
    }
    // The list takes the focus and moves its selection like a user pressing the arrow keys.
    PostMessageW(previewList, WM_KEYDOWN, VK_HOME, 0);
    PostMessageW(previewList, WM_KEYDOWN, VK_DOWN, 0);
    Sleep(1500);
    std::printf("preview shown\n");
    return 0;
}
