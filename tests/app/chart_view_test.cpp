// The rules of the "Nachtverlauf" window without a window: its layout at both field DPIs, the
// stepping between nights, which night a selected row shows, when markers stand for rows, the
// legend and the greyed colours of a stale chart.
#include "app/rules/chart_view.h"

#include <gtest/gtest.h>

namespace sqm::ui {
namespace {

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

Rect rectOf(const PlotArea& area) {
    return {static_cast<int>(area.left), static_cast<int>(area.top), static_cast<int>(area.width),
            static_cast<int>(area.height)};
}

bool inside(const Rect& inner, int width, int height) {
    return inner.x >= 0 && inner.y >= 0 && inner.x + inner.width <= width && inner.y + inner.height <= height;
}

TEST(ChartView, ToolbarPlotLegendAndNoteStayApartAndInsideAtBothDpis) {
    struct Case {
        double scale;
        int width, height;
        std::size_t legend;
    };
    const Case cases[] = {
        {1.0, 1084, 601, 3}, {1.0, 704, 381, 6}, {1.5, 1626, 902, 3}, {1.5, 1056, 572, 8}, {1.0, 1904, 1000, 1},
    };
    for (const Case& c : cases) {
        const ChartWindowLayout layout = chartWindowLayout(c.width, c.height, c.scale, c.legend);
        const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) + " @" +
                                  std::to_string(c.scale);
        const Rect plot = rectOf(layout.plot);
        const Rect toolbar[] = {layout.previous, layout.next, layout.title, layout.save};
        for (const Rect& control : toolbar) {
            EXPECT_TRUE(inside(control, c.width, c.height)) << where;
            EXPECT_FALSE(overlaps(control, plot)) << where;
        }
        for (std::size_t i = 0; i < 4; ++i)
            for (std::size_t j = i + 1; j < 4; ++j) EXPECT_FALSE(overlaps(toolbar[i], toolbar[j])) << where;
        // The hour labels stand between the plot and the legend; the note is the last line.
        EXPECT_GE(layout.legend.y, plot.y + plot.height + scaled(20, c.scale)) << where;
        EXPECT_GE(layout.note.y, layout.legend.y + layout.legend.height) << where;
        EXPECT_TRUE(inside(layout.note, c.width, c.height)) << where;
        // The site field ends the note's row.
        for (const Rect& site : {layout.siteLabel, layout.site, layout.siteApply}) {
            EXPECT_TRUE(inside(site, c.width, c.height)) << where;
            EXPECT_FALSE(overlaps(site, layout.note)) << where;
            EXPECT_FALSE(overlaps(site, layout.legend)) << where;
        }
        EXPECT_FALSE(overlaps(layout.siteLabel, layout.site)) << where;
        EXPECT_FALSE(overlaps(layout.site, layout.siteApply)) << where;
        EXPECT_TRUE(inside(plot, c.width, c.height)) << where;
        // Room for the value labels left of the plot and the moon's degrees right of it.
        EXPECT_GE(plot.x, scaled(50, c.scale)) << where;
        EXPECT_LE(plot.x + plot.width, c.width - scaled(48, c.scale)) << where;
        const int rows = static_cast<int>((c.legend + layout.legendColumns - 1) / layout.legendColumns);
        EXPECT_EQ(layout.legend.height, scaled(rows * 22, c.scale)) << where;
    }
}

// A face wider than Segoe UI (Wine's stand-in without the Liberation fonts needed 175 units
// for the site label) widens the controls; they still stand apart in the narrowest window.
TEST(ChartView, MeasuredTextsWidenTheirControlsAndStillFitTheSmallestWindow) {
    struct Case {
        double scale;
        int stepPx, savePx, labelPx, applyPx;
    };
    const Case cases[] = {{1.0, 110, 120, 173, 70}, {1.5, 260, 280, 259, 160}, {1.0, 200, 220, 230, 150}};
    for (const Case& c : cases) {
        const std::string where = "@" + std::to_string(c.scale) + " label " + std::to_string(c.labelPx);
        // The clock check's buttons unmeasured: they keep their standard widths.
        const ChartTextWidths widths = chartTextWidths(c.stepPx, c.savePx, c.labelPx, c.applyPx, 0, 0, c.scale);
        const int width = scaled(chartMinimumWidth(widths), c.scale);
        const int height = scaled(chartMinimumHeightUnits, c.scale);
        const ChartWindowLayout layout = chartWindowLayout(width, height, c.scale, 4, widths);
        EXPECT_GE(layout.siteLabel.width, c.labelPx + 1) << where;
        EXPECT_GE(layout.siteApply.width, c.applyPx) << where;
        EXPECT_GE(layout.previous.width, c.stepPx) << where;
        EXPECT_GE(layout.save.width, c.savePx) << where;
        const Rect row[] = {layout.note, layout.siteLabel, layout.site, layout.siteApply};
        const Rect toolbar[] = {layout.previous, layout.next, layout.save};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_TRUE(inside(row[i], width, height)) << where;
            for (std::size_t j = i + 1; j < 4; ++j) EXPECT_FALSE(overlaps(row[i], row[j])) << where << " " << i << j;
        }
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(inside(toolbar[i], width, height)) << where;
            for (std::size_t j = i + 1; j < 3; ++j) EXPECT_FALSE(overlaps(toolbar[i], toolbar[j])) << where;
        }
    }
    // Segoe UI's own widths keep the layout and the narrowest window as they were.
    const ChartTextWidths standard = chartTextWidths(100, 110, 150, 60, 70, 140, 1.0);
    EXPECT_EQ(standard.siteLabel, ChartTextWidths{}.siteLabel);
    EXPECT_EQ(standard.stepButton, ChartTextWidths{}.stepButton);
    EXPECT_EQ(standard.clockCheck, ChartTextWidths{}.clockCheck);
    EXPECT_EQ(standard.clockApply, ChartTextWidths{}.clockApply);
    EXPECT_EQ(chartMinimumWidth(standard), chartMinimumWidthUnits);
}

