// The "Nachtverlauf" window of the real program: it opens for a held preview, follows a new or
// stale preview, keeps its highlighted marker and the preview list's selected row in step both
// ways, shows the night of the selected row, steps between nights and saves the chart as SVG.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/chart/chart_window.h"
#include "app/rules/ids.h"
#include "app/main/window.h"
#include "gui_fixture.h"
#include "plan/plan_records.h"
#include "support/fits_builder.h"
#include "support/occurrences.h"
#include "app/common/text_conversion.h"
#include "app/common/text_measures.h"

namespace sqm::test {
namespace {

using namespace sqm::ui;

class NightChartTest : public MainWindowTest {
protected:
    void previewNight() {
        makeNight();
        open({csv}, {object});
        click(idPreview);
        waitUntilIdle();
    }

    // Two nights, one image each: Red_0001 on the first, Red_0002 on the second.
    void previewTwoNights() {
        csv = temp / "nights" / "sqm.csv";
        writeFile(csv,
                  "date;time;mpsas\r\n"
                  "2024-03-01;21:00:00;20,50\r\n"
                  "2024-03-01;21:01:00;20,60\r\n"
                  "2024-03-02;22:00:00;21,10\r\n"
                  "2024-03-02;22:01:00;21,20\r\n");
        object = temp / "nights" / "M42";
        writeFile(object / "Red" / "Red_0001.fits",
                  fitsImage({card("DATE-OBS", fitsString("2024-03-01T20:00:20")), card("EXPTIME", "20")}));
        writeFile(object / "Red" / "Red_0002.fits",
                  fitsImage({card("DATE-OBS", fitsString("2024-03-02T21:00:50")), card("EXPTIME", "20")}));
        open({csv}, {object});
        click(idPreview);
        waitUntilIdle();
    }

    // Opens the window and waits until its chart is built.
    HWND openChart() {
        click(idNightChart);
        waitUntilIdle();
        return nightChartView().handle;
    }

    void applySite(HWND chart, const wchar_t* site) {
        SetWindowTextW(GetDlgItem(chart, idChartSite), site);
        SendMessageW(chart, WM_COMMAND, MAKEWPARAM(idChartSiteApply, BN_CLICKED), 0);
        waitUntilIdle();
    }

    std::wstring tipOf(HWND chart, std::size_t item) {
        const auto at = nightChartMarkerPoint(item);
        if (!at.has_value()) return L"(no marker)";
        SendMessageW(chart, WM_MOUSEMOVE, 0, MAKELPARAM(at->x, at->y));
        return nightChartView().tip;
    }

