// A control's text, read and written whole.
#include "app/common/control_text.h"

namespace sqm::ui {

// The buffer has one character more for the NUL that GetWindowTextW writes; resizing to the copied
// count drops it, and a failed read gives an empty string.
std::wstring windowText(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

void setText(HWND control, const std::wstring& text) {
    SetWindowTextW(control, text.c_str());
}

}  // namespace sqm::ui
