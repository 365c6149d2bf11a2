// Texts' sizes measured in the fonts the screen draws with.
#pragma once

#include <windows.h>

#include <string>

namespace sqm::ui {

// The width in pixels of one line of text in this font, as the screen draws it.
int textWidthPx(HFONT font, const std::wstring& text);

}  // namespace sqm::ui
