// Text at the boundary between the logic, which speaks UTF-8, and the window, which speaks UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace sqm::ui {

// Text at the boundary: the logic speaks UTF-8, the window UTF-16.
std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

}  // namespace sqm::ui
