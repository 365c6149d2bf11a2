// Drives a running Velmora.exe from outside, for screenshots and the package check: waits for
// the main window. With the first argument close, it closes the window as the user's close
// button does and waits until it is gone. Otherwise it presses "1. Vorschau erstellen", waits
// until the rows are shown and selects one row so that the details pane is filled. Then, by
// the first argument:
//   preview   (default) nothing more;
//   question  presses "2. Anwenden" and leaves the question on screen;
//   apply     presses "2. Anwenden", answers Yes, confirms the result box and waits until the
//             window shows the applied rows;
//   licences  presses "Lizenzen" and waits for the licence window;
//   help      presses "Hilfe" and waits for the help window;
//   maximised maximises the window;
//   restored  maximises the window and restores it again;
//   chart     presses "Nachtverlauf …" and waits for the chart window, which then shows the
//             selected row's marker highlighted;
//   clock     as chart, then presses "Uhr prüfen" there and waits until the check has made a
//             suggestion ("Korrektur übernehmen" enabled), shown with the dashed curve.
// With the second argument header-values, "Messwerte aus FITS-Header" is ticked first, so a
// night whose images carry the meter's values is previewed also without a log.
// For question and apply the folder names are left alone: under Wine a folder's creation time
// follows its content, so apply would rightly refuse to rename a folder whose images it renamed.
// Exits 0 when the state is on screen, 1 otherwise.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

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

struct BoxSearch {
    HWND owner = nullptr;
    HWND found = nullptr;
};

// A message box of the main window: a dialog-class window it owns.
HWND messageBoxOf(HWND owner) {
    BoxSearch search{owner, nullptr};
    EnumWindows(
        [](HWND handle, LPARAM data) -> BOOL {
            auto* state = reinterpret_cast<BoxSearch*>(data);
            wchar_t name[16] = {};
            GetClassNameW(handle, name, 16);
            if (std::wcscmp(name, L"#32770") == 0 && GetWindow(handle, GW_OWNER) == state->owner &&
                IsWindowVisible(handle)) {
                state->found = handle;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void press(HWND main, int id) {
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(main, id)));
}

// Answers the box that appears next with the given button; false when none appears.
bool answerBox(HWND main, int button) {
    HWND box = nullptr;
    if (!waitFor([&] { return (box = messageBoxOf(main)) != nullptr; }, 60000)) {
        return false;
    }
    Sleep(500);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    return waitFor([&] { return !IsWindow(box); }, 10000);
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "preview";
    const bool changes = std::strcmp(mode, "apply") == 0 || std::strcmp(mode, "question") == 0;

    HWND main = nullptr;
    if (!waitFor([&] { return (main = FindWindowW(L"VelmoraWindow", nullptr)) != nullptr; }, 60000)) {
        std::fprintf(stderr, "preview_driver: no Velmora window\n");
        return 1;
    }
    if (std::strcmp(mode, "close") == 0) {
        if (!waitFor([&] { return IsWindowVisible(main) != FALSE && GetDlgItem(main, 111) != nullptr; }, 30000)) {
            std::fprintf(stderr, "preview_driver: the Velmora window is not shown\n");
            return 1;
        }
        PostMessageW(main, WM_CLOSE, 0, 0);
        if (!waitFor([&] { return IsWindow(main) == FALSE; }, 30000)) {
            std::fprintf(stderr, "preview_driver: the Velmora window stays open after WM_CLOSE\n");
            return 1;
        }
        std::printf("window closed\n");
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[2], "header-values") == 0) {
        // Ticked once the window has made its controls and read its settings.
        if (!waitFor([&] { return IsWindowVisible(main) != FALSE && GetDlgItem(main, 127) != nullptr; }, 30000)) {
            std::fprintf(stderr, "preview_driver: no \"Messwerte aus FITS-Header\"\n");
            return 1;
        }
        SendMessageW(GetDlgItem(main, 127), BM_SETCHECK, BST_CHECKED, 0);
        press(main, 127);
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
    if (changes) {
        SendMessageW(GetDlgItem(main, 119), BM_SETCHECK, BST_UNCHECKED, 0);
        press(main, 119);
    }
    press(main, 111);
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

    if (changes) {
        press(main, 112);
        if (std::strcmp(mode, "question") == 0) {
            if (!waitFor([&] { return messageBoxOf(main) != nullptr; }, 60000)) {
                std::fprintf(stderr, "preview_driver: no question before the apply\n");
                return 1;
            }
            Sleep(1000);
            std::printf("question shown\n");
            return 0;
        }
        if (!answerBox(main, IDYES) || !answerBox(main, IDOK)) {
            std::fprintf(stderr, "preview_driver: the apply's question or result box did not come\n");
            return 1;
        }
        PostMessageW(previewList, WM_KEYDOWN, VK_HOME, 0);
        Sleep(1500);
        std::printf("apply shown\n");
        return 0;
    }
    if (std::strcmp(mode, "licences") == 0) {
        press(main, 120);
        if (!waitFor([&] { return FindWindowW(L"VelmoraLicenses", nullptr) != nullptr; }, 30000)) {
            std::fprintf(stderr, "preview_driver: no licence window\n");
            return 1;
        }
        Sleep(1500);
        std::printf("licences shown\n");
        return 0;
    }
    if (std::strcmp(mode, "help") == 0) {
        press(main, 115);
        if (!waitFor([&] { return FindWindowW(L"VelmoraHelp", nullptr) != nullptr; }, 30000)) {
            std::fprintf(stderr, "preview_driver: no help window\n");
            return 1;
        }
        Sleep(1500);
        std::printf("help shown\n");
        return 0;
    }
    if (std::strcmp(mode, "chart") == 0 || std::strcmp(mode, "clock") == 0) {
        press(main, 126);
        HWND chart = nullptr;
        if (!waitFor([&] { return (chart = FindWindowW(L"VelmoraNightChart", nullptr)) != nullptr; }, 30000)) {
            std::fprintf(stderr, "preview_driver: no chart window\n");
            return 1;
        }
        Sleep(1500);
        if (std::strcmp(mode, "clock") == 0) {
            // The chart window's own ids: "Uhr prüfen" 308, "Korrektur übernehmen" 309.
            press(chart, 308);
            if (!waitFor([&] { return IsWindowEnabled(GetDlgItem(chart, 309)) != FALSE; }, 120000)) {
                std::fprintf(stderr, "preview_driver: the clock check made no suggestion\n");
                return 1;
            }
            Sleep(1000);
        }
        std::printf("%s shown\n", mode);
        return 0;
    }
    if (std::strcmp(mode, "maximised") == 0 || std::strcmp(mode, "restored") == 0) {
        ShowWindow(main, SW_MAXIMIZE);
        Sleep(1500);
        if (std::strcmp(mode, "restored") == 0) {
            ShowWindow(main, SW_RESTORE);
            Sleep(1500);
        }
        std::printf("%s shown\n", mode);
        return 0;
    }
    std::printf("preview shown\n");
    return 0;
}