// The clock check's band (its two buttons, the status beside them and the lines of a result)
// stands between the hour labels and the legend; with a result of five lines in the smallest
// window at every field DPI, nothing overlaps and the plot stays usable.
TEST(ChartView, TheClockCheckTakesABandAboveTheLegendAndEveryControlStaysApart) {
    struct Case {
        double scale;
        int width, height;  // 0: the window's minimum
        std::size_t clockLines;
    };
    const Case cases[] = {{1.0, 0, 0, 5}, {1.25, 0, 0, 5}, {1.5, 0, 0, 5}, {1.0, 0, 0, 0},
                          {1.0, 1084, 601, 4}, {1.5, 1626, 902, 5}, {1.25, 1350, 700, 0}};
    const ChartTextWidths texts = chartTextWidths(110, 120, 173, 70, 80, 150, 1.0);
    for (const Case& c : cases) {
        const int width = c.width > 0 ? c.width : scaled(chartMinimumWidth(texts), c.scale);
        const int height = c.height > 0 ? c.height : scaled(chartMinimumHeightUnits, c.scale);
        const std::string where = std::to_string(width) + "x" + std::to_string(height) + " @" +
                                  std::to_string(c.scale) + " lines " + std::to_string(c.clockLines);
        const ChartWindowLayout layout = chartWindowLayout(width, height, c.scale, 4, texts, c.clockLines);
        const Rect plot = rectOf(layout.plot);
        const Rect all[] = {layout.previous,  layout.next,        layout.title,       layout.save,
                            plot,             layout.clockCheck,  layout.clockApply,  layout.clockStatus,
                            layout.legend,    layout.note,        layout.siteLabel,   layout.site,
                            layout.siteApply};
        for (std::size_t i = 0; i < std::size(all); ++i) {
            EXPECT_TRUE(inside(all[i], width, height)) << where << " " << i;
            for (std::size_t j = i + 1; j < std::size(all); ++j)
                EXPECT_FALSE(overlaps(all[i], all[j])) << where << " " << i << " " << j;
        }
        EXPECT_GE(layout.clockCheck.y, plot.y + plot.height + scaled(20, c.scale)) << where << ": under the hours";
        EXPECT_GE(layout.clockCheck.width, 80) << where;
        EXPECT_GE(layout.clockApply.width, 150) << where;
        EXPECT_EQ(layout.clockLines.height, scaled(static_cast<int>(c.clockLines) * clockLineHeightUnits, c.scale))
            << where;
        if (c.clockLines > 0) {
            EXPECT_GE(layout.clockLines.y, layout.clockCheck.y + layout.clockCheck.height) << where;
            EXPECT_LE(layout.clockLines.y + layout.clockLines.height, layout.legend.y) << where;
            EXPECT_FALSE(overlaps(layout.clockLines, plot)) << where;
        }
        EXPECT_GE(layout.plot.height, scaled(100, c.scale)) << where << ": the plot stays usable";
    }
    // The lines of a result take their height from the plot, nothing else moves.
    const ChartWindowLayout without = chartWindowLayout(1084, 601, 1.0, 3, texts, 0);
    const ChartWindowLayout with = chartWindowLayout(1084, 601, 1.0, 3, texts, 5);
    EXPECT_EQ(without.plot.height - with.plot.height, 4 + 5 * clockLineHeightUnits);
    EXPECT_EQ(without.legend, with.legend);
    EXPECT_EQ(without.siteApply, with.siteApply);
}

