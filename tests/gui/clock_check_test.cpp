// The clock check of the real window: "Uhr prüfen" in the Nachtverlauf finds a meter clock an
// hour off from the capture program's own meter values in the images, "Korrektur übernehmen"
// puts the suggestion into the main window and builds the preview again, a running check can
// be cancelled, and after a preview a hint beside the summary says when the clock looks wrong.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "app/rules/chart_view.h"
#include "app/chart/chart_window.h"
#include "app/rules/ids.h"
#include "app/main/window.h"
#include "gui_fixture.h"
#include "support/fits_builder.h"
#include "support/occurrences.h"
#include "app/common/text_conversion.h"
#include "app/common/text_measures.h"

namespace sqm::test {
namespace {

using namespace sqm::ui;

// The sky the meter and the capture program both saw, `minute` minutes after 18:00 UTC: the
// end of dusk, then a passing cloud, so that only one offset makes the two agree.
double sky(double minute) {
    const double cloud = (minute - 200) / 15;
    return 21.0 - 4.0 * std::exp(-minute / 50.0) - 0.6 * std::exp(-cloud * cloud);
}

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// "2024-03-01;HH:MM:SS" for the minute after 18:00 on 2024-03-01, past midnight on the 2nd.
std::string logStamp(int minute) {
    const int day = 1 + (18 * 60 + minute) / (24 * 60);
    const int ofDay = (18 * 60 + minute) % (24 * 60);
    return "2024-03-" + twoDigits(day) + ";" + twoDigits(ofDay / 60) + ":" + twoDigits(ofDay % 60) + ":00";
}

class ClockCheckTest : public MainWindowTest {
protected:
    // A night of one-minute readings whose meter clock runs `clockAheadMinutes` ahead, with
    // forty one-minute images every five minutes that carry the meter's value at their end as
    // MPSAS, as capture programs write it.
    // The log is in the window's default time base, Central European time (UTC+1 in March).
    void makeNightWithMeterClockAhead(int clockAheadMinutes) {
        csv = temp / "clock" / "sqm.csv";
        std::string log = "date;time;mpsas\r\n";
        for (int minute = 0; minute <= 360; ++minute) {
            char value[16];
            std::snprintf(value, sizeof value, "%.2f", sky(minute));
            std::string decimalComma = value;
            decimalComma[decimalComma.find('.')] = ',';
            log += logStamp(minute + clockAheadMinutes + 60) + ";" + decimalComma + "\r\n";
        }
        writeFile(csv, log);
        object = temp / "clock" / "M42";
        for (int i = 0; i < 40; ++i) {
            const int minute = 60 + 5 * i;  // 19:00 UTC onwards
            char mpsas[16];
            std::snprintf(mpsas, sizeof mpsas, "%.2f", sky(minute + 1));
            const std::string at = "2024-03-01T" + twoDigits(18 + minute / 60) + ":" + twoDigits(minute % 60) + ":00";
            writeFile(object / "Red" / ("Red_" + twoDigits(i) + ".fits"),
                      fitsImage({card("DATE-OBS", fitsString(at)), card("EXPTIME", "60"), card("MPSAS", mpsas)}));
        }
        open({csv}, {object});
        click(idPreview);
        waitUntilIdle();
    }

    HWND openChart() {
        click(idNightChart);
        waitUntilIdle();
        return nightChartView().handle;
    }

