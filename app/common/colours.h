// The colours both windows paint with, so that the chart window sits beside the main window as
// one program.
#pragma once

#include <windows.h>

namespace sqm::ui {

// Behind every control and every text the windows draw themselves.
inline constexpr COLORREF backgroundColour = RGB(248, 249, 251);
// The main window's title and the chart window's labels.
inline constexpr COLORREF titleColour = RGB(29, 59, 92);

}  // namespace sqm::ui