TEST(ChartView, TheClockCheckSaysHowFarItIsAndWritesTheSuggestionAsTheFieldTakesIt) {
    EXPECT_EQ(clockProgressText(12, 40), "Uhr wird geprüft … 12 von 40 Aufnahmen");
    const struct {
        double minutes;
        const char* text;
    } cases[] = {{-60, "-60"}, {-59.96, "-60"}, {60.04, "60"}, {-12.5, "-12,5"}, {3.25, "3,3"},
                 {0.04, "0"},  {-0.04, "0"},    {-0.5, "-0,5"}, {1440, "1440"}, {-1439.9, "-1439,9"}};
    for (const auto& c : cases) EXPECT_EQ(clockCorrectionFieldText(c.minutes), c.text) << c.minutes;
    const std::string hint = windowClockHintText(-60);
    EXPECT_NE(hint.find("CSV-Uhrkorrektur -60 Minuten"), std::string::npos) << hint;
    EXPECT_NE(hint.find("Uhr prüfen"), std::string::npos) << hint;
}

TEST(ChartView, MoreLegendRowsTakeHeightFromThePlotNeverBelowItsSmallest) {
    const ChartWindowLayout few = chartWindowLayout(1084, 601, 1.0, 3);
    const ChartWindowLayout many = chartWindowLayout(1084, 601, 1.0, 12);
    EXPECT_EQ(few.legendColumns, 3);
    EXPECT_EQ(many.legend.height, 4 * 22);
    EXPECT_EQ(few.plot.height - many.plot.height, 3 * 22);
    const ChartWindowLayout tiny = chartWindowLayout(200, 150, 1.0, 40);
    EXPECT_GE(tiny.plot.width, 40);
    EXPECT_GE(tiny.plot.height, 40);
    EXPECT_GE(tiny.legend.y, tiny.plot.top + tiny.plot.height);
}

// At the narrowest width a stale night's title and a long note about the site do not fit beside
// the controls: each takes a row of its own instead of being cut, and everything stays apart.
TEST(ChartView, ATitleOrNoteTooWideForItsRowGetsARowOfItsOwn) {
    for (const double scale : {1.0, 1.25, 1.5}) {
        const int width = scaled(chartMinimumWidthUnits, scale);
        const int height = scaled(chartMinimumHeightUnits, scale);
        ChartTextWidths texts;
        const ChartWindowLayout beside = chartWindowLayout(width, height, scale, 3, texts);
        texts.title = 330;  // "Nacht 2024-03-01 / 2024-03-02 (1 von 3) · veraltet"
        texts.note = 420;   // "Standort 48.21° N, 16.37° O aus FITS-Header … · …"
        const ChartWindowLayout own = chartWindowLayout(width, height, scale, 3, texts);
        const std::string where = "@" + std::to_string(scale);

        EXPECT_LT(unscaled(beside.title.width, scale), texts.title) << where << ": too narrow beside the buttons";
        EXPECT_GE(unscaled(own.title.width, scale), texts.title) << where;
        EXPECT_GE(own.title.y, own.previous.y + own.previous.height) << where;
        EXPECT_GE(own.plot.top, own.title.y + own.title.height) << where;
        EXPECT_GE(unscaled(own.note.width, scale), texts.note) << where;
        for (const Rect& site : {own.siteLabel, own.site, own.siteApply}) {
            EXPECT_GE(site.y, own.note.y + own.note.height) << where << ": the site row follows the note's";
            EXPECT_TRUE(inside(site, width, height)) << where;
        }
        EXPECT_GE(own.note.y, own.legend.y + own.legend.height) << where;
        EXPECT_GT(own.plot.height, 40) << where << ": the plot keeps room";
        EXPECT_LT(own.plot.height, beside.plot.height) << where;

        // Texts that fit keep the rows shared.
        texts.title = 100;
        texts.note = 100;
        const ChartWindowLayout fitting = chartWindowLayout(width, height, scale, 3, texts);
        EXPECT_EQ(fitting.title.y, beside.title.y) << where;
        EXPECT_EQ(fitting.note.y, beside.note.y) << where;
        EXPECT_EQ(fitting.plot.height, beside.plot.height) << where;
    }
}