    static void press(HWND chart, int id) { SendMessageW(chart, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
};

TEST_F(ClockCheckTest, TheCheckFindsTheClockAnHourAheadAndTheCorrectionIsTakenIntoANewPreview) {
    makeNightWithMeterClockAhead(60);
    HWND chart = openChart();
    ASSERT_NE(chart, nullptr);
    HWND check = GetDlgItem(chart, idChartClockCheck);
    HWND apply = GetDlgItem(chart, idChartClockApply);
    EXPECT_EQ(windowText(check), L"Uhr prüfen");
    EXPECT_TRUE(IsWindowEnabled(check));
    EXPECT_FALSE(IsWindowEnabled(apply)) << "no suggestion yet";
    EXPECT_TRUE(nightChartView().clockLines.empty());

    press(chart, idChartClockCheck);
    NightChartView view = nightChartView();
    EXPECT_TRUE(view.checking);
    EXPECT_EQ(windowText(check), L"Abbrechen");
    EXPECT_EQ(view.clockStatus.rfind(L"Uhr wird geprüft …", 0), 0u) << toUtf8(view.clockStatus);
    EXPECT_FALSE(IsWindowEnabled(apply));

    waitUntilIdle();
    view = nightChartView();
    EXPECT_FALSE(view.checking);
    EXPECT_EQ(windowText(check), L"Uhr prüfen");
    std::string shown;
    for (const std::wstring& line : view.clockLines) shown += toUtf8(line) + "\n";
    ASSERT_TRUE(view.suggestion.has_value()) << shown;
    EXPECT_NEAR(*view.suggestion, -60, 1);
    ASSERT_GE(view.clockLines.size(), 4u) << "one line per estimator and the suggestion";
    bool named = false;
    for (const std::wstring& line : view.clockLines) named = named || line.find(L"Vorschlag") != std::wstring::npos;
    EXPECT_TRUE(named);
    EXPECT_TRUE(view.shiftedCurve) << "the log's curve moved by the suggestion is drawn";
    EXPECT_TRUE(IsWindowEnabled(apply));
    // The saved chart shows it as well.
    dialogs.chosenFile = temp / "Nachtverlauf.svg";
    press(chart, idChartSave);
    EXPECT_EQ(occurrences(readFile(dialogs.chosenFile), "<polyline class=\"shifted\""), 1u);

    press(chart, idChartClockApply);
    EXPECT_EQ(text(idClockCorrection), toWide(clockCorrectionFieldText(*view.suggestion)));
    EXPECT_EQ(text(idClockCorrection), L"-60");
    waitUntilIdle();
    EXPECT_TRUE(window.previewCurrent) << "the preview was built again";
    EXPECT_DOUBLE_EQ(window.preview->options.clockCorrectionMinutes, -60);
    view = nightChartView();
    EXPECT_TRUE(view.hasChart);
    EXPECT_TRUE(view.current) << "the chart follows the new preview";
    EXPECT_FALSE(view.suggestion.has_value()) << "the suggestion belonged to the preview before";
    EXPECT_FALSE(view.shiftedCurve);
    EXPECT_FALSE(IsWindowEnabled(apply));
    EXPECT_EQ(clockHint(), L"") << "the clock is right now";
}

TEST_F(ClockCheckTest, ACancelledCheckStopsAndShowsNoResult) {
    makeNightWithMeterClockAhead(60);
    HWND chart = openChart();
    ASSERT_NE(chart, nullptr);
    // No message is handled between the two presses, so the check cannot have ended before.
    press(chart, idChartClockCheck);
    ASSERT_TRUE(nightChartView().checking);
    press(chart, idChartClockCheck);
    NightChartView view = nightChartView();
    EXPECT_FALSE(view.checking);
    EXPECT_EQ(view.clockStatus, L"Uhrprüfung abgebrochen.");
    EXPECT_EQ(windowText(GetDlgItem(chart, idChartClockCheck)), L"Uhr prüfen");

    waitUntilIdle();
    view = nightChartView();
    EXPECT_TRUE(view.clockLines.empty()) << "the result of the cancelled check is dropped";
    EXPECT_FALSE(view.suggestion.has_value());
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(chart, idChartClockApply)));

