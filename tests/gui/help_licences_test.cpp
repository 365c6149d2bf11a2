// The help box and the licence window of the real program, with the licence text the build
// embedded in this test program's resources.
#include <windows.h>

#include <string>
#include <vector>

#include <fitsio.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "app/change_texts.h"
#include "app/ids.h"
#include "app/layout.h"
#include "app/window.h"
#include "gui_fixture.h"
#include "velmora_version.h"

namespace sqm::test {
namespace {

using namespace sqm::ui;

std::vector<HWND> licenceWindows() {
    std::vector<HWND> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND handle, LPARAM list) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(handle, name, 64);
            if (std::wstring(name) == L"VelmoraLicenses") {
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(handle);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string embeddedLicenceBytes() {
    HRSRC found = FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(10));
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(GetModuleHandleW(nullptr), found);
    return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(GetModuleHandleW(nullptr), found));
}

std::wstring textOf(HWND handle) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(handle)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(handle, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring withCrLf(const std::wstring& text) {
    std::wstring shown;
    for (wchar_t c : text) {
        if (c == L'\n') shown += L'\r';
        shown += c;
    }
    return shown;
}

class HelpLicencesTest : public MainWindowTest {
protected:
    void TearDown() override {
        for (HWND licences : licenceWindows()) DestroyWindow(licences);
        MainWindowTest::TearDown();
    }
};

TEST_F(HelpLicencesTest, TheHelpButtonAndF1InAnyControlShowTheHelpText) {
    open();
    click(idHelp);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, toWide(helpText()));
    EXPECT_EQ(dialogs.messages[0].style, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_TRUE(dialogs.messages[0].text.starts_with(L"Velmora " VELMORA_VERSION " · Korvant\r\n\r\n1. CSV-Dateien"));
    EXPECT_NE(dialogs.messages[0].text.find(L"Lesemich.txt"), std::wstring::npos);

    for (int id : {idMaxGap, idCsvList, idPreviewList}) {
        dialogs.messages.clear();
        PostMessageW(control(id), WM_KEYDOWN, VK_F1, 0);
        pump();
        ASSERT_EQ(dialogs.messages.size(), 1u) << id;
        EXPECT_EQ(dialogs.messages[0].text, toWide(helpText())) << id;
    }
    // The key goes to the help alone; the edit it was typed into keeps its text.
    EXPECT_EQ(text(idMaxGap), L"1000");
}

TEST_F(HelpLicencesTest, TheLicenceWindowShowsTheWholeEmbeddedText) {
    open();
    click(idLicences);
    pump();
    EXPECT_TRUE(dialogs.messages.empty());
    const auto windows = licenceWindows();
    ASSERT_EQ(windows.size(), 1u);
    HWND licences = windows[0];
    EXPECT_EQ(GetWindow(licences, GW_OWNER), main);
    EXPECT_TRUE(IsWindowVisible(licences));
    EXPECT_EQ(textOf(licences), L"Velmora – Lizenzhinweise");

    const std::string embedded = embeddedLicenceBytes();
    ASSERT_FALSE(embedded.empty());
    EXPECT_FALSE(embedded.starts_with("\xEF\xBB\xBF"));
    EXPECT_EQ(embedded.find('\r'), std::string::npos);
    const std::wstring shown = textOf(GetDlgItem(licences, 1));
    EXPECT_EQ(shown, withCrLf(toWide(embedded)));

    // The headings name the versions that were really linked.
    const std::wstring rule(68, L'=');
    EXPECT_TRUE(shown.starts_with(L"Velmora – Lizenzhinweise der enthaltenen Laufzeitkomponenten\r\n" + rule + L"\r\n"));
    const std::wstring cfitsio = L"CFITSIO " + std::to_wstring(CFITSIO_MAJOR) + L"." + std::to_wstring(CFITSIO_MINOR) +
                                 L"." + std::to_wstring(CFITSIO_MICRO) + L" (NASA)";
    const std::wstring zlib = L"zlib " + toWide(ZLIB_VERSION);
    for (const std::wstring& heading : {cfitsio, zlib}) {
        EXPECT_NE(shown.find(L"\r\n" + rule + L"\r\n" + heading + L"\r\n" + rule + L"\r\n"), std::wstring::npos)
            << heading;
    }
    EXPECT_NE(shown.find(L"GCC-Laufzeitbibliotheken"), std::wstring::npos);
    EXPECT_NE(shown.find(L"GCC Runtime Library Exception"), std::wstring::npos);
    EXPECT_NE(shown.find(L"mingw-w64-Laufzeit"), std::wstring::npos);
    EXPECT_NE(shown.find(L"National Aeronautics and Space Administration"), std::wstring::npos);
    EXPECT_NE(shown.find(L"Jean-loup Gailly"), std::wstring::npos);
}

TEST_F(HelpLicencesTest, ASecondPressBringsTheOpenLicenceWindowBackInsteadOfOpeningAnother) {
    open();
    click(idLicences);
    pump();
    ASSERT_EQ(licenceWindows().size(), 1u);
    HWND first = licenceWindows()[0];

    ShowWindow(first, SW_MINIMIZE);
    pump();
    ASSERT_TRUE(IsIconic(first));
    click(idLicences);
    pump();
    EXPECT_EQ(licenceWindows(), std::vector<HWND>{first});
    EXPECT_FALSE(IsIconic(first));
    EXPECT_TRUE(IsWindowVisible(first));

    ShowWindow(first, SW_HIDE);
    click(idLicences);
    pump();
    EXPECT_EQ(licenceWindows(), std::vector<HWND>{first});
    EXPECT_TRUE(IsWindowVisible(first));

    // Once closed, the next press opens a new one; the class registered before is no error.
    SendMessageW(first, WM_CLOSE, 0, 0);
    pump();
    EXPECT_TRUE(licenceWindows().empty());
    click(idLicences);
    pump();
    EXPECT_EQ(licenceWindows().size(), 1u);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(HelpLicencesTest, TheTextKeepsItsMarginWhenTheLicenceWindowIsResized) {
    open();
    click(idLicences);
    pump();
    ASSERT_EQ(licenceWindows().size(), 1u);
    HWND licences = licenceWindows()[0];
    SetWindowPos(licences, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
    pump();
    RECT client{};
    GetClientRect(licences, &client);
    RECT edit{};
    GetWindowRect(GetDlgItem(licences, 1), &edit);
    MapWindowPoints(nullptr, licences, reinterpret_cast<POINT*>(&edit), 2);
    const Rect expected = licenceEditRect(client.right, client.bottom, uiScale);
    EXPECT_EQ(edit.left, expected.x);
    EXPECT_EQ(edit.top, expected.y);
    EXPECT_EQ(edit.right - edit.left, expected.width);
    EXPECT_EQ(edit.bottom - edit.top, expected.height);

    MINMAXINFO limits{};
    SendMessageW(licences, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, scaled(500, uiScale));
    EXPECT_EQ(limits.ptMinTrackSize.y, scaled(300, uiScale));
}

}  // namespace
}  // namespace sqm::test