TEST(ChartView, SteppingStaysWithinTheNights) {
    struct Case {
        std::size_t current;
        int step;
        std::size_t count, expected;
    };
    const Case cases[] = {
        {0, -1, 3, 0}, {0, +1, 3, 1}, {2, +1, 3, 2}, {2, -1, 3, 1}, {5, -1, 3, 2}, {0, +1, 1, 0}, {0, +1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(steppedNight(c.current, c.step, c.count), c.expected) << c.current << " " << c.step;
    }
}

PlanItem item(const char* source, ItemStatus status = ItemStatus::Ready, bool folder = false) {
    PlanItem planned;
    planned.source = source;
    planned.status = status;
    planned.isFolder = folder;
    return planned;
}

TEST(ChartView, MarkersStandForRowsOnlyWhileTheRowsAreThePlansItems) {
    const std::vector<PlanItem> items = {item("M42/Red/a.fits"), item("M42/Red/b.fits"), item("M42/Red", ItemStatus::Ready, true)};
    std::vector<PlanItem> applied = items;
    applied[0].status = ItemStatus::Updated;
    applied[0].currentPath = "M42/Red/a_SQM_20.50.fits";
    EXPECT_TRUE(rowsFollowPlan(items, items));
    EXPECT_TRUE(rowsFollowPlan(applied, items));  // an apply changes statuses and paths, not rows
    EXPECT_FALSE(rowsFollowPlan({items[0], items[1]}, items));
    // Undo shows the protocol's entries: other rows, in another order.
    EXPECT_FALSE(rowsFollowPlan({items[1], items[0], items[2]}, items));
    EXPECT_FALSE(rowsFollowPlan({}, items));
}

ImageMarker marker(std::size_t planItem, double utc, bool valid = true, std::size_t folder = 0) {
    ImageMarker placed;
    placed.item = planItem;
    placed.folder = folder;
    placed.utc = utc;
    placed.value = 20.5;
    placed.validReading = valid;
    placed.hasReading = valid;
    return placed;
}

// Two nights: items 0 and 1 in the first, item 3 in the second (item 4, of the blue folder,
// without a reading), and item 2 a folder without a marker.
Chart twoNights() {
    Chart chart;
    chart.folders.push_back({"Red", "/M42/Red", 3, 2, 20.55, 0x1F77B4});
    chart.folders.push_back({"Blue", "/M42/Blue", 1, 0, 0, 0xFF7F0E});
    NightPanel first;
    first.span = {1709290800, 1709377200};
    first.title = "Nacht 2024-03-01 / 2024-03-02";
    first.markers = {marker(0, 1709320000), marker(1, 1709320600)};
    NightPanel second;
    second.span = {1709377200, 1709463600};
    second.title = "Nacht 2024-03-02 / 2024-03-03";
    second.markers = {marker(3, 1709406000)};
    second.withoutReading = {marker(4, 1709407000, false, 1)};
    second.moonIllumination = 0.426;
    chart.nights = {first, second};
    return chart;
}

TEST(ChartView, TheSelectedRowBringsItsNightAndOtherRowsKeepTheNightShown) {
    const Chart chart = twoNights();
    EXPECT_EQ(nightForRow(chart, 3, 0), 1u);
    EXPECT_EQ(nightForRow(chart, 4, 0), 1u);  // a red mark belongs to its night as well
    EXPECT_EQ(nightForRow(chart, 1, 1), 0u);
    EXPECT_EQ(nightForRow(chart, 2, 1), 1u);  // a folder row has no marker
    EXPECT_EQ(nightForRow(chart, std::nullopt, 1), 1u);
    EXPECT_EQ(nightForRow(chart, 99, 0), 0u);
}

// The night shown stays within the nights however far a step went; a marker is found among the
// red marks as well, and a row without one has none.
TEST(ChartView, TheNightShownStaysWithinTheNightsAndAMarkerIsFoundAmongTheRedMarks) {
    const Chart chart = twoNights();
    EXPECT_EQ(shownPanel(&chart, 0), &chart.nights[0]);
    EXPECT_EQ(shownPanel(&chart, 1), &chart.nights[1]);
    EXPECT_EQ(shownPanel(&chart, 7), &chart.nights[1]);
    EXPECT_EQ(shownPanel(nullptr, 0), nullptr);
    const Chart empty;
    EXPECT_EQ(shownPanel(&empty, 0), nullptr);

    const NightPanel& second = chart.nights[1];
    ASSERT_NE(markerOf(second, 3), nullptr);
    EXPECT_EQ(markerOf(second, 3), &second.markers[0]);
    EXPECT_EQ(markerOf(second, 4), &second.withoutReading[0]);
    EXPECT_EQ(markerOf(second, 0), nullptr) << "the first night's image";
    EXPECT_EQ(markerOf(second, 2), nullptr) << "a folder row";
}

// Each night names the folders it shows images of, a red mark counting as one.
TEST(ChartView, TheLegendNamesEachFolderOfTheNightWithCountAndMeanAndTheNightsExtras) {
    const Chart chart = twoNights();
    const auto first = legendEntries(chart, chart.nights[0]);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].text, "Red · 2 von 3 mit Messwert · Ø 20.55");
    EXPECT_EQ(first[0].colour, 0x1F77B4u);

    const auto second = legendEntries(chart, chart.nights[1]);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[0].text, "Red · 2 von 3 mit Messwert · Ø 20.55");
    EXPECT_EQ(second[1].text, "Blue · 0 von 1 mit Messwert");
    EXPECT_EQ(second[1].colour, 0xFF7F0Eu);
    EXPECT_EQ(second[2].kind, LegendEntry::Kind::WithoutReading);
    EXPECT_EQ(second[2].text, "Ohne gültigen Messwert · 1");
    EXPECT_EQ(second[2].colour, withoutReadingColour);
    EXPECT_EQ(second[3].kind, LegendEntry::Kind::Moon);
    EXPECT_EQ(second[3].text, "Mondhöhe (rechte Achse) · 43 % beleuchtet");
}