    void clickAt(HWND chart, POINT at) {
        SendMessageW(chart, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        SendMessageW(chart, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        pump();
    }

    // A key pressed where the focus is, through the message loop's keyboard rules.
    void press(WPARAM key) {
        HWND target = GetFocus();
        ASSERT_NE(target, nullptr);
        PostMessageW(target, WM_KEYDOWN, key, 1);
        PostMessageW(target, WM_KEYUP, key, 0xC0000001);
        pump();
    }

    static void holdShift(bool down) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = down ? 0x80 : 0;
        SetKeyboardState(keys);
    }

    // The chart window in front with the keyboard's focus on one of its controls.
    HWND activeChart() {
        HWND chart = openChart();
        if (chart == nullptr) return nullptr;
        SetActiveWindow(chart);
        SetForegroundWindow(chart);
        pump();
        return chart;
    }

    int selectedPreviewRow() const {
        return static_cast<int>(
            SendMessageW(control(idPreviewList), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
};

TEST_F(NightChartTest, TheButtonOpensTheChartOfAHeldPreviewCurrentOrStale) {
    makeNight();
    open({csv}, {object});
    EXPECT_FALSE(enabled(idNightChart));
    EXPECT_EQ(text(idNightChart), L"Nachtverlauf …");
    click(idPreview);
    waitUntilIdle();
    EXPECT_TRUE(enabled(idNightChart));
    setEditText(idMaxGap, L"900");
    EXPECT_TRUE(enabled(idNightChart)) << "a stale preview can still be looked at";

    HWND chart = openChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(IsWindowVisible(chart));
    EXPECT_EQ(GetWindow(chart, GW_OWNER), main);
    // A second press brings the same window back instead of opening another.
    EXPECT_EQ(openChart(), chart);
}

// Run on the field laptops' screens too (scripts/gui-screen.sh): at 150 % as at 100 %.
TEST_F(NightChartTest, TheWindowFitsTheScreenAndItsControlsShowTheirTextsApart) {
    previewNight();
    HWND chart = openChart();
    ASSERT_NE(chart, nullptr);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(chart, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT frame{};
    GetWindowRect(chart, &frame);
    EXPECT_TRUE(frame.left >= monitor.rcWork.left && frame.top >= monitor.rcWork.top &&
                frame.right <= monitor.rcWork.right && frame.bottom <= monitor.rcWork.bottom);
    RECT client{};
    GetClientRect(chart, &client);
    std::vector<std::pair<HWND, RECT>> placed;
    for (HWND child = GetWindow(chart, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, chart, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
            << GetDlgCtrlID(child);
        for (const auto& [other, o] : placed) {
            RECT overlap{};
            EXPECT_FALSE(IntersectRect(&overlap, &r, &o)) << GetDlgCtrlID(child) << " overlaps " << GetDlgCtrlID(other);
        }
        placed.emplace_back(child, r);
        // A button or label shows its whole text.
        const int length = GetWindowTextLengthW(child);
        if (length == 0 || GetDlgCtrlID(child) == idChartSite || GetDlgCtrlID(child) == idChartTitle) continue;
        std::wstring label(static_cast<std::size_t>(length) + 1, L'\0');
        label.resize(static_cast<std::size_t>(GetWindowTextW(child, label.data(), length + 1)));
        HDC dc = GetDC(child);
        HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
        SIZE needed{};
        GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &needed);
        SelectObject(dc, previous);
        ReleaseDC(child, dc);
        EXPECT_LE(needed.cx, r.right - r.left) << toUtf8(label) << " is cut";
    }
    EXPECT_EQ(placed.size(), 9u);
    // The markers are where a click finds them at this DPI as well.
    const auto first = nightChartMarkerPoint(0);
    ASSERT_TRUE(first.has_value());
    clickAt(chart, *first);
    EXPECT_EQ(selectedPreviewRow(), 0);
}

TEST_F(NightChartTest, ANewPreviewRedrawsTheChartAndAStaleOneGreysIt) {
    previewNight();
    ASSERT_NE(openChart(), nullptr);
    NightChartView view = nightChartView();
    EXPECT_TRUE(view.hasChart);
    EXPECT_TRUE(view.current);
    EXPECT_EQ(view.nights, 1u);
    EXPECT_EQ(view.title.find(L"veraltet"), std::wstring::npos);

    setEditText(idClockCorrection, L"1");
    view = nightChartView();
    EXPECT_TRUE(view.hasChart);
    EXPECT_FALSE(view.current);
    EXPECT_NE(view.title.find(L"veraltet"), std::wstring::npos);

    click(idPreview);
    waitUntilIdle();
    view = nightChartView();
    EXPECT_TRUE(view.hasChart);
    EXPECT_TRUE(view.current);
    EXPECT_EQ(view.title.find(L"veraltet"), std::wstring::npos);
}

// The preview is made again from a changed log: the same images, the same count of rows, new
// values. The chart must show the new ones, wherever the new preview happens to lie in memory.
TEST_F(NightChartTest, ANewPreviewOfTheSameCountShowsItsOwnValues) {
    previewNight();
    HWND chart = openChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_NE(tipOf(chart, 1).find(L"20.70"), std::wstring::npos) << toUtf8(tipOf(chart, 1));

    const int rows = rowCount(idPreviewList);
    writeFile(csv,
              "date;time;mpsas\r\n"
              "2024-03-01;21:00:00;19,50\r\n"
              "2024-03-01;21:01:00;19,60\r\n"
              "2024-03-01;21:02:00;19,80\r\n");
    click(idPreview);
    waitUntilIdle();
    ASSERT_EQ(rowCount(idPreviewList), rows);
    ASSERT_TRUE(nightChartView().hasChart);
    EXPECT_NE(tipOf(chart, 1).find(L"19.80"), std::wstring::npos) << toUtf8(tipOf(chart, 1));
}

// The chart is built on a thread of its own: the window that asks for it answers before the
// chart is there, shows that it is being built, and shows the chart once it arrives. Nothing
// here waits for a time: the finished chart reaches the window only by a message, and no message
// is handled between opening the window and the first look.
TEST_F(NightChartTest, TheChartIsBuiltWhileTheWindowGoesOnAnswering) {
    previewNight();
    click(idNightChart);
    NightChartView view = nightChartView();
    ASSERT_NE(view.handle, nullptr);
    EXPECT_TRUE(view.building);
    EXPECT_FALSE(view.hasChart);
    EXPECT_EQ(view.message, L"Der Nachtverlauf wird erstellt …");
    EXPECT_TRUE(enabled(idPreview)) << "the main window stays usable";
    // It paints and answers while the chart is being built.
    RedrawWindow(view.handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_FALSE(nightChartMarkerPoint(0).has_value());
    SendMessageW(view.handle, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
    EXPECT_EQ(SendMessageW(view.handle, WM_COMMAND, MAKEWPARAM(idChartNext, BN_CLICKED), 0), 0);

    waitUntilIdle();
    view = nightChartView();
    EXPECT_FALSE(view.building);
    EXPECT_TRUE(view.hasChart);
    EXPECT_EQ(view.nights, 1u);
    EXPECT_TRUE(nightChartMarkerPoint(0).has_value());
}

// A preview made while the chart of the one before is still being built: the window waits for
// the new preview's chart and drops the older one when it arrives.
TEST_F(NightChartTest, AChartOfAnOlderPreviewIsDropped) {
    previewTwoNights();
    click(idNightChart);
    ASSERT_TRUE(nightChartView().building);
    // The old build may finish while this preview runs; its result must not be taken for the
    // new preview's.
    writeFile(csv,
              "date;time;mpsas\r\n"
              "2024-03-01;21:00:00;20,50\r\n"
              "2024-03-01;21:01:00;20,60\r\n");
    std::filesystem::remove(object / "Red" / "Red_0002.fits");
    click(idPreview);
    waitUntilIdle();
    const NightChartView view = nightChartView();
    ASSERT_TRUE(view.hasChart);
    EXPECT_EQ(view.nights, 1u) << "the chart of the new preview, one night";
}

TEST_F(NightChartTest, SelectingARowHighlightsItsMarkerAndClickingAMarkerSelectsItsRow) {
    previewNight();
    HWND chart = openChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_FALSE(nightChartView().highlighted.has_value());

    selectRow(idPreviewList, 1);
    EXPECT_EQ(nightChartView().highlighted, std::optional<std::size_t>(1));

    const auto first = nightChartMarkerPoint(0);
    ASSERT_TRUE(first.has_value());
    clickAt(chart, *first);
    EXPECT_EQ(selectedPreviewRow(), 0);
    EXPECT_EQ(nightChartView().highlighted, std::optional<std::size_t>(0));
    EXPECT_NE(text(idDetails).find(L"Red_0001.fits"), std::wstring::npos) << "the details follow the click";

    // A folder row has no marker: nothing is highlighted.
    selectRow(idPreviewList, rowCount(idPreviewList) - 1);
    EXPECT_FALSE(nightChartView().highlighted.has_value());
}

// The tip of an image without a valid reading, whose red mark sits on the time axis right above
// "Uhr prüfen" and "Korrektur übernehmen": on the laptop screens it stays inside the window and
// clear of every control, which would hide it.
TEST_F(NightChartTest, TheWindowFitsTheTipOfAnImageWithoutReadingClearOfItsButtons) {
    makeNight();
    writeFile(object / "Red" / "Red_0003.fits",
              fitsImage({card("DATE-OBS", fitsString("2024-03-01T20:40:00")), card("EXPTIME", "20")}));
    open({csv}, {object});
    click(idPreview);
    waitUntilIdle();
    std::size_t late = window.planRows.size();
    for (std::size_t i = 0; i < window.planRows.size(); ++i) {
        if (window.planRows[i].source.filename() == "Red_0003.fits") late = i;
    }
    ASSERT_LT(late, window.planRows.size());
    ASSERT_EQ(window.planRows[late].status, ItemStatus::Skipped);
    HWND chart = openChart();
    ASSERT_NE(chart, nullptr);
    const auto mark = nightChartMarkerPoint(late);
    ASSERT_TRUE(mark.has_value());
    SendMessageW(chart, WM_MOUSEMOVE, 0, MAKELPARAM(mark->x, mark->y));
    const NightChartView view = nightChartView();
    ASSERT_NE(view.tip.find(L"Red_0003.fits"), std::wstring::npos) << toUtf8(view.tip);
    RECT client{};
    GetClientRect(chart, &client);
    const RECT tip = view.tipBox;
    EXPECT_TRUE(tip.left >= 0 && tip.top >= 0 && tip.right <= client.right && tip.bottom <= client.bottom)
        << tip.left << "," << tip.top << " " << tip.right << "," << tip.bottom;
    for (HWND child = GetWindow(chart, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, chart, reinterpret_cast<POINT*>(&r), 2);
        RECT overlap{};
        EXPECT_FALSE(IntersectRect(&overlap, &tip, &r)) << "the tip is hidden by control " << GetDlgCtrlID(child);
    }
    EXPECT_LT(tip.bottom, mark->y) << "above the mark";
}

// Without a site the axis spans the log's night: a log that runs on to 07:52 after the evening's
// images is not cut off at the images' hour.
TEST_F(NightChartTest, WithoutASiteTheAxisSpansTheLogsWholeNight) {
    makeNight();
    std::string log = readFile(csv);
    log += "2024-03-02;03:30:00;21,40\r\n2024-03-02;07:52:00;18,10\r\n";
    writeFile(csv, log);
    open({csv}, {object});
    click(idPreview);
    waitUntilIdle();
    ASSERT_NE(openChart(), nullptr);
    const NightChartView view = nightChartView();
    EXPECT_FALSE(view.twilight) << "no site";
    ASSERT_FALSE(view.hours.empty());
    EXPECT_EQ(view.hours.back(), L"08:00") << toUtf8(view.hours.front()) << " .. " << toUtf8(view.hours.back());
}

TEST_F(NightChartTest, HoveringAMarkerShowsNameTimeValueAndGap) {
    previewNight();
    HWND chart = openChart();
    ASSERT_NE(chart, nullptr);
    const auto second = nightChartMarkerPoint(1);
    ASSERT_TRUE(second.has_value());
    SendMessageW(chart, WM_MOUSEMOVE, 0, MAKELPARAM(second->x, second->y));
    const NightChartView view = nightChartView();
    EXPECT_EQ(view.hovered, std::optional<std::size_t>(1));
    EXPECT_NE(view.tip.find(L"Red_0002.fits"), std::wstring::npos) << toUtf8(view.tip);
    EXPECT_NE(view.tip.find(L"21:02:00"), std::wstring::npos) << toUtf8(view.tip);  // local time of the list
    EXPECT_NE(view.tip.find(L"20.70"), std::wstring::npos) << toUtf8(view.tip);
    EXPECT_NE(view.tip.find(L"0.0 s"), std::wstring::npos) << toUtf8(view.tip);

    SendMessageW(chart, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_FALSE(nightChartView().hovered.has_value());
    EXPECT_TRUE(nightChartView().tip.empty());
}

TEST_F(NightChartTest, TheChartShowsTheNightOfTheSelectedRowAndStepsBetweenNights) {
    previewTwoNights();
    HWND chart = openChart();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(nightChartView().nights, 2u);
    EXPECT_EQ(nightChartView().night, 0u);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(chart, idChartPrevious)));

    selectRow(idPreviewList, 1);
    EXPECT_EQ(nightChartView().night, 1u);
    EXPECT_EQ(nightChartView().highlighted, std::optional<std::size_t>(1));
    EXPECT_NE(nightChartView().title.find(L"(2 von 2)"), std::wstring::npos);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(chart, idChartNext)));

    SendMessageW(chart, WM_COMMAND, MAKEWPARAM(idChartPrevious, BN_CLICKED), 0);
    EXPECT_EQ(nightChartView().night, 0u);
    EXPECT_FALSE(nightChartMarkerPoint(1).has_value()) << "the second image belongs to the other night";
    ASSERT_TRUE(nightChartMarkerPoint(0).has_value());
    clickAt(chart, *nightChartMarkerPoint(0));
    EXPECT_EQ(selectedPreviewRow(), 0);

    SendMessageW(chart, WM_COMMAND, MAKEWPARAM(idChartNext, BN_CLICKED), 0);
    EXPECT_EQ(nightChartView().night, 1u);
}

TEST_F(NightChartTest, TheUsersSiteBringsTwilightAndABadOneIsRefused) {
    previewNight();
    HWND chart = openChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_FALSE(nightChartView().twilight);
    EXPECT_NE(nightChartView().siteNote.find(L"Standort"), std::wstring::npos);

    applySite(chart, L"48.2, 16.4");
    EXPECT_TRUE(nightChartView().twilight);
    EXPECT_NE(nightChartView().siteNote.find(L"eigene Einstellung"), std::wstring::npos);

    dialogs.messages.clear();
    applySite(chart, L"Wien");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find(L"Standort"), std::wstring::npos);
    EXPECT_TRUE(nightChartView().twilight) << "a refused site keeps the chart as it was";

    // Reopened, the window keeps the user's site.
    SendMessageW(chart, WM_CLOSE, 0, 0);
    pump();
    ASSERT_NE(openChart(), nullptr);
    EXPECT_TRUE(nightChartView().twilight);
}

TEST_F(NightChartTest, SaveWritesTheChartAsSvgAndRefusesOtherNames) {
    previewNight();
    HWND chart = openChart();
    ASSERT_NE(chart, nullptr);
    const std::filesystem::path saved = temp / "Nachtverlauf.svg";
    dialogs.chosenFile = saved;
    dialogs.messages.clear();
    SendMessageW(chart, WM_COMMAND, MAKEWPARAM(idChartSave, BN_CLICKED), 0);
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_TRUE(dialogs.fileRequests[0].save);
    EXPECT_EQ(dialogs.fileRequests[0].filter, (FileFilter{{L"SVG-Grafik (*.svg)", L"*.svg"}}));
    EXPECT_EQ(dialogs.fileRequests[0].initial, object.parent_path() / L"Nachtverlauf.svg") << "in the night's folder";
    EXPECT_EQ(statusLine(), L"Nachtverlauf gespeichert: " + saved.wstring());
    const std::string svg = readFile(saved);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_EQ(occurrences(svg, "data-path="), 2u) << "one marker per image";

    // A second save replaces the earlier chart; a file that is no chart is refused.
    SendMessageW(chart, WM_COMMAND, MAKEWPARAM(idChartSave, BN_CLICKED), 0);
    EXPECT_TRUE(dialogs.messages.empty());
    dialogs.chosenFile = csv;
    const std::string log = readFile(csv);
    SendMessageW(chart, WM_COMMAND, MAKEWPARAM(idChartSave, BN_CLICKED), 0);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(readFile(csv), log);
}

TEST_F(NightChartTest, TabCyclesThroughTheControlsWithAVisibleFocusAndEscapeCloses) {
    previewTwoNights();
    HWND chart = activeChart();
    ASSERT_NE(chart, nullptr);
    ASSERT_FALSE(IsWindowEnabled(GetDlgItem(chart, idChartPrevious))) << "the first night is shown";
    HWND focus = GetFocus();
    ASSERT_TRUE(focus != nullptr && IsChild(chart, focus)) << "the opened window takes the focus";
    EXPECT_EQ(GetDlgCtrlID(focus), idChartNext) << "the first control that takes it";

    std::vector<int> visited;
    for (int i = 0; i < 5; ++i) {
        press(VK_TAB);
        visited.push_back(GetDlgCtrlID(GetFocus()));
        EXPECT_EQ(SendMessageW(GetFocus(), WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS, 0) << "the focus shows";
    }
    // "Korrektur übernehmen" is disabled while no suggestion is shown, and passed over.
    EXPECT_EQ(visited, (std::vector<int>{idChartSave, idChartClockCheck, idChartSite, idChartSiteApply, idChartNext}));
    holdShift(true);
    press(VK_TAB);
    holdShift(false);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), idChartSiteApply);

    // Enter presses the focused button.
    SetFocus(GetDlgItem(chart, idChartNext));
    press(VK_RETURN);
    EXPECT_EQ(nightChartView().night, 1u);

    press(VK_ESCAPE);
    EXPECT_EQ(nightChartView().handle, nullptr);
    EXPECT_FALSE(IsWindow(chart));
    EXPECT_TRUE(IsWindow(main));
}

TEST_F(NightChartTest, ArrowKeysStepFromMarkerToMarkerAcrossNightsSelectingTheRows) {
    previewTwoNights();
    HWND chart = activeChart();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(selectedPreviewRow(), -1);
    press(VK_RIGHT);
    EXPECT_EQ(selectedPreviewRow(), 0) << "from no selection to the night's first image";
    EXPECT_EQ(nightChartView().highlighted, std::optional<std::size_t>(0));
    // The marker stepped to tells what it is, as a pointer's tip would.
    EXPECT_NE(nightChartView().tip.find(L"Red_0001.fits"), std::wstring::npos) << toUtf8(nightChartView().tip);
    press(VK_RIGHT);
    EXPECT_EQ(selectedPreviewRow(), 1) << "on into the next night";
    EXPECT_EQ(nightChartView().night, 1u);
    EXPECT_NE(nightChartView().tip.find(L"Red_0002.fits"), std::wstring::npos) << toUtf8(nightChartView().tip);
    press(VK_RIGHT);
    EXPECT_EQ(selectedPreviewRow(), 1) << "the last image stays";
    press(VK_LEFT);
    EXPECT_EQ(selectedPreviewRow(), 0);
    EXPECT_EQ(nightChartView().night, 0u);
    EXPECT_NE(text(idDetails).find(L"Red_0001.fits"), std::wstring::npos) << "the details follow the keys";

    // In the site field the arrows move the caret and leave the selection alone.
    SetFocus(GetDlgItem(chart, idChartSite));
    press(VK_RIGHT);
    EXPECT_EQ(selectedPreviewRow(), 0);
}

TEST_F(NightChartTest, EnterInTheSiteFieldAppliesItAndTheSiteIsRememberedWithTheSettings) {
    previewNight();
    HWND chart = activeChart();
    ASSERT_NE(chart, nullptr);
    HWND site = GetDlgItem(chart, idChartSite);
    SetWindowTextW(site, L"48.2, 16.4");
    SetFocus(site);
    press(VK_RETURN);
    waitUntilIdle();
    EXPECT_TRUE(nightChartView().twilight);
    EXPECT_TRUE(IsWindow(chart)) << "Enter applies; it does not close the window";

    ASSERT_TRUE(close());
    open({csv}, {object});
    click(idPreview);
    waitUntilIdle();
    chart = openChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(nightChartView().twilight) << "the site came back from the settings";
    EXPECT_EQ(windowText(GetDlgItem(chart, idChartSite)), L"48.2, 16.4");

    // An emptied field gives the choice back to the headers and logs, also after a restart.
    applySite(chart, L"");
    EXPECT_FALSE(nightChartView().twilight);
    ASSERT_TRUE(close());
    open({csv}, {object});
    click(idPreview);
    waitUntilIdle();
    ASSERT_NE(openChart(), nullptr);
    EXPECT_FALSE(nightChartView().twilight);
}

// The filter folders of two objects: the window draws each in its filter's colour, a folder whose
// name says no filter in the palette's first colour, and the legend tells the two Red folders
// apart by their objects.
TEST_F(NightChartTest, FiltersDrawInTheirColoursAndRepeatedNamesNameTheirObject) {
    csv = temp / "filters" / "sqm.csv";
    std::string log = "date;time;mpsas\r\n";
    for (int minute = 0; minute < 120; ++minute) {
        log += "2024-03-01;" + std::to_string(21 + minute / 60) + ":" + (minute % 60 < 10 ? "0" : "") +
               std::to_string(minute % 60) + ":00;20,50\r\n";
    }
    writeFile(csv, log);
    const std::filesystem::path m31 = temp / "filters" / "M31";
    const std::filesystem::path m33 = temp / "filters" / "M33";
    struct Folder {
        std::filesystem::path object;
        std::string name;
        std::uint32_t colour;
    };
    const std::vector<Folder> folders = {
        {m31, "L", *filterColour("L")},         {m31, "Red", *filterColour("Red")},
        {m31, "green", *filterColour("Green")}, {m31, "B", *filterColour("Blue")},
        {m31, "H-alpha", *filterColour("Ha")},  {m31, "OIII", *filterColour("OIII")},
        {m31, "SII", *filterColour("SII")},     {m31, "Flats", folderPalette[0]},
        {m33, "Red", *filterColour("Red")},
    };
    // One image per folder, ten minutes apart, so that no marker covers another.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const int minute = 5 + 10 * static_cast<int>(i);
        const std::string at = "2024-03-01T" + std::to_string(20 + minute / 60) + ":" +
                               (minute % 60 < 10 ? "0" : "") + std::to_string(minute % 60) + ":00";
        writeFile(folders[i].object / folders[i].name / (folders[i].name + "_0001.fits"),
                  fitsImage({card("DATE-OBS", fitsString(at)), card("EXPTIME", "1")}));
    }
    open({csv}, {m31, m33});
    click(idPreview);
    waitUntilIdle();
    HWND chart = openChart();
    ASSERT_NE(chart, nullptr);
    UpdateWindow(chart);

    const NightChartView view = nightChartView();
    HDC dc = GetDC(chart);
    for (const Folder& folder : folders) {
        const std::string shown = folder.name == "Red" ? folder.object.filename().string() + "/Red" : folder.name;
        const auto entry = std::find_if(view.legend.begin(), view.legend.end(), [&](const LegendEntry& e) {
            return e.kind == LegendEntry::Kind::Folder && e.text.rfind(shown + " \xC2\xB7 ", 0) == 0;
        });
        ASSERT_NE(entry, view.legend.end()) << shown;
        EXPECT_EQ(entry->colour, folder.colour) << shown;
        EXPECT_NE(entry->text.find("1 von 1 mit Messwert"), std::string::npos) << entry->text;

        // The marker's centre on screen has its folder's colour.
        const std::filesystem::path image = folder.object / folder.name / (folder.name + "_0001.fits");
        std::optional<std::size_t> item;
        for (std::size_t row = 0; row < window.planRows.size(); ++row) {
            const std::filesystem::path& source = window.planRows[row].source;
            if (source.filename() == image.filename() &&
                source.parent_path().parent_path().filename() == folder.object.filename()) {
                item = row;
            }
        }
        if (!item.has_value()) {
            ADD_FAILURE() << "no row for " << shown;
            continue;
        }
        const auto at = nightChartMarkerPoint(*item);
        ASSERT_TRUE(at.has_value()) << shown;
        const COLORREF pixel = GetPixel(dc, at->x, at->y);
        const std::uint32_t rgb = (GetRValue(pixel) << 16) | (GetGValue(pixel) << 8) | GetBValue(pixel);
        EXPECT_EQ(rgb, folder.colour) << shown;
    }
    ReleaseDC(chart, dc);
}

// Shrunk to the narrowest width and grown again, the title is never cut and is drawn whole.
TEST_F(NightChartTest, TheTitleFitsAtTheNarrowestWidthAndIsDrawnWholeAfterGrowing) {
    previewTwoNights();
    setEditText(idClockCorrection, L"1");  // a stale chart has the longest title
    HWND chart = openChart();
    ASSERT_NE(chart, nullptr);
    HWND title = GetDlgItem(chart, idChartTitle);
    const auto fits = [&] {
        RECT r{};
        GetClientRect(title, &r);
        return textWidthPx(reinterpret_cast<HFONT>(SendMessageW(title, WM_GETFONT, 0, 0)), windowText(title)) <=
               r.right;
    };
    RECT frame{};
    GetWindowRect(chart, &frame);
    MINMAXINFO limits{};
    SendMessageW(chart, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    SetWindowPos(chart, nullptr, 0, 0, limits.ptMinTrackSize.x, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
    pump();
    EXPECT_NE(nightChartView().title.find(L"veraltet"), std::wstring::npos);
    EXPECT_TRUE(fits()) << toUtf8(nightChartView().title);

    SetWindowPos(chart, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
    RECT whole{};
    GetClientRect(title, &whole);
    RECT pending{};
    ASSERT_TRUE(GetUpdateRect(title, &pending, FALSE));
    EXPECT_TRUE(EqualRect(&pending, &whole)) << "the old ellipsis must not stay in the grown title";
    pump();
    EXPECT_TRUE(fits());
}

}  // namespace
}  // namespace sqm::test
