// The real window on the screen it runs on: it and its minimum fit the work area, the preview
// list shows eight rows, no text is cut, a maximise-restore cycle leaves every control drawn at
// its place, and cut cells show their text in a tip. scripts/gui-screen.sh runs these tests on
// the virtual screens of field laptops (1366 x 768 at 96 and at 120 DPI, the two scales Windows
// offers there, and 1920 x 1080 at 144 DPI).
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/rules/ids.h"
#include "app/rules/layout.h"
#include "app/main/window.h"
#include "gui_fixture.h"
#include "plan/plan_records.h"
#include "app/common/list_views.h"
#include "app/common/text_conversion.h"

namespace sqm::test {
namespace {

using namespace sqm::ui;

// The window's controls; the clock hint counts only while it shows one, hidden otherwise.
std::vector<HWND> children(HWND parent) {
    std::vector<HWND> found;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (child == ui::window.clockHint && !IsWindowVisible(child)) continue;
        found.push_back(child);
    }
    return found;
}

std::wstring textOf(HWND handle) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(handle)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(handle, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The class name in lower case: the system spells "Static" and "Button" its own way.
std::wstring classOf(HWND handle) {
    wchar_t name[64] = {};
    GetClassNameW(handle, name, 64);
    std::wstring lower = name;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    return lower;
}

std::string narrow(const std::wstring& text) {
    return ui::toUtf8(text);
}

// A control's rectangle in its parent's client coordinates.
RECT placeOf(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::wstring describe(HWND control) {
    return classOf(control) + L" " + std::to_wstring(GetDlgCtrlID(control)) + L" \"" + textOf(control) + L"\"";
}

RECT workAreaOf(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcWork;
}

SIZE textSize(HWND control, const std::wstring& text) {
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return size;
}

bool inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

class WindowLayoutTest : public MainWindowTest {
protected:
    // Every control inside the client area and none over another.
    void expectEveryControlInside(const std::string& where) {
        RECT client{};
        GetClientRect(main, &client);
        const auto all = children(main);
        ASSERT_EQ(all.size(), 39u);
        for (HWND a : all) {
            const RECT ra = placeOf(a);
            EXPECT_TRUE(IsWindowVisible(a)) << where;
            EXPECT_TRUE(inside(ra, client)) << where << ": " << narrow(describe(a)) << " leaves the client area";
            for (HWND b : all) {
                if (a >= b) continue;
                RECT overlap{};
                const RECT rb = placeOf(b);
                EXPECT_FALSE(IntersectRect(&overlap, &ra, &rb))
                    << where << ": " << narrow(describe(a)) << " overlaps " << narrow(describe(b));
            }
        }
    }

    // Labels and check boxes show their whole text on one line; buttons show their text.
    void expectNoTextCut(const std::string& where) {
        const int box = GetSystemMetrics(SM_CXMENUCHECK);
        for (HWND control : children(main)) {
            const std::wstring name = classOf(control);
            const std::wstring text = textOf(control);
            if (text.empty() || (name != L"static" && name != L"button")) {
                continue;
            }
            RECT client{};
            GetClientRect(control, &client);
            const SIZE needed = textSize(control, text);
            const LONG_PTR type = GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
            const bool checkBox = name == L"button" && type == BS_AUTOCHECKBOX;
            const int room = client.right - (checkBox ? box : 0);
            EXPECT_LE(needed.cx, room) << where << ": " << narrow(describe(control)) << " is cut";
            EXPECT_LE(needed.cy, client.bottom) << where << ": " << narrow(describe(control)) << " is too low";
        }
    }

    void expectEightPreviewRows(const std::string& where) {
        EXPECT_GE(SendMessageW(control(idPreviewList), LVM_GETCOUNTPERPAGE, 0, 0), 8) << where;
    }

    void resizeTo(int width, int height) {
        SetWindowPos(main, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        pump();
    }
};

TEST_F(WindowLayoutTest, TheWindowAndItsMinimumFitTheWorkAreaWithEightPreviewRows) {
    makeNight();
    open({csv}, {object});
    const RECT work = workAreaOf(main);
    RECT frame{};
    GetWindowRect(main, &frame);
    EXPECT_TRUE(inside(frame, work)) << "the window opens outside the work area";
    expectEveryControlInside("opened");
    expectNoTextCut("opened");
    expectEightPreviewRows("opened");

    MINMAXINFO limits{};
    SendMessageW(main, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_LE(limits.ptMinTrackSize.x, work.right - work.left);
    EXPECT_LE(limits.ptMinTrackSize.y, work.bottom - work.top);
    EXPECT_EQ(limits.ptMinTrackSize.x, std::min<LONG>(scaled(minimumWidthUnits, uiScale), work.right - work.left));

    resizeTo(limits.ptMinTrackSize.x, limits.ptMinTrackSize.y);
    expectEveryControlInside("at the minimum size");
    expectNoTextCut("at the minimum size");
    expectEightPreviewRows("at the minimum size");

    ShowWindow(main, SW_MAXIMIZE);
    pump();
    expectEveryControlInside("maximised");
    expectNoTextCut("maximised");
    expectEightPreviewRows("maximised");
}

// The bottom row as drawn: each button shows its whole text with room beside it and keeps the
// row's gap to the next, opened, at the minimum size and maximised. At 125 % on a 1366 x 768
// screen "Nachtverlauf …" once stood against "Lizenzen".
TEST_F(WindowLayoutTest, TheBottomButtonsKeepTheirGapsAndShowTheirTexts) {
    open();
    auto expectRowTidy = [&](const std::string& where) {
        // One pixel less for the rounding of two scaled edges.
        const int gap = scaled(commandButtonGap, uiScale) - 1;
        for (std::size_t i = 0; i < commandButtons.size(); ++i) {
            HWND button = control(commandButtons[i].id);
            const RECT r = placeOf(button);
            const SIZE needed = textSize(button, textOf(button));
            EXPECT_GE(r.right - r.left, needed.cx + scaled(12, uiScale))
                << where << ": " << narrow(describe(button)) << " has no room beside its text";
            if (i + 1 < commandButtons.size()) {
                HWND next = control(commandButtons[i + 1].id);
                EXPECT_GE(placeOf(next).left - r.right, gap)
                    << where << ": " << narrow(describe(button)) << " stands against " << narrow(describe(next));
            }
        }
    };
    expectRowTidy("opened");
    MINMAXINFO limits{};
    SendMessageW(main, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    resizeTo(limits.ptMinTrackSize.x, limits.ptMinTrackSize.y);
    expectRowTidy("at the minimum size");
    ShowWindow(main, SW_MAXIMIZE);
    pump();
    expectRowTidy("maximised");
}

TEST_F(WindowLayoutTest, TheStatusColumnShowsTheLongestStatus) {
    open();
    HWND list = control(idPreviewList);
    const int column = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
    for (int status = 0; status <= static_cast<int>(ItemStatus::Restored); ++status) {
        const std::wstring text = toWide(statusText(static_cast<ItemStatus>(status)));
        const int width =
            static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
        EXPECT_FALSE(cellTextIsCut(width, column, uiScale)) << narrow(text);
    }
}

// What a window shows on the screen, its children included, as 0x00RRGGBB values.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;

    DWORD at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF; }
};

Picture pictureOf(HWND window, const RECT& area) {
    Picture picture;
    picture.width = area.right - area.left;
    picture.height = area.bottom - area.top;
    if (picture.width <= 0 || picture.height <= 0) return picture;
    HDC source = GetDCEx(window, nullptr, DCX_CACHE | DCX_WINDOW);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = picture.width;
    format.bmiHeader.biHeight = -picture.height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, picture.width, picture.height, source, area.left, area.top, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const DWORD*>(bits);
    picture.pixels.assign(pixels, pixels + static_cast<std::size_t>(picture.width) * picture.height);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return picture;
}

// The client area in the coordinates of the whole window.
RECT clientInWindow(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT frame{};
    GetWindowRect(window, &frame);
    OffsetRect(&client, -frame.left, -frame.top);
    return client;
}

// How much of a control's area shows something other than the window's background.
double drawnShare(HWND control) {
    RECT frame{};
    GetWindowRect(control, &frame);
    const Picture picture = pictureOf(control, {0, 0, frame.right - frame.left, frame.bottom - frame.top});
    if (picture.pixels.empty()) return 0.0;
    const DWORD background = (248u << 16) | (249u << 8) | 251u;  // RGB(248, 249, 251) as the DIB stores it
    std::size_t drawn = 0;
    for (DWORD pixel : picture.pixels) {
        if ((pixel & 0xFFFFFF) != background) ++drawn;
    }
    return static_cast<double>(drawn) / static_cast<double>(picture.pixels.size());
}

// How many pixels of two pictures of the same size differ, and the first of them.
struct Difference {
    int count = 0;
    POINT first{-1, -1};
};

Difference differenceOf(const Picture& a, const Picture& b) {
    Difference difference;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (a.at(x, y) != b.at(x, y) && difference.count++ == 0) difference.first = {x, y};
        }
    }
    return difference;
}

TEST_F(WindowLayoutTest, AfterMaximiseRestoreAndADragEveryControlIsDrawnAtItsRectangle) {
    makeNight();
    // The mouse off the window from the start: a list header it rested on keeps its hover look
    // until it is drawn anew, in one picture only.
    SetCursorPos(0, 0);
    open({csv}, {object});
    click(idPreview);
    waitUntilIdle();
    selectRow(idPreviewList, 1);
    // The mouse away from the window, so no control shows a hover state in one picture only.
    SetCursorPos(0, 0);
    pump();
    std::map<HWND, RECT> before;
    for (HWND child : children(main)) before[child] = placeOf(child);
    // The picture to compare with: the whole window drawn anew.
    RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
    const Picture shown = pictureOf(main, clientInWindow(main));
    RECT frame{};
    GetWindowRect(main, &frame);

    auto expectAsBefore = [&](const std::string& after) {
        pump();
        Sleep(200);
        pump();
        for (HWND child : children(main)) {
            const RECT now = placeOf(child);
            EXPECT_TRUE(EqualRect(&now, &before[child])) << after << ": " << narrow(describe(child)) << " moved";
            EXPECT_TRUE(IsWindowVisible(child)) << after << ": " << narrow(describe(child));
            // Labels show their dark text, buttons their face, lists and fields their white; a
            // control the window's background was painted over shows nothing else.
            EXPECT_GT(drawnShare(child), 0.01) << after << ": " << narrow(describe(child)) << " is not drawn";
        }
        // And nothing of the other layout stays behind: the window looks as before.
        const Picture again = pictureOf(main, clientInWindow(main));
        ASSERT_EQ(again.width, shown.width);
        ASSERT_EQ(again.height, shown.height);
        const Difference difference = differenceOf(shown, again);
        HWND where = difference.count > 0 ? ChildWindowFromPoint(main, difference.first) : nullptr;
        EXPECT_EQ(difference.count, 0) << after << ": first at " << difference.first.x << "," << difference.first.y
                                       << " in " << (where != nullptr ? narrow(describe(where)) : std::string("?"));
    };

    ShowWindow(main, SW_MAXIMIZE);
    pump();
    ShowWindow(main, SW_RESTORE);
    expectAsBefore("maximise and restore");

    // A drag of the frame: smaller step by step, then back.
    for (int step = 1; step <= 4; ++step) {
        SetWindowPos(main, nullptr, 0, 0, frame.right - frame.left - 60 * step, frame.bottom - frame.top - 40 * step,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        pump();
    }
    SetWindowPos(main, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    expectAsBefore("a drag");
}

TEST_F(WindowLayoutTest, ACutCellShowsItsWholeTextInATipAndACellThatFitsNone) {
    makeNight();
    open({csv}, {object});
    click(idPreview);
    waitUntilIdle();
    HWND list = control(idPreviewList);
    // "Neuer Name" narrowed so the new file name no longer fits.
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 5, scaled(40, uiScale));
    pump();
    auto hover = [&](int row, int column) {
        RECT cell{};
        cell.top = column;
        cell.left = LVIR_BOUNDS;
        SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
        POINT point{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        if (column == 0) point.x = cell.left + 4;
        POINT screen = point;
        ClientToScreen(list, &screen);
        SetCursorPos(screen.x, screen.y);
        SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(point.x, point.y));
    };
    hover(0, 5);
    EXPECT_EQ(shownCellTip(), cell(idPreviewList, 0, 5));
    EXPECT_EQ(shownCellTip(), L"Red_0001_SQM_20.60.fits");
    hover(0, 3);
    EXPECT_EQ(shownCellTip(), L"");
    hover(1, 5);
    EXPECT_EQ(shownCellTip(), L"Red_0002_SQM_20.70.fits");
}

TEST_F(WindowLayoutTest, AnEmptyListShowsAFocusFrameWhileItHasTheFocus) {
    open();
    HWND list = control(idCsvList);
    SetFocus(control(idMaxGap));
    pump();
    RECT frame{};
    GetWindowRect(list, &frame);
    const RECT whole{0, 0, frame.right - frame.left, frame.bottom - frame.top};
    const Picture unfocused = pictureOf(list, whole);
    SetFocus(list);
    pump();
    EXPECT_GT(differenceOf(unfocused, pictureOf(list, whole)).count, 0) << "no focus to be seen";
    SetFocus(control(idMaxGap));
    pump();
    EXPECT_EQ(differenceOf(unfocused, pictureOf(list, whole)).count, 0) << "the focus frame stays behind";
}

TEST_F(WindowLayoutTest, AListThatGetsTheFocusShowsAFocusedRow) {
    makeNight();
    open({csv}, {object});
    HWND list = control(idFolderList);
    ASSERT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), -1);
    SetFocus(list);
    pump();
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 0);
    // Only the focus moved there: the selection and the preview state are unchanged.
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
    EXPECT_EQ(statusLine(), L"Bereit · Windows 64-Bit · Version 1.5.0");
}

}  // namespace
}  // namespace sqm::test
