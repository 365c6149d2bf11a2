// The built-in documentation: the help and the licence notes, each in a window of its own that
// fits the work area and scrolls its text. The licence text is the RCDATA resource 2 that the
// build assembles from the notices of the linked components.
#include <string>
#include <string_view>

#include "app/rules/change_texts.h"
#include "app/rules/layout.h"
#include "base/error.h"
#include "app/common/multiline_edit.h"
#include "app/common/text_conversion.h"
#include "app/text_windows/help_licences.h"

namespace sqm::ui {

namespace {

// One window that shows a long text. At most one of each kind is open; `handle` is null when
// none is.
struct TextWindow {
    const wchar_t* className;
    const wchar_t* title;
    int widthUnits;   // the size it opens with, at most the work area
    int heightUnits;
    // The button that closes it, Enter's default: "OK" for the help, as a message box would have,
    // "Schließen" for the licences.
    const wchar_t* buttonText;
    const char* name; // in the messages when the window cannot be opened
    HWND handle = nullptr;
};

// The window the open text windows belong to, handed over when one is opened.
TextWindowOwner owner;

TextWindow helpWindow{L"VelmoraHelp", L"Velmora – Hilfe", 780, 720, L"OK", "Hilfefenster"};
TextWindow licenceWindow{L"VelmoraLicenses", L"Velmora – Lizenzhinweise", 900, 680, L"Schließen", "Lizenzfenster"};

// What WM_CREATE needs; it lives until CreateWindowExW returns.
struct TextWindowCreation {
    TextWindow* kind;
    const std::wstring* text;
};

TextWindow* kindOf(HWND handle) {
    return reinterpret_cast<TextWindow*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
}

// The resource keeps bare LF line ends; the edit control of older systems shows a line break
// only for CR LF, so the text gets CR LF for display.
std::wstring displayText(std::wstring_view text) {
    std::wstring shown;
    shown.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) {
            shown += L'\r';
        }
        shown += text[i];
    }
    return shown;
}

std::wstring embeddedLicenceText() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(10));  // RT_RCDATA
    HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(instance, found) : 0;
    if (bytes == nullptr || size == 0) {
        throw Error("Die eingebetteten Lizenzhinweise konnten nicht geladen werden.");
    }
    return toWide(std::string_view(static_cast<const char*>(bytes), size));
}

HWND createChild(HWND parent, const CREATESTRUCTW& creation, DWORD exStyle, const wchar_t* className,
                 const wchar_t* text, DWORD style, int id) {
    HWND child = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), creation.hInstance, nullptr);
    if (child != nullptr) {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(owner.font), TRUE);
    }
    return child;
}

LRESULT onTextWindowCreate(HWND handle, const CREATESTRUCTW& creation) {
    const auto& created = *static_cast<const TextWindowCreation*>(creation.lpCreateParams);
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created.kind));
    // Without ES_AUTOHSCROLL the lines wrap at the field's width, so only the height scrolls.
    HWND text = createChild(handle, creation, WS_EX_CLIENTEDGE, L"EDIT", L"",
                            WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE, textWindowTextId);
    if (text == nullptr) {
        return -1;
    }
    if (createChild(handle, creation, 0, L"BUTTON", created.kind->buttonText, WS_TABSTOP | BS_DEFPUSHBUTTON,
                    textWindowOkId) == nullptr) {
        return -1;
    }
    // Tab leads on to the button.
    letTabLeave(text);
    SendMessageW(text, EM_LIMITTEXT, 0x7FFFFFFE, 0);
    return SetWindowTextW(text, created.text->c_str()) ? 0 : -1;
}

