// "Messwerte aus FITS-Header" in the real window: ticked, a night whose capture program wrote
// the meter's value into every image is previewed and applied without any log; beside a log,
// the details and the chart set the header values next to the log's readings; the box is kept
// with the settings.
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
#include "plan/preview_texts.h"
#include "support/fits_builder.h"
#include "app/common/text_conversion.h"

namespace sqm::test {
namespace {

using namespace sqm::ui;

class HeaderValuesTest : public MainWindowTest {
protected:
    // M42/Red with two images whose capture program wrote MPSAS, and no log.
    void makeNightWithoutLog() {
        object = temp / "nolog" / "M42";
        writeFile(object / "Red" / "Red_0001.fits",
                  fitsImage({card("DATE-OBS", fitsString("2024-03-01T20:00:50")), card("EXPTIME", "20"),
                             card("MPSAS", "20.81")}));
        writeFile(object / "Red" / "Red_0002.fits",
                  fitsImage({card("DATE-OBS", fitsString("2024-03-01T20:01:50")), card("EXPTIME", "20"),
                             card("MPSAS", "20.93")}));
    }

    std::vector<std::wstring> column(int index) const {
        std::vector<std::wstring> cells;
        for (int row = 0; row < rowCount(idPreviewList); ++row) cells.push_back(cell(idPreviewList, row, index));
        return cells;
    }

    HWND openChart() {
        click(idNightChart);
        waitUntilIdle();
        return nightChartView().handle;
    }

    static bool legendHas(const NightChartView& view, LegendEntry::Kind kind, const std::string& text) {
        return std::any_of(view.legend.begin(), view.legend.end(),
                           [&](const LegendEntry& entry) { return entry.kind == kind && entry.text == text; });
    }
};

// The header card holding the number written, e.g. "SQM     =                20.81 / ...".
std::string sqmCard(const std::string& bytes) {
    const std::size_t at = bytes.find("SQM     =");
    return at == std::string::npos ? std::string() : bytes.substr(at, 80);
}

TEST_F(HeaderValuesTest, TickedTheBoxPreviewsAndAppliesANightWithoutALog) {
    makeNightWithoutLog();
    open({}, {object});
    EXPECT_FALSE(checked(idHeaderValues)) << "off by default";
    EXPECT_FALSE(enabled(idPreview)) << "without a log and without the box there is nothing to read";
    setChecked(idHeaderValues, true);
    EXPECT_TRUE(enabled(idPreview));
    // Under Wine a folder's stamp follows its content, so the folder renames stay off here as in
    // the other apply tests of the window.
    setChecked(idRenameFolders, false);
    click(idPreview);
    waitUntilIdle();
    ASSERT_TRUE(dialogs.messages.empty()) << toUtf8(dialogs.messages[0].text);

    ASSERT_EQ(rowCount(idPreviewList), 2);
    const std::vector<std::vector<std::wstring>> expected = {
        {L"Bereit", L"Red_0001.fits", L"2024-03-01 21:01:00", L"20.81", L"0.0", L"Red_0001_SQM_20.81.fits"},
        {L"Bereit", L"Red_0002.fits", L"2024-03-01 21:02:00", L"20.93", L"0.0", L"Red_0002_SQM_20.93.fits"},
    };
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 6; ++column) {
            EXPECT_EQ(cell(idPreviewList, row, column), expected[row][column]) << row << "/" << column;
        }
        EXPECT_NE(cell(idPreviewList, row, 6).find(L"Messwert aus FITS-Header MPSAS"), std::wstring::npos)
            << toUtf8(cell(idPreviewList, row, 6));
    }
    EXPECT_NE(statusLine().find(L"Keine CSV-Datei"), std::wstring::npos) << toUtf8(statusLine());
    selectRow(idPreviewList, 0);
    const std::wstring details = text(idDetails);
    EXPECT_NE(details.find(L"SQM 20.81 mpsas  |  Abstand 0.000 s"), std::wstring::npos) << toUtf8(details);
    EXPECT_NE(details.find(L"Messwert aus FITS-Header MPSAS"), std::wstring::npos) << toUtf8(details);
    EXPECT_EQ(details.find(L"Messwert aus CSV"), std::wstring::npos) << toUtf8(details);

    // The chart of a night without a log: every image a diamond, no curve to lie on.
    ASSERT_NE(openChart(), nullptr);
    const NightChartView view = nightChartView();
    EXPECT_EQ(view.nights, 1u);
    EXPECT_TRUE(legendHas(view, LegendEntry::Kind::FromHeader, "Messwert aus FITS-Header \xC2\xB7 2"));
    EXPECT_FALSE(std::any_of(view.legend.begin(), view.legend.end(), [](const LegendEntry& entry) {
        return entry.kind == LegendEntry::Kind::HeaderBeside;
    }));
    EXPECT_TRUE(nightChartMarkerPoint(0).has_value());
    SendMessageW(view.handle, WM_CLOSE, 0, 0);
    pump();

    dialogs.yesNoAnswer = IDYES;
    click(idApply);
    waitUntilIdle();
    const std::filesystem::path red = object / "Red";
    EXPECT_FALSE(std::filesystem::exists(red / "Red_0001.fits"));
    using Written = std::pair<const char*, const char*>;
    for (const auto& [name, value] : {Written{"Red_0001_SQM_20.81.fits", "20.81"}, Written{"Red_0002_SQM_20.93.fits", "20.93"}}) {
        ASSERT_TRUE(std::filesystem::exists(red / name)) << name;
        const std::string written = sqmCard(readFile(red / name));
        EXPECT_NE(written.find(value), std::string::npos) << name << ": " << written;
    }
    EXPECT_EQ(cell(idPreviewList, 0, 0), L"Aktualisiert");
    EXPECT_EQ(cell(idPreviewList, 1, 0), L"Aktualisiert");

