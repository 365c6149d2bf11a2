// The window's text conversions: the platform's one UTF-8 <-> UTF-16 converter.
#include "platform/platform.h"
#include "app/common/text_conversion.h"

namespace sqm::ui {

std::wstring toWide(std::string_view utf8) { return os::toWide(utf8); }

std::string toUtf8(std::wstring_view wide) { return os::fromWide(wide); }

}  // namespace sqm::ui