void onTextWindowSize(HWND handle) {
    RECT client{};
    GetClientRect(handle, &client);
    const TextWindowLayout layout =
        textWindowLayout(client.right - client.left, client.bottom - client.top, owner.scale, true);
    MoveWindow(GetDlgItem(handle, textWindowTextId), layout.text.x, layout.text.y, layout.text.width,
               layout.text.height, TRUE);
    if (HWND ok = GetDlgItem(handle, textWindowOkId)) {
        MoveWindow(ok, layout.button.x, layout.button.y, layout.button.width, layout.button.height, TRUE);
    }
}

LRESULT CALLBACK textWindowProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: return onTextWindowCreate(handle, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
        case WM_SIZE: onTextWindowSize(handle); return 0;
        case WM_GETMINMAXINFO: {
            auto& info = *reinterpret_cast<MINMAXINFO*>(lParam);
            info.ptMinTrackSize.x = scaled(500, owner.scale);
            info.ptMinTrackSize.y = scaled(300, owner.scale);
            return 0;
        }
        case WM_COMMAND:
            // The button clicked, or its Space key; the text field's notifications change nothing.
            if (LOWORD(wParam) == textWindowOkId && HIWORD(wParam) == BN_CLICKED) {
                DestroyWindow(handle);
            }
            return 0;
        case WM_CLOSE: DestroyWindow(handle); return 0;
        case WM_DESTROY:
            if (TextWindow* kind = kindOf(handle); kind != nullptr && kind->handle == handle) {
                kind->handle = nullptr;
            }
            return 0;
        default: return DefWindowProcW(handle, message, wParam, lParam);
    }
}

// An open window comes back to the front instead of a second one opening; the text is read only
// when a new window needs it.
template <typename MakeText>
void showTextWindow(const TextWindowOwner& opener, TextWindow& kind, MakeText makeText) {
    if (kind.handle != nullptr && IsWindow(kind.handle)) {
        ShowWindow(kind.handle, IsIconic(kind.handle) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(kind.handle);
        return;
    }
    const std::wstring text = makeText();
    owner = opener;

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = textWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    windowClass.lpszClassName = kind.className;
    if (RegisterClassW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw Error(std::string(kind.name) + " konnte nicht registriert werden.");
    }

    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const Rect placed = initialWindowRect({work.left, work.top, work.right - work.left, work.bottom - work.top},
                                          kind.widthUnits, kind.heightUnits, owner.scale);
    TextWindowCreation creation{&kind, &text};
    kind.handle = CreateWindowExW(0, kind.className, kind.title, WS_OVERLAPPEDWINDOW, placed.x, placed.y, placed.width,
                                  placed.height, owner.window, nullptr, instance, &creation);
    if (kind.handle == nullptr) {
        throw Error(std::string(kind.name) + " konnte nicht geoeffnet werden.");
    }
    ShowWindow(kind.handle, SW_SHOW);
    SetFocus(GetDlgItem(kind.handle, textWindowTextId));
}

// Which open text window a key was typed into, if any.
TextWindow* textWindowOf(HWND target) {
    for (TextWindow* kind : {&helpWindow, &licenceWindow}) {
        if (kind->handle != nullptr && (target == kind->handle || IsChild(kind->handle, target))) {
            return kind;
        }
    }
    return nullptr;
}

}  // namespace

bool handleTextWindowKey(MSG& message) {
    TextWindow* kind = textWindowOf(message.hwnd);
    if (kind == nullptr) {
        return false;
    }
    if (message.message == WM_KEYDOWN && (message.wParam == VK_ESCAPE || message.wParam == VK_RETURN)) {
        SendMessageW(kind->handle, WM_CLOSE, 0, 0);
        return true;
    }
    // Tab between the text and the button, Space on the focused button.
    return IsDialogMessageW(kind->handle, &message);
}

void showHelp(const TextWindowOwner& opener) {
    showTextWindow(opener, helpWindow, [] { return toWide(helpText()); });
}

void showLicences(const TextWindowOwner& opener) {
    showTextWindow(opener, licenceWindow, [] { return displayText(embeddedLicenceText()); });
}

}  // namespace sqm::ui
