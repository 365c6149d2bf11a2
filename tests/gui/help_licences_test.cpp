// The help and the licence window of the real program, with the licence text the build embedded
// in this test program's resources. scripts/gui-screen.sh runs the ones named "...Fits..." on the
// virtual screens of field laptops as well.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <expat.h>
#include <fitsio.h>
#include <lz4.h>
#include <zlib.h>
#include <zstd.h>

#include <gtest/gtest.h>

#include "app/rules/change_texts.h"
#include "app/rules/ids.h"
#include "app/rules/layout.h"
#include "app/main/window.h"
#include "gui_fixture.h"
#include "velmora_version.h"
#include "app/common/text_conversion.h"
#include "app/text_windows/help_licences.h"

namespace sqm::test {
namespace {

using namespace sqm::ui;

// The top-level windows of this thread with the given class.
std::vector<HWND> windowsOfClass(const std::wstring& className) {
    struct Search {
        const std::wstring* className;
        std::vector<HWND> found;
    } search{&className, {}};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND handle, LPARAM parameter) -> BOOL {
            auto& wanted = *reinterpret_cast<Search*>(parameter);
            wchar_t name[64] = {};
            GetClassNameW(handle, name, 64);
            if (name == *wanted.className) {
                wanted.found.push_back(handle);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> licenceWindows() {
    return windowsOfClass(L"VelmoraLicenses");
}

std::vector<HWND> helpWindows() {
    return windowsOfClass(L"VelmoraHelp");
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

RECT workAreaOf(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcWork;
}

bool inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

RECT screenRectOf(HWND handle) {
    RECT r{};
    GetWindowRect(handle, &r);
    return r;
}

class HelpLicencesTest : public MainWindowTest {
protected:
    void TearDown() override {
        for (HWND licences : licenceWindows()) DestroyWindow(licences);
        for (HWND help : helpWindows()) DestroyWindow(help);
        MainWindowTest::TearDown();
    }

    // Opens the help with its button; the one help window.
    HWND openHelp() {
        click(idHelp);
        pump();
        const auto windows = helpWindows();
        return windows.size() == 1 ? windows[0] : nullptr;
    }

    // A key pressed where the focus is, through the message loop's keyboard rules.
    void press(WPARAM key) {
        HWND target = GetFocus() != nullptr ? GetFocus() : main;
        PostMessageW(target, WM_KEYDOWN, key, 1);
        PostMessageW(target, WM_KEYUP, key, 0xC0000001);
        pump();
    }
};

// The whole help text: the general paragraphs and the credit as they always were, then the
// topics; in a window of its own, not a message box that a long text pushes off the screen.
TEST_F(HelpLicencesTest, TheHelpButtonAndF1InAnyControlShowTheWholeHelpTextInItsWindow) {
    open();
    HWND help = openHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(GetWindow(help, GW_OWNER), main);
    EXPECT_TRUE(IsWindowVisible(help));
    EXPECT_EQ(textOf(help), L"Velmora – Hilfe");
    const std::wstring shown = textOf(GetDlgItem(help, 1));
    EXPECT_EQ(shown, toWide(helpText()));
    EXPECT_TRUE(shown.starts_with(L"Velmora " VELMORA_VERSION " · Korvant\r\n\r\n1. CSV-Dateien"));
    const std::size_t general = shown.find(L"Kurzanleitung und Versionshistorie: Lesemich.txt. Lizenzhinweise: "
                                           L"Schaltfläche Lizenzen.\r\n\r\nEntwickelt von Korvant");
    ASSERT_NE(general, std::wstring::npos);
    const std::size_t credit = shown.find(L"\r\nhttps://www.korvant.de/velmora\r\n\r\n");
    ASSERT_NE(credit, std::wstring::npos);
    for (const HelpTopic& topic : helpTopics()) {
        const std::size_t at = shown.find(L"\r\n\r\n" + toWide(topic.name) + L": " + toWide(topic.text));
        EXPECT_NE(at, std::wstring::npos) << topic.name;
        EXPECT_GT(at, credit) << topic.name;
    }
    EXPECT_EQ(GetFocus(), GetDlgItem(help, 1));

    // F1 anywhere brings the open help back instead of opening another.
    for (int id : {idMaxGap, idCsvList, idPreviewList}) {
        SetFocus(control(id));
        PostMessageW(control(id), WM_KEYDOWN, VK_F1, 0);
        pump();
        EXPECT_EQ(helpWindows(), std::vector<HWND>{help}) << id;
    }
    // Once closed, F1 in any control opens it again.
    for (int id : {idMaxGap, idCsvList, idPreviewList}) {
        for (HWND open : helpWindows()) SendMessageW(open, WM_CLOSE, 0, 0);
        pump();
        ASSERT_TRUE(helpWindows().empty());
        PostMessageW(control(id), WM_KEYDOWN, VK_F1, 0);
        pump();
        ASSERT_EQ(helpWindows().size(), 1u) << id;
        EXPECT_EQ(textOf(GetDlgItem(helpWindows()[0], 1)), toWide(helpText())) << id;
    }
    // The key goes to the help alone; the edit it was typed into keeps its text.
    EXPECT_EQ(text(idMaxGap), L"1000");
    EXPECT_TRUE(dialogs.messages.empty());
}

// On the screen it runs on (the laptop screens among them): the window, its text and "OK" lie
// within the work area, the lines wrap at the window's width, and the text scrolls to its last
// line, the credit's address.
TEST_F(HelpLicencesTest, TheHelpWindowFitsTheWorkAreaAndScrollsToItsLastLine) {
    open();
    HWND help = openHelp();
    ASSERT_NE(help, nullptr);
    const RECT work = workAreaOf(help);
    HWND edit = GetDlgItem(help, 1);
    HWND ok = GetDlgItem(help, textWindowOkId);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(inside(screenRectOf(help), work)) << "the help window leaves the work area";
    EXPECT_TRUE(inside(screenRectOf(ok), work)) << "OK lies off the screen";
    EXPECT_TRUE(IsWindowVisible(ok));
    EXPECT_EQ(textOf(ok), L"OK");

    RECT client{};
    GetClientRect(help, &client);
    const TextWindowLayout expected = textWindowLayout(client.right, client.bottom, uiScale, true);
    RECT placed = screenRectOf(edit);
    MapWindowPoints(nullptr, help, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, expected.text.x);
    EXPECT_EQ(placed.top, expected.text.y);
    EXPECT_EQ(placed.bottom - placed.top, expected.text.height);
    placed = screenRectOf(ok);
    MapWindowPoints(nullptr, help, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, expected.button.x);
    EXPECT_EQ(placed.top, expected.button.y);

    // Wrapped lines: nothing to scroll sideways.
    EXPECT_EQ(GetWindowLongPtrW(edit, GWL_STYLE) & (WS_HSCROLL | ES_AUTOHSCROLL), 0);
    // More lines than the field shows, so it must scroll; at the bottom the last one is visible.
    const LRESULT lines = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
    EXPECT_GT(lines, 20);
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    SendMessageW(edit, WM_VSCROLL, SB_BOTTOM, 0);
    pump();
    EXPECT_GT(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0) << "the text does not scroll";
    RECT textArea{};
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&textArea));
    const LRESULT lastCharacter = GetWindowTextLengthW(edit) - 1;
    const LRESULT position = SendMessageW(edit, EM_POSFROMCHAR, static_cast<WPARAM>(lastCharacter), 0);
    ASSERT_NE(position, -1) << "the last character is not shown";
    const POINT last{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    EXPECT_TRUE(PtInRect(&textArea, last)) << "the last line lies outside the field at " << last.x << "," << last.y;
}

// Both text windows close the same ways: Escape or Enter in the text or on their button, or a
// click on the button ("OK" for the help, "Schließen" for the licences).
TEST_F(HelpLicencesTest, EscapeEnterAndTheButtonCloseTheHelpAndTheLicencesAndLeaveTheMainWindowOpen) {
    open();
    struct Way {
        const char* name;
        bool focusOnButton;
        WPARAM key;  // zero: a click on the button
    };
    struct Kind {
        const char* name;
        int button;  // the main window's button that opens it
        const wchar_t* closeText;
    };
    for (const Kind& kind : {Kind{"help", idHelp, L"OK"}, Kind{"licences", idLicences, L"Schließen"}}) {
        for (const Way& way :
             {Way{"Escape in the text", false, VK_ESCAPE}, Way{"Enter in the text", false, VK_RETURN},
              Way{"Escape on the button", true, VK_ESCAPE}, Way{"Enter on the button", true, VK_RETURN},
              Way{"a click on the button", false, 0}}) {
            SCOPED_TRACE(std::string(kind.name) + ": " + way.name);
            click(kind.button);
            pump();
            const auto opened = kind.button == idHelp ? helpWindows() : licenceWindows();
            ASSERT_EQ(opened.size(), 1u);
            HWND shown = opened[0];
            EXPECT_EQ(textOf(GetDlgItem(shown, textWindowOkId)), kind.closeText);
            if (way.focusOnButton) {
                // Tab leads from the text to the button.
                ASSERT_EQ(GetFocus(), GetDlgItem(shown, 1));
                press(VK_TAB);
                ASSERT_EQ(GetFocus(), GetDlgItem(shown, textWindowOkId));
            }
            if (way.key != 0) {
                press(way.key);
            } else {
                SendMessageW(GetDlgItem(shown, textWindowOkId), BM_CLICK, 0, 0);
                pump();
            }
            EXPECT_FALSE(IsWindow(shown));
            EXPECT_TRUE(helpWindows().empty() && licenceWindows().empty());
            EXPECT_TRUE(IsWindow(main));
        }
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(HelpLicencesTest, TheLicenceWindowShowsTheWholeEmbeddedText) {
    open();
    click(idLicences);
    pump();
    EXPECT_TRUE(dialogs.messages.empty()) << (dialogs.messages.empty() ? "" : toUtf8(dialogs.messages[0].text));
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
    const auto version = [](int major, int minor, int micro) {
        return std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." + std::to_wstring(micro);
    };
    const std::wstring expat =
        L"expat " + version(XML_MAJOR_VERSION, XML_MINOR_VERSION, XML_MICRO_VERSION) + L" (XML-Parser)";
    const std::wstring lz4 =
        L"LZ4 " + version(LZ4_VERSION_MAJOR, LZ4_VERSION_MINOR, LZ4_VERSION_RELEASE) + L" (Bibliothek lib/)";
    const std::wstring zstd = L"Zstandard " + version(ZSTD_VERSION_MAJOR, ZSTD_VERSION_MINOR, ZSTD_VERSION_RELEASE) +
                              L" (libzstd, BSD-Lizenz)";
    for (const std::wstring& heading : {cfitsio, zlib, expat, lz4, zstd}) {
        EXPECT_NE(shown.find(L"\r\n" + rule + L"\r\n" + heading + L"\r\n" + rule + L"\r\n"), std::wstring::npos)
            << heading;
    }
    EXPECT_NE(shown.find(L"GCC-Laufzeitbibliotheken"), std::wstring::npos);
    EXPECT_NE(shown.find(L"GCC Runtime Library Exception"), std::wstring::npos);
    EXPECT_NE(shown.find(L"mingw-w64-Laufzeit"), std::wstring::npos);
    EXPECT_NE(shown.find(L"National Aeronautics and Space Administration"), std::wstring::npos);
    EXPECT_NE(shown.find(L"Jean-loup Gailly"), std::wstring::npos);
    // ERFA's BSD notice, which a binary must reproduce, with its conditions.
    EXPECT_NE(shown.find(L"\r\n" + rule + L"\r\nERFA 2.0.0 "), std::wstring::npos);
    EXPECT_NE(shown.find(L"Copyright (C) 2013-2014, NumFOCUS Foundation."), std::wstring::npos);
    EXPECT_NE(shown.find(L"Redistributions in binary form must reproduce the above copyright"), std::wstring::npos);
    // expat's MIT notice, LZ4's and Zstandard's BSD notices.
    EXPECT_NE(shown.find(L"Copyright (c) 2001-2022 Expat maintainers"), std::wstring::npos);
    EXPECT_NE(shown.find(L"LZ4 Library\r\nCopyright (c) 2011-2020, Yann Collet"), std::wstring::npos);
    EXPECT_NE(shown.find(L"BSD License\r\n\r\nFor Zstandard software"), std::wstring::npos);
    // One heading per component, in the order the programs name them.
    std::vector<std::wstring> lines;
    for (std::size_t start = 0; start <= shown.size();) {
        const std::size_t end = std::min(shown.find(L"\r\n", start), shown.size());
        lines.push_back(shown.substr(start, end - start));
        start = end + 2;
    }
    std::vector<std::wstring> headings;
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i] == rule && lines[i + 2] == rule) headings.push_back(lines[i + 1]);
    }
    ASSERT_EQ(headings.size(), 8u);
    const std::vector<std::wstring> starts{L"GCC-Laufzeitbibliotheken ", L"mingw-w64-Laufzeit ", L"CFITSIO ", L"zlib ",
                                           L"ERFA ", L"expat ", L"LZ4 ", L"Zstandard "};
    for (std::size_t i = 0; i < starts.size(); ++i) {
        EXPECT_TRUE(headings[i].starts_with(starts[i])) << toUtf8(headings[i]);
    }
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
    const Rect expected = textWindowLayout(client.right, client.bottom, uiScale, true).text;
    EXPECT_EQ(edit.left, expected.x);
    EXPECT_EQ(edit.top, expected.y);
    EXPECT_EQ(edit.right - edit.left, expected.width);
    EXPECT_EQ(edit.bottom - edit.top, expected.height);
    RECT button{};
    GetWindowRect(GetDlgItem(licences, textWindowOkId), &button);
    MapWindowPoints(nullptr, licences, reinterpret_cast<POINT*>(&button), 2);
    EXPECT_EQ(button.left, textWindowLayout(client.right, client.bottom, uiScale, true).button.x) << "\"Schließen\"";

    MINMAXINFO limits{};
    SendMessageW(licences, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, scaled(500, uiScale));
    EXPECT_EQ(limits.ptMinTrackSize.y, scaled(300, uiScale));
}

}  // namespace
}  // namespace sqm::test
