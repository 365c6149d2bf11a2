// The help and the licence windows.
#pragma once

#include <windows.h>

namespace sqm::ui {

// The window the help and the licence window belong to: they close with it and draw in its font
// at its scale (the screen's DPI / 96).
struct TextWindowOwner {
    HWND window = nullptr;
    HFONT font = nullptr;
    double scale = 1;
};

void showHelp(const TextWindowOwner& owner);
void showLicences(const TextWindowOwner& owner);
// The child ids of the help and the licence window: the text field, and the help's "OK".
inline constexpr int textWindowTextId = 1;
inline constexpr int textWindowOkId = 2;
// The keys of the help and the licence window: Escape closes either, Enter and "OK" the help,
// Tab moves between the help's text and "OK"; true when the message was used.
bool handleTextWindowKey(MSG& message);

}  // namespace sqm::ui
