// The clock check as the chart window shows it beside the chart: the status beside its buttons
// and the log's curve moved by its suggestion.
#include "app/rules/chart_clock.h"

#include <gtest/gtest.h>

namespace sqm::ui {
namespace {

ClockCheck suggesting(std::optional<double> minutes) {
    ClockCheck check;
    check.correctionMinutes = minutes;
    if (!minutes) check.reason = "Keine der drei Prüfungen liefert eine Schätzung.";
    return check;
}

// A running check wins over everything, a stopped one says why, a suggestion names the dashed
// curve, a result without one leaves the place empty, and before the first check it says what
// the check does.
TEST(ChartClock, TheStatusSaysWhereTheCheckStands) {
    struct Case {
        const char* name;
        ClockCheckProgress progress;
        std::optional<ClockCheck> result;
        std::string shown;
    };
    const Case cases[] = {
        {"before the first", {}, std::nullopt, "Prüft die Uhr des Messgeräts an den Aufnahmen und am Himmel."},
        {"counting the images", {true, 0, 0, ""}, std::nullopt, "Uhr wird geprüft …"},
        {"measuring", {true, 12, 40, ""}, std::nullopt, "Uhr wird geprüft … 12 von 40 Aufnahmen"},
        {"measuring again after a result", {true, 3, 40, ""}, suggesting(-60), "Uhr wird geprüft … 3 von 40 Aufnahmen"},
        {"cancelled", {false, 5, 40, "Uhrprüfung abgebrochen."}, std::nullopt, "Uhrprüfung abgebrochen."},
        {"a suggestion", {}, suggesting(-60), "Gestrichelt: der Verlauf des Logs mit der vorgeschlagenen Korrektur"},
        {"no suggestion", {}, suggesting(std::nullopt), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clockCheckStatus(c.progress, c.result), c.shown) << c.name;
    }
}

// The curve moves by the difference between the suggestion and the correction the preview was
// made with, not by the suggestion itself: the readings already carry the correction in use.
TEST(ChartClock, TheSuggestedCurveMovesByTheDifferenceToTheCorrectionInUse) {
    Plan plan;
    for (int minute = 0; minute <= 600; ++minute) {
        plan.measurements.readings.push_back(Measurement{minute * 60.0, 18 + 0.01 * minute, {}, 0});
    }
    Chart chart;
    NightPanel panel;
    panel.shown = {7200, 14400};
    struct Case {
        double inUse, suggested;
        double firstValue;  // the reading drawn at the span's start
    };
    const Case cases[] = {
        {0, 0, 19.2},        // as it is: the reading of 02:00
        {-30, -90, 19.8},    // an hour less: the curve moves an hour earlier
        {-90, -30, 18.6},    // an hour more: the curve moves an hour later
        {-60, -60, 19.2},
    };
    for (const Case& c : cases) {
        plan.options.clockCorrectionMinutes = c.inUse;
        const auto line = suggestedReadingLine(plan, chart, panel, suggesting(c.suggested), 1200);
        ASSERT_EQ(line.size(), 1u) << c.inUse << " " << c.suggested;
        EXPECT_DOUBLE_EQ(line[0].front().utc, 7200) << c.inUse << " " << c.suggested;
        EXPECT_NEAR(line[0].front().value, c.firstValue, 1e-9) << c.inUse << " " << c.suggested;
    }
    EXPECT_TRUE(suggestedReadingLine(plan, chart, panel, std::nullopt, 1200).empty()) << "no check";
    EXPECT_TRUE(suggestedReadingLine(plan, chart, panel, suggesting(std::nullopt), 1200).empty()) << "no suggestion";
}

}  // namespace
}  // namespace sqm::ui
