// A text's width as the screen draws it: where "Segoe UI" is missing, the font that stands in
// for it may be wider, and a label cut to its standard width would hide its end.
#include "app/common/text_measures.h"

namespace sqm::ui {

int textWidthPx(HFONT font, const std::wstring& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

}  // namespace sqm::ui