TEST(ChartView, TheTitleNamesTheNightAndHowManyThereAre) {
    const Chart chart = twoNights();
    EXPECT_EQ(chartToolbarTitle(chart, 0), "Nacht 2024-03-01 / 2024-03-02 (1 von 2)");
    EXPECT_EQ(chartToolbarTitle(chart, 1), "Nacht 2024-03-02 / 2024-03-03 (2 von 2)");
    EXPECT_EQ(chartToolbarTitle(chart, 7), "Nacht 2024-03-02 / 2024-03-03 (2 von 2)");
    EXPECT_EQ(chartToolbarTitle(Chart{}, 0), "Keine Nacht mit Messwerten");
}

TEST(ChartView, AStaleChartIsGreyAndKeepsDarkAboveLight) {
    for (std::uint32_t colour : {0xD02020u, 0x1F77B4u, 0x34495Eu, 0xFFFFFFu}) {
        const std::uint32_t grey = greyed(colour);
        EXPECT_EQ((grey >> 16) & 0xFF, grey & 0xFF) << std::hex << colour;
        EXPECT_EQ((grey >> 8) & 0xFF, grey & 0xFF) << std::hex << colour;
    }
    EXPECT_LT(greyed(0x000000) & 0xFF, greyed(0xFFFFFF) & 0xFF);
    // Even black lines stay readable against the white plot, white stays close to it.
    EXPECT_GT(greyed(0x000000) & 0xFF, 0x60u);
    EXPECT_GE(greyed(0xFFFFFF) & 0xFF, 0xE0u);
}

