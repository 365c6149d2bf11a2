// The help and the licence windows.
#pragma once

#include <windows.h>

namespace sqm::ui {

void showHelp();
void showLicences();
// The child ids of the help and the licence window: the text field, and the help's "OK".
inline constexpr int textWindowTextId = 1;
inline constexpr int textWindowOkId = 2;
// The keys of the help and the licence window: Escape closes either, Enter and "OK" the help,
// Tab moves between the help's text and "OK"; true when the message was used.
bool handleTextWindowKey(MSG& message);

}  // namespace sqm::ui