    // Unticked again, the empty log list stops the next preview.
    setChecked(idHeaderValues, false);
    EXPECT_FALSE(enabled(idPreview));
}

// Beside a log, the details set the header value next to the matched reading, and the chart
// draws the header values as crosses beside the log's curve.
TEST_F(HeaderValuesTest, BesideALogTheDetailsAndTheChartShowBothValues) {
    makeNight();
    // The log reads 20.60 and 20.70 for the two images; the second header is 0.5 off.
    writeFile(object / "Red" / "Red_0001.fits",
              fitsImage({card("DATE-OBS", fitsString("2024-03-01T20:00:50")), card("EXPTIME", "20"),
                         card("MPSAS", "20.62")}));
    writeFile(object / "Red" / "Red_0002.fits",
              fitsImage({card("DATE-OBS", fitsString("2024-03-01T20:01:50")), card("EXPTIME", "20"),
                         card("MPSAS", "20.20")}));
    open({csv}, {object});
    setChecked(idHeaderValues, true);
    click(idPreview);
    waitUntilIdle();
    ASSERT_EQ(rowCount(idPreviewList), 4);
    EXPECT_EQ(column(3)[0], L"20.60") << "the log's reading wins where it lies within the maximum gap";
    EXPECT_EQ(cell(idPreviewList, 0, 6).find(L"Warnung"), std::wstring::npos);
    EXPECT_NE(cell(idPreviewList, 1, 6).find(L"Warnung: FITS-Header MPSAS 20.20 weicht um 0.50"), std::wstring::npos)
        << toUtf8(cell(idPreviewList, 1, 6));
    EXPECT_TRUE(cell(idPreviewList, 1, 6).starts_with(L"Warnung: ")) << "the warning first, where the column shows it";
    EXPECT_EQ(cell(idPreviewList, 1, 0), L"Bereit") << "a warned row keeps its status";
    // The warned row's status cell is marked, the other row's is not; the right end of the cell
    // holds no text.
    HWND list = control(idPreviewList);
    UpdateWindow(list);
    const auto statusCellBackground = [list](int row) {
        RECT cellRect{};
        cellRect.top = 0;  // sub-item 0 with LVIR_BOUNDS
        cellRect.left = LVIR_LABEL;
        SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cellRect));
        HDC dc = GetDC(list);
        const COLORREF pixel = GetPixel(dc, cellRect.right - 4, (cellRect.top + cellRect.bottom) / 2);
        ReleaseDC(list, dc);
        return pixel;
    };
    EXPECT_EQ(statusCellBackground(1), RGB(warningMarkColour.red, warningMarkColour.green, warningMarkColour.blue));
    EXPECT_EQ(statusCellBackground(0), RGB(255, 255, 255));
    selectRow(idPreviewList, 1);
    EXPECT_TRUE(text(idDetails).starts_with(L"Warnung: FITS-Header MPSAS 20.20 weicht um 0.50")) << toUtf8(text(idDetails));
    selectRow(idPreviewList, 0);
    EXPECT_NE(text(idDetails).find(L"\r\nFITS-Header MPSAS: 20.62 (Abweichung +0.02 zur Messdatei)\r\n"),
              std::wstring::npos)
        << toUtf8(text(idDetails));

    ASSERT_NE(openChart(), nullptr);
    const NightChartView view = nightChartView();
    EXPECT_TRUE(legendHas(view, LegendEntry::Kind::HeaderBeside, "Wert im FITS-Header (zum Vergleich) \xC2\xB7 2"));
    EXPECT_FALSE(std::any_of(view.legend.begin(), view.legend.end(), [](const LegendEntry& entry) {
        return entry.kind == LegendEntry::Kind::FromHeader;
    }));
    // A cross stands at the second image's header value, half a magnitude below its dot.
    const auto dot = nightChartMarkerPoint(1);
    ASSERT_TRUE(dot.has_value());
    UpdateWindow(view.handle);
    HDC dc = GetDC(view.handle);
    bool crossFound = false;
    RECT client{};
    GetClientRect(view.handle, &client);
    for (int y = dot->y + 1; y < client.bottom && !crossFound; ++y) {
        const COLORREF pixel = GetPixel(dc, dot->x, y);
        crossFound = pixel == RGB((headerValueColour >> 16) & 0xFF, (headerValueColour >> 8) & 0xFF, headerValueColour & 0xFF);
    }
    ReleaseDC(view.handle, dc);
    EXPECT_TRUE(crossFound) << "no cross below the marker of the image whose header reads brighter";
}

TEST_F(HeaderValuesTest, TheBoxIsKeptWithTheSettingsAndAnOlderFileLeavesItOff) {
    makeNightWithoutLog();
    open({}, {object});
    setChecked(idHeaderValues, true);
    ASSERT_TRUE(close());
    open();
    EXPECT_TRUE(checked(idHeaderValues));
    EXPECT_TRUE(enabled(idPreview)) << "the remembered folder and the box are enough for a preview";
    ASSERT_TRUE(close());

    // A file written before the box existed has no key for it.
    ASSERT_TRUE(WritePrivateProfileStringW(L"Settings", L"127", nullptr, settingsFile().c_str()));
    open();
    EXPECT_FALSE(checked(idHeaderValues));
    EXPECT_FALSE(enabled(idPreview));
}

}  // namespace
}  // namespace sqm::test