    // A new check runs to its end.
    press(chart, idChartClockCheck);
    waitUntilIdle();
    EXPECT_TRUE(nightChartView().suggestion.has_value());
}

TEST_F(ClockCheckTest, AfterAPreviewAHintBesideTheSummaryShowsOnlyWhenTheClockIsOff) {
    const struct {
        int clockAhead;
        const wchar_t* hint;  // nullptr: none
    } cases[] = {{60, L"CSV-Uhrkorrektur -60 Minuten"}, {0, nullptr}};
    for (const auto& c : cases) {
        makeNightWithMeterClockAhead(c.clockAhead);
        const std::wstring summary = infoLine();
        if (c.hint != nullptr) {
            EXPECT_NE(clockHint().find(c.hint), std::wstring::npos) << toUtf8(clockHint());
            EXPECT_TRUE(dialogs.messages.empty()) << "never a box";
            // On the summary's row, right of it, inside the window, the summary and the hint
            // each whole.
            RECT client{};
            GetClientRect(main, &client);
            const auto placeOf = [this](HWND control) {
                RECT r{};
                GetWindowRect(control, &r);
                MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&r), 2);
                return r;
            };
            const RECT info = placeOf(window.infoLine);
            const RECT hint = placeOf(window.clockHint);
            RECT overlap{};
            EXPECT_TRUE(IsWindowVisible(window.clockHint));
            EXPECT_FALSE(IntersectRect(&overlap, &info, &hint));
            EXPECT_EQ(hint.top, info.top);
            EXPECT_GT(hint.left, info.left);
            EXPECT_LE(hint.right, client.right);
            EXPECT_LE(textWidthPx(window.normalFont, summary), info.right - info.left) << "the summary is not cut";
            EXPECT_LE(textWidthPx(window.normalFont, clockHint()), hint.right - hint.left) << "the hint is not cut";
        } else {
            EXPECT_EQ(clockHint(), L"") << c.clockAhead;
        }
        EXPECT_EQ(infoLine(), summary) << "the summary stays as it was";
        // A changed setting makes the preview stale: the hint goes with its summary.
        setEditText(idMaxGap, L"900");
        EXPECT_EQ(clockHint(), L"");
        EXPECT_FALSE(IsWindowVisible(window.clockHint));
        ASSERT_TRUE(close());
    }
}

TEST_F(ClockCheckTest, AStoredCorrectionOnANightThatNeedsNoneIsNamedBeforeAnythingIsApplied) {
    // Last night's "Korrektur übernehmen" and the header-value box, kept in the settings.
    std::filesystem::create_directories(settingsFile().parent_path());
    const std::wstring file = settingsFile().wstring();
    ASSERT_TRUE(WritePrivateProfileStringW(L"Settings", L"109", L"-60", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"Settings", L"127", L"1", file.c_str()));
    makeNightWithMeterClockAhead(0);
    ASSERT_TRUE(window.previewCurrent);
    EXPECT_NE(statusLine().find(L" · Uhrkorrektur −60 min"), std::wstring::npos) << toUtf8(statusLine());
    EXPECT_NE(statusLine().find(L" · Messwerte aus FITS-Header erlaubt"), std::wstring::npos) << toUtf8(statusLine());
    EXPECT_EQ(clockHint(), L"Die eingestellte CSV-Uhrkorrektur von −60 Minuten passt nicht zu dieser Nacht; die "
                           L"Prüfung schlägt 0 Minuten vor.");
    EXPECT_TRUE(dialogs.messages.empty()) << "never a box";

    // Without the correction the summary has nothing to add about it.
    setEditText(idClockCorrection, L"0");
    setChecked(idHeaderValues, false);
    click(idPreview);
    waitUntilIdle();
    EXPECT_EQ(statusLine().find(L"Uhrkorrektur"), std::wstring::npos) << toUtf8(statusLine());
    EXPECT_EQ(statusLine().find(L"erlaubt"), std::wstring::npos) << toUtf8(statusLine());
    EXPECT_EQ(clockHint(), L"");
}

}  // namespace
}  // namespace sqm::test
