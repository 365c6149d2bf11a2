// A control's text, read and written whole.
#pragma once

#include <windows.h>

#include <string>

namespace sqm::ui {

std::wstring windowText(HWND control);
void setText(HWND control, const std::wstring& text);

}  // namespace sqm::ui