TEST(ChartView, WithoutANightTheWindowSaysWhyFailureFirst) {
    struct Case {
        const char* failure;
        bool chartBuilding;
        bool previewBuilding;
        const char* shown;
    };
    const Case cases[] = {
        {"Kaputt.", true, true, "Der Nachtverlauf kann nicht gezeigt werden: Kaputt."},
        {"", true, true, "Der Nachtverlauf wird erstellt …"},
        {"", true, false, "Der Nachtverlauf wird erstellt …"},
        {"", false, true, "Die Vorschau wird erstellt …"},
        {"", false, false, "Noch keine Vorschau. Der Nachtverlauf erscheint, sobald eine Vorschau erstellt ist."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chartWaitingText(c.failure, c.chartBuilding, c.previewBuilding), c.shown)
            << c.failure << c.chartBuilding << c.previewBuilding;
    }
}

// The chart window says the check's result in its own terms: the field's name instead of the
// option, where to enter a site, a right clock as such, and never two candidates.
TEST(ChartView, TheClockCheckSpeaksTheWindowsWords) {
    const auto check = [](std::optional<double> correction, double uncertainty, std::string twilightNote) {
        ClockCheck c;
        c.correctionMinutes = correction;
        if (correction) c.uncertaintyMinutes = uncertainty;
        if (!correction) c.reason = "Keine der drei Prüfungen liefert eine Schätzung.";
        c.estimates = {ClockEstimate{ClockSource::Header, correction, correction ? std::optional<double>(uncertainty) : std::nullopt, 12, "12 Aufnahmen mit MPSAS", {}},
                       ClockEstimate{ClockSource::Sky, std::nullopt, std::nullopt, 0, "zwei ähnlich gute Lösungen (-92.3 und -292.6 min)", {}},
                       ClockEstimate{ClockSource::Twilight, std::nullopt, std::nullopt, 0, std::move(twilightNote), {}}};
        return c;
    };
    const std::string noSite = "kein Standort bekannt (--site oder Standort im FITS-Header)";
    struct Case {
        const char* name;
        ClockCheck check;
        double inUse;
        std::string verdict;
        bool takesOver;
    };
    const Case cases[] = {
        {"an hour off", check(-60.0, 0.3, noSite), 0, "Vorschlag: CSV-Uhrkorrektur -60 Minuten", true},
        {"a tenth", check(-12.5, 0.2, noSite), 0, "Vorschlag: CSV-Uhrkorrektur -12,5 Minuten", true},
        {"right clock", check(0.0, 0.4, noSite), 0, "Die Uhr des Messprotokolls stimmt (Abweichung unter 2 Minuten)", false},
        {"the hour already given", check(-61.0, 2.6, noSite), -60,
         "Die Uhr des Messprotokolls stimmt (Abweichung unter 3 Minuten)", false},
        {"none", check(std::nullopt, 0, noSite), 0, "Kein Vorschlag: Keine der drei Prüfungen liefert eine Schätzung.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = windowClockCheckLines(c.check, c.inUse);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[3], c.verdict);
        EXPECT_EQ(!clockMatchesCorrection(c.check, c.inUse) && c.check.correctionMinutes.has_value(), c.takesOver);
        EXPECT_EQ(lines[1], "Himmelshintergrund: keine Schätzung – zwei ähnlich gute Lösungen, keine eindeutig");
        EXPECT_EQ(lines[2], "Dämmerung: keine Schätzung – kein Standort bekannt (Standort im Feld „Standort“ eintragen "
                            "oder in den FITS-Headern hinterlegen)");
        for (const std::string& line : lines) EXPECT_EQ(line.find("--"), std::string::npos) << line;
    }
    // A night of XISF images, or of both formats, names its headers the same way.
    for (const std::string kind : {"XISF", "FITS- oder XISF"}) {
        ClockCheck c = check(-60.0, 0.3, "kein Standort bekannt (--site oder Standort im " + kind + "-Header)");
        c.estimates[0].headerFormats = ImageFormats{kind != "XISF", true};
        const std::vector<std::string> lines = windowClockCheckLines(c, 0);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_TRUE(lines[0].starts_with(kind + "-Header: ")) << lines[0];
        EXPECT_EQ(lines[2], "Dämmerung: keine Schätzung – kein Standort bekannt (Standort im Feld „Standort“ eintragen "
                            "oder in den " + kind + "-Headern hinterlegen)");
    }
}

}  // namespace
}  // namespace sqm::ui
