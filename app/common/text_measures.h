// The texts' sizes the layout needs, measured in the fonts the screen draws with.
#pragma once

#include <windows.h>

#include <string>

#include "app/rules/layout.h"

namespace sqm::ui {

// The widths and heights the layout needs, in layout units.
TextMeasures measureTexts();

// The width in pixels of one line of text in this font, as the screen draws it.
int textWidthPx(HFONT font, const std::wstring& text);

}  // namespace sqm::ui
