// The built-in documentation: the help box and the licence window, whose text is the RCDATA
// resource 2 that the build assembles from the notices of the linked components.
#include <string>
#include <string_view>

#include "app/change_texts.h"
#include "app/layout.h"
#include "app/window.h"
#include "base/error.h"

namespace sqm::ui {

namespace {

const wchar_t* const licenceClassName = L"VelmoraLicenses";
// The edit is found again by this id in onLicenceSize and showLicences, so its handle is not
// stored.
constexpr int licenceEditId = 1;

// At most one licence window; null when none is open.
HWND licenceWindow = nullptr;

// The resource keeps bare LF line ends; the edit control of older systems shows a line break
// only for CR LF, so the text gets CR LF for display.
std::wstring licenceDisplayText(std::wstring_view text) {
    std::wstring shown;
    shown.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A line feed that already follows a carriage return stays as it is: "a\r\nb" is
        // unchanged, "a\nb" becomes "a\r\nb", and in "\n\n" both line feeds get one. The test for
        // index 0 comes first because there is no character before it to look at.
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) {
            shown += L'\r';
        }
        shown += text[i];
    }
    return shown;
}

// Finding, loading and locking are chained through null, so one check covers a failure of any step
// and an empty resource as well. The bytes have no terminator, hence the explicit size, and they
// stay in the module's memory, which needs no release.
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

// Runs inside CreateWindowExW: a result of -1 destroys the new window and makes that call return
// null, which showLicences turns into an Error. The edit starts with an empty rectangle and gets
// its real one from onLicenceSize.
LRESULT onLicenceCreate(HWND handle, const CREATESTRUCTW& creation) {
    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_AUTOVSCROLL |
                                    ES_MULTILINE,
                                0, 0, 0, 0, handle, reinterpret_cast<HMENU>(static_cast<INT_PTR>(licenceEditId)),
                                creation.hInstance, nullptr);
    if (edit == nullptr) {
        return -1;
    }
    SendMessageW(edit, EM_LIMITTEXT, 0x7FFFFFFE, 0);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(window.normalFont), TRUE);
    // The creation parameter must point to a std::wstring; the control takes its own copy of the
    // text here.
    const auto* text = static_cast<const std::wstring*>(creation.lpCreateParams);
    return SetWindowTextW(edit, text->c_str()) ? 0 : -1;
}

void onLicenceSize(HWND handle) {
    RECT client{};
    GetClientRect(handle, &client);
    const Rect edit = licenceEditRect(client.right - client.left, client.bottom - client.top, uiScale);
    MoveWindow(GetDlgItem(handle, licenceEditId), edit.x, edit.y, edit.width, edit.height, TRUE);
}

LRESULT CALLBACK licenceProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: return onLicenceCreate(handle, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
        case WM_SIZE: onLicenceSize(handle); return 0;
        case WM_GETMINMAXINFO: {
            auto& info = *reinterpret_cast<MINMAXINFO*>(lParam);
            // The limits apply to the whole window including its frame, in pixels: at scale 1.5
            // they are 750 by 450.
            info.ptMinTrackSize.x = scaled(500, uiScale);
            info.ptMinTrackSize.y = scaled(300, uiScale);
            return 0;
        }
        case WM_CLOSE: DestroyWindow(handle); return 0;
        case WM_DESTROY:
            // When WM_CREATE fails, this message arrives before showLicences has stored a handle,
            // so the comparison keeps the global as it was. After a normal close it becomes null,
            // and the next showLicences builds a new window.
            if (licenceWindow == handle) {
                licenceWindow = nullptr;
            }
            return 0;
        default: return DefWindowProcW(handle, message, wParam, lParam);
    }
}

}  // namespace

bool closeLicencesOnEscape(const MSG& message) {
    if (message.message != WM_KEYDOWN || message.wParam != VK_ESCAPE || licenceWindow == nullptr) {
        return false;
    }
    // The focus is normally in the edit, so the key message carries the child's handle rather than
    // the window's. Escape pressed in another window is left alone.
    if (message.hwnd != licenceWindow && !IsChild(licenceWindow, message.hwnd)) {
        return false;
    }
    // Sent rather than posted, so the window is already destroyed and licenceWindow null when true
    // tells the caller that the key is used up.
    SendMessageW(licenceWindow, WM_CLOSE, 0, 0);
    return true;
}

void showHelp() {
    showMessage(toWide(helpText()), MB_ICONINFORMATION);
}

void showLicences() {
    if (licenceWindow != nullptr && IsWindow(licenceWindow)) {
        ShowWindow(licenceWindow, IsIconic(licenceWindow) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(licenceWindow);
        return;
    }
    // The text is prepared first: if the resource cannot be loaded, the exception leaves before a
    // class or window has been created.
    const std::wstring text = licenceDisplayText(embeddedLicenceText());

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW licenceClass{};
    licenceClass.lpfnWndProc = licenceProcedure;
    licenceClass.hInstance = instance;
    licenceClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    licenceClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    licenceClass.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    licenceClass.lpszClassName = licenceClassName;
    // The class stays registered after the window closes, so a second opening meets
    // ERROR_CLASS_ALREADY_EXISTS and simply goes on with the existing class.
    if (RegisterClassW(&licenceClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw Error("Lizenzfenster konnte nicht registriert werden.");
    }

    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const Rect placed =
        initialWindowRect({work.left, work.top, work.right - work.left, work.bottom - work.top}, 900, 680, uiScale);
    // The text outlives the window's creation, which is all the window needs it for.
    licenceWindow = CreateWindowExW(0, licenceClassName, L"Velmora – Lizenzhinweise", WS_OVERLAPPEDWINDOW, placed.x,
                                    placed.y, placed.width, placed.height, window.main, nullptr, instance,
                                    const_cast<std::wstring*>(&text));
    if (licenceWindow == nullptr) {
        throw Error("Lizenzfenster konnte nicht geoeffnet werden.");
    }
    ShowWindow(licenceWindow, SW_SHOW);
    // With the focus in the edit, the arrow and page keys scroll the text at once.
    SetFocus(GetDlgItem(licenceWindow, licenceEditId));
}

}  // namespace sqm::ui
