// The night chart's model: axes, nights, the line of readings, markers and means, computed from
// plans built by hand.
#include "chart/chart_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "time/instant.h"

namespace sqm {
namespace {

double utcOf(int year, int month, int day, int hour, int minute = 0) {
    return static_cast<double>(daysFromCivil(year, month, day)) * 86400 + hour * 3600.0 + minute * 60.0;
}

// ---- Axes -----------------------------------------------------------------------------------

TEST(BrightnessAxis, PadsAndRoundsToHalfMagnitudesWithAtLeastOneMagnitude) {
    const struct {
        double lowest, highest, bottom, top;
    } cases[] = {
        {20.1, 21.3, 19.5, 21.5},  // padded by 0.2, then outwards to 0.5
        {20.0, 20.0, 19.5, 20.5},  // one value: still a magnitude tall
        {20.3, 20.3, 20.0, 21.0},  // the extra half goes where the value lies nearer the edge
        {20.7, 20.7, 20.0, 21.0},
        {5.0, 21.0, 4.0, 22.0},    // a wide range pads by 5 % of itself
        {-1.2, -0.9, -1.5, -0.5},
    };
    for (const auto& c : cases) {
        const BrightnessAxis axis = brightnessAxis(c.lowest, c.highest);
        EXPECT_DOUBLE_EQ(axis.bottom, c.bottom) << c.lowest << ".." << c.highest;
        EXPECT_DOUBLE_EQ(axis.top, c.top) << c.lowest << ".." << c.highest;
        EXPECT_GE(axis.top - axis.bottom, 1.0);
        ASSERT_FALSE(axis.ticks.empty());
        EXPECT_TRUE(std::is_sorted(axis.ticks.begin(), axis.ticks.end(),
                                   [](const AxisTick& a, const AxisTick& b) { return a.value < b.value; }));
        EXPECT_GE(axis.ticks.front().value, axis.bottom);
        EXPECT_LE(axis.ticks.back().value, axis.top);
    }
    EXPECT_EQ(brightnessAxis(20.1, 21.3).ticks.front().label, "19.5");
    const BrightnessAxis empty = brightnessAxis(INFINITY, -INFINITY);
    EXPECT_DOUBLE_EQ(empty.bottom, 16);
    EXPECT_DOUBLE_EQ(empty.top, 22);
}

TEST(BrightnessAxis, DarkerValuesLieHigherUp) {
    const BrightnessAxis axis = brightnessAxis(19.0, 21.0);
    const PlotArea area{10, 100, 500, 300};
    EXPECT_DOUBLE_EQ(brightnessToY(axis, area, axis.top), 100);
    EXPECT_DOUBLE_EQ(brightnessToY(axis, area, axis.bottom), 400);
    EXPECT_LT(brightnessToY(axis, area, 21.0), brightnessToY(axis, area, 20.0));
    EXPECT_DOUBLE_EQ(altitudeToY(area, 90), 100);
    EXPECT_DOUBLE_EQ(altitudeToY(area, 0), 400);
    EXPECT_DOUBLE_EQ(altitudeToY(area, -10), 400);
}

TEST(HourTicks, AreWholeHoursLabelledInTheListsTimeBase) {
    const double start = utcOf(2024, 3, 9, 18, 30);
    const double end = utcOf(2024, 3, 9, 21, 0);
    const struct {
        TimeBase base;
        std::vector<std::string> labels;
    } cases[] = {
        {TimeBase::Utc, {"19:00", "20:00", "21:00"}},
        {TimeBase::Local, {"20:00", "21:00", "22:00"}},
        {TimeBase::UtcPlus2, {"21:00", "22:00", "23:00"}},
    };
    for (const auto& c : cases) {
        const auto ticks = hourTicks(start, end, c.base);
        std::vector<std::string> labels;
        for (const auto& tick : ticks) labels.push_back(tick.label);
        EXPECT_EQ(labels, c.labels);
        EXPECT_DOUBLE_EQ(ticks.front().value, utcOf(2024, 3, 9, 19));
    }
    // Across the change to summer time the local labels skip 02:00.
    std::vector<std::string> labels;
    for (const auto& tick : hourTicks(utcOf(2024, 3, 30, 23), utcOf(2024, 3, 31, 2), TimeBase::Local)) {
        labels.push_back(tick.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"00:00", "01:00", "03:00", "04:00"}));
}

TEST(TimeAxis, MapsTheShownPartOntoTheWidth) {
    NightPanel panel;
    panel.shown = {1000, 5000};
    const PlotArea area{50, 0, 400, 100};
    EXPECT_DOUBLE_EQ(timeToX(panel, area, 1000), 50);
    EXPECT_DOUBLE_EQ(timeToX(panel, area, 3000), 250);
    EXPECT_DOUBLE_EQ(timeToX(panel, area, 5000), 450);
}

// ---- Nights ---------------------------------------------------------------------------------

TEST(Nights, RunFromLocalNoonToNoonAlsoAcrossTheClockChanges) {
    const struct {
        const char* what;
        double instant;
        TimeBase base;
        double start, end;
    } cases[] = {
        {"winter evening, local", utcOf(2024, 3, 9, 20), TimeBase::Local, utcOf(2024, 3, 9, 11), utcOf(2024, 3, 10, 11)},
        {"after midnight belongs to the evening before", utcOf(2024, 3, 10, 2), TimeBase::Local, utcOf(2024, 3, 9, 11),
         utcOf(2024, 3, 10, 11)},
        {"just before local noon", utcOf(2024, 3, 10, 10, 59), TimeBase::Local, utcOf(2024, 3, 9, 11),
         utcOf(2024, 3, 10, 11)},
        {"at local noon a new night", utcOf(2024, 3, 10, 11), TimeBase::Local, utcOf(2024, 3, 10, 11),
         utcOf(2024, 3, 11, 11)},
        {"to summer time: 23 hours", utcOf(2024, 3, 30, 22), TimeBase::Local, utcOf(2024, 3, 30, 11),
         utcOf(2024, 3, 31, 10)},
        {"to winter time: 25 hours", utcOf(2024, 10, 27, 3), TimeBase::Local, utcOf(2024, 10, 26, 10),
         utcOf(2024, 10, 27, 11)},
        {"UTC", utcOf(2024, 3, 9, 11, 30), TimeBase::Utc, utcOf(2024, 3, 8, 12), utcOf(2024, 3, 9, 12)},
        {"UTC+2", utcOf(2024, 3, 9, 10, 30), TimeBase::UtcPlus2, utcOf(2024, 3, 9, 10), utcOf(2024, 3, 10, 10)},
    };
    for (const auto& c : cases) {
        const NightSpan span = nightOf(c.instant, c.base);
        EXPECT_DOUBLE_EQ(span.start, c.start) << c.what;
        EXPECT_DOUBLE_EQ(span.end, c.end) << c.what;
    }
}

// A night the time base cannot show whole is refused with the time rule's message, and the
// axis of a stretch that reaches beyond what it can show labels only the hours it can.
TEST(Nights, ThatTheTimeBaseCannotShowAreRefusedAndTheirAxisSkipsThoseHours) {
    const struct {
        const char* what;
        double instant;
        TimeBase base;
        const char* message;
    } refused[] = {
        {"1970 under UTC begins on 1969-12-31", 10, TimeBase::Utc, "Zeitpunkt ausserhalb des unterstuetzten Bereichs."},
        {"1970 under UTC+2", 10, TimeBase::UtcPlus2, "Zeitpunkt ausserhalb des unterstuetzten Bereichs."},
        {"1970 under the rule", 10, TimeBase::Local, "MEZ/MESZ vor 1996: bitte festen UTC-Versatz waehlen."},
        {"1995 under the rule", utcOf(1995, 6, 15, 21), TimeBase::Local,
         "MEZ/MESZ vor 1996: bitte festen UTC-Versatz waehlen."},
        {"New Year 1996 begins the night before", utcOf(1996, 1, 1, 0), TimeBase::Local,
         "MEZ/MESZ vor 1996: bitte festen UTC-Versatz waehlen."},
    };
    for (const auto& c : refused) {
        try {
            nightOf(c.instant, c.base);
            ADD_FAILURE() << c.what;
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), c.message) << c.what;
        }
    }
    EXPECT_DOUBLE_EQ(nightOf(utcOf(1970, 1, 1, 13), TimeBase::Utc).start, utcOf(1970, 1, 1, 12));

    std::vector<std::string> labels;
    for (const auto& tick : hourTicks(utcOf(1995, 12, 31, 22), utcOf(1996, 1, 1, 1), TimeBase::Local)) {
        labels.push_back(tick.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"01:00", "02:00"}));
    EXPECT_EQ(hourTicks(0, 7200, TimeBase::Local).size(), 0u);
    EXPECT_EQ(hourTicks(latestInstant - 7200, latestInstant, TimeBase::UtcPlus2).size(), 0u);
}

// ---- The line -------------------------------------------------------------------------------

std::vector<Measurement> readingsAt(const std::vector<double>& instants, double value = 20) {
    std::vector<Measurement> readings;
    for (double t : instants) readings.push_back(Measurement{t, value, {}, 0});
    return readings;
}

TEST(ReadingLine, BreaksWhereReadingsLieFartherApartThanTheMaximumGap) {
    const auto readings = readingsAt({0, 60, 120, 1120, 2121, 2181, 5000});
    const struct {
        double maxGap;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {1000, {4, 2, 1}},  // 1000 s apart stays one line, 1001 s breaks it
        {999, {3, 1, 2, 1}},
        {5000, {7}},
        {30, {1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> sizes;
        for (const auto& segment : readingSegments(readings, 0, 5000, c.maxGap)) sizes.push_back(segment.size());
        EXPECT_EQ(sizes, c.sizes) << c.maxGap;
    }
    // Only readings inside the range count.
    const auto inside = readingSegments(readings, 100, 2200, 1000);
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_DOUBLE_EQ(inside[0].front().utc, 120);
    EXPECT_DOUBLE_EQ(inside[1].back().utc, 2181);
}

// A clock correction an hour later draws the readings of an hour earlier over the shown span:
// the shifted curve fills the span from its start, and the values keep their order.
TEST(ReadingLine, ShiftedLaterTheCurveBringsTheEarlierReadingsIntoTheShownSpan) {
    std::vector<double> instants;
    for (int minute = 0; minute <= 300; ++minute) instants.push_back(minute * 60.0);
    auto readings = readingsAt(instants);
    for (std::size_t i = 0; i < readings.size(); ++i) readings[i].mpsas = 18 + 0.01 * static_cast<double>(i);
    NightPanel panel;
    panel.shown = {7200, 14400};
    const struct {
        double shift;
        double firstUtc, firstValue, lastUtc, lastValue;
    } cases[] = {
        {0, 7200, 19.2, 14400, 20.4},
        {3600, 7200, 18.6, 14400, 19.8},
        {-1800, 7200, 19.5, 14400, 20.7},
        {-7200, 7200, 20.4, 10800, 21.0},  // the log ends an hour into the span
    };
    for (const auto& c : cases) {
        const auto line = shiftedReadingLine(readings, panel, 1000, c.shift, 1200);
        ASSERT_EQ(line.size(), 1u) << c.shift;
        EXPECT_DOUBLE_EQ(line[0].front().utc, c.firstUtc) << c.shift;
        EXPECT_NEAR(line[0].front().value, c.firstValue, 1e-9) << c.shift;
        EXPECT_DOUBLE_EQ(line[0].back().utc, c.lastUtc) << c.shift;
        EXPECT_NEAR(line[0].back().value, c.lastValue, 1e-9) << c.shift;
    }
    // Shifted past the log's end, nothing is left to draw.
    EXPECT_TRUE(shiftedReadingLine(readings, panel, 1000, 20000, 1200).empty());
}

TEST(ReadingLine, ReducedToPixelColumnsKeepsEveryExtremeAndTheEnds) {
    std::vector<ChartPoint> segment;
    for (int i = 0; i < 20000; ++i) segment.push_back({static_cast<double>(i), 20 + 0.3 * std::sin(i / 50.0)});
    segment[4321].value = 25;   // a spike up
    segment[12345].value = 12;  // and one down
    segment[12346].value = 24;  // in the next point, very likely the same column
    const auto reduced = reduceToColumns(segment, 0, 20000, 500);
    EXPECT_LE(reduced.size(), 4u * 500);
    EXPECT_GE(reduced.size(), 2u * 500);
    EXPECT_DOUBLE_EQ(reduced.front().utc, 0);
    EXPECT_DOUBLE_EQ(reduced.back().utc, 19999);
    EXPECT_TRUE(std::is_sorted(reduced.begin(), reduced.end(),
                               [](const ChartPoint& a, const ChartPoint& b) { return a.utc < b.utc; }));
    for (double spike : {25.0, 12.0, 24.0}) {
        EXPECT_TRUE(std::any_of(reduced.begin(), reduced.end(), [&](const ChartPoint& p) { return p.value == spike; }))
            << spike;
    }
    // Per column, the reduced line reaches the same lowest and highest value as the full one.
    for (int column = 0; column < 500; ++column) {
        double fullLow = 1e9, fullHigh = -1e9, low = 1e9, high = -1e9;
        for (const auto& p : segment) {
            if (static_cast<int>(p.utc / 40) != column) continue;
            fullLow = std::min(fullLow, p.value);
            fullHigh = std::max(fullHigh, p.value);
        }
        for (const auto& p : reduced) {
            if (static_cast<int>(p.utc / 40) != column) continue;
            low = std::min(low, p.value);
            high = std::max(high, p.value);
        }
        ASSERT_EQ(low, fullLow) << column;
        ASSERT_EQ(high, fullHigh) << column;
    }
    // A short line stays as it is.
    const std::vector<ChartPoint> shortLine(segment.begin(), segment.begin() + 900);
    EXPECT_EQ(reduceToColumns(shortLine, 0, 900, 500).size(), 900u);
}

// ---- Markers, means, nights of a plan --------------------------------------------------------

PlanItem image(const std::string& path, double instant, double value, double gap, ItemStatus status) {
    PlanItem item;
    item.source = path;
    item.exposureTime = instant;
    item.readingTime = instant + gap;
    item.sqm = value;
    item.gap = gap;
    item.hasReading = true;
    item.status = status;
    return item;
}

// Readings every minute on two nights, UTC list; a red and a blue folder on the first night,
// one red image on the second, an image too far from its reading, one whose header failed.
Plan twoNights() {
    Plan plan;
    plan.options.csvTimeBase = TimeBase::Utc;
    plan.options.maxGapSeconds = 300;
    for (double t = utcOf(2024, 3, 9, 19); t <= utcOf(2024, 3, 10, 3); t += 60) {
        plan.measurements.readings.push_back(Measurement{t, 20.5, {}, 0});
    }
    for (double t = utcOf(2024, 3, 12, 20); t <= utcOf(2024, 3, 12, 22); t += 60) {
        plan.measurements.readings.push_back(Measurement{t, 21.0, {}, 0});
    }
    plan.measurements.sources = {"log.csv"};
    // In path order, as the plan builder lists them: Blue before Red.
    plan.items.push_back(image("/n/M42/Blue/B1.fits", utcOf(2024, 3, 9, 23), 20.6, 5, ItemStatus::AlreadyFine));
    plan.items.push_back(image("/n/M42/Blue/B2.fits", utcOf(2024, 3, 10, 5), 20.5, 7200, ItemStatus::Skipped));
    PlanItem broken;
    broken.source = "/n/M42/Blue/B3.fits";
    broken.status = ItemStatus::Failed;
    broken.note = "kaputt";
    plan.items.push_back(broken);
    plan.items.push_back(image("/n/M42/Red/R1.fits", utcOf(2024, 3, 9, 21), 20.0, 10, ItemStatus::Ready));
    plan.items.push_back(image("/n/M42/Red/R2.fits", utcOf(2024, 3, 9, 22), 21.0, 20, ItemStatus::Ready));
    plan.items.push_back(image("/n/M42/Red/R3.fits", utcOf(2024, 3, 12, 21), 21.2, 30, ItemStatus::Ready));
    PlanItem folder;
    folder.source = "/n/M42/Red";
    folder.isFolder = true;
    folder.sqm = 20.73;
    plan.items.push_back(folder);
    return plan;
}

TEST(ChartOfAPlan, OneMarkerPerImageWithAnInstantAndOneEntryPerFolderInTheOrderOfTheNight) {
    const Plan plan = twoNights();
    const Chart chart = buildChart(plan, {});
    ASSERT_EQ(chart.folders.size(), 2u);
    EXPECT_EQ(chart.folders[0].name, "Red");
    EXPECT_EQ(chart.folders[0].count, 3u);
    EXPECT_EQ(chart.folders[0].valid, 3u);
    EXPECT_NEAR(chart.folders[0].mean, (20.0 + 21.0 + 21.2) / 3, 1e-12);
    EXPECT_EQ(chart.folders[1].name, "Blue");
    // The failed header gave no instant and no marker, but the list counts it in its folder.
    EXPECT_EQ(chart.folders[1].count, 3u);
    EXPECT_EQ(chart.folders[1].valid, 1u);
    EXPECT_DOUBLE_EQ(chart.folders[1].mean, 20.6);
    EXPECT_EQ(chart.folders[0].colour, filterColour("Red"));
    EXPECT_EQ(chart.folders[1].colour, filterColour("Blue"));

    ASSERT_EQ(chart.nights.size(), 2u);
    const NightPanel& first = chart.nights[0];
    ASSERT_EQ(first.markers.size(), 3u);
    EXPECT_EQ(first.markers[0].item, 3u);
    EXPECT_EQ(first.markers[0].name, "R1.fits");
    EXPECT_EQ(first.markers[2].folder, 1u);
    ASSERT_EQ(first.withoutReading.size(), 1u);
    EXPECT_EQ(first.withoutReading[0].item, 1u);
    EXPECT_FALSE(first.withoutReading[0].validReading);
    EXPECT_EQ(chart.nights[1].markers.size(), 1u);
    EXPECT_EQ(chart.nights[1].markers[0].item, 5u);

    // Each folder's mean lies over the span of its images in that night.
    ASSERT_EQ(first.means.size(), 2u);
    EXPECT_EQ(first.means[0].folder, 0u);
    EXPECT_DOUBLE_EQ(first.means[0].start, utcOf(2024, 3, 9, 21));
    EXPECT_DOUBLE_EQ(first.means[0].end, utcOf(2024, 3, 9, 22));
    EXPECT_DOUBLE_EQ(first.means[0].mean, chart.folders[0].mean);
    // A single image still gets a visible line around it.
    EXPECT_LT(first.means[1].start, utcOf(2024, 3, 9, 23));
    EXPECT_GT(first.means[1].end, utcOf(2024, 3, 9, 23));

    EXPECT_EQ(nightOfItem(chart, 1), 0u);
    EXPECT_EQ(nightOfItem(chart, 5), 1u);
    EXPECT_EQ(nightOfItem(chart, 2), std::nullopt);
    EXPECT_EQ(nightOfItem(chart, 6), std::nullopt);
}

// Without a site the axis spans the whole night the log covers, and the images with an hour
// around them: the log from 19:00 to 03:00, the images from 21:00 to 05:00.
TEST(ChartOfAPlan, ShowsTheLogsWholeNightAndTheImagesWithAnHourAroundThem) {
    const Chart chart = buildChart(twoNights(), {});
    const NightPanel& first = chart.nights[0];
    EXPECT_EQ(first.title, "Nacht 2024-03-09 / 2024-03-10");
    EXPECT_DOUBLE_EQ(first.span.start, utcOf(2024, 3, 9, 12));
    EXPECT_DOUBLE_EQ(first.shown.start, utcOf(2024, 3, 9, 19));
    EXPECT_DOUBLE_EQ(first.shown.end, utcOf(2024, 3, 10, 6));
    ASSERT_EQ(first.line.size(), 1u);
    EXPECT_DOUBLE_EQ(first.line[0].front().utc, utcOf(2024, 3, 9, 19));
    EXPECT_DOUBLE_EQ(first.line[0].back().utc, utcOf(2024, 3, 10, 3));
    EXPECT_EQ(first.hourTicks.front().label, "19:00");
    // The axis holds the curve, the markers and the means.
    EXPECT_LE(first.brightness.bottom, 20.0);
    EXPECT_GE(first.brightness.top, 21.0);
    // Without a site: no twilight, no moon, and the chart says why.
    EXPECT_TRUE(first.sky.empty());
    EXPECT_TRUE(first.moon.empty());
    EXPECT_FALSE(first.moonIllumination);
    EXPECT_EQ(chart.site.source, SiteSource::None);
    EXPECT_NE(chart.site.text.find("Standort"), std::string::npos);
}

// A log that runs past the images to the morning is shown whole; one late test shot far beyond
// it does not stretch the axis: it stands at the axis's right edge.
TEST(ChartOfAPlan, TheAxisKeepsTheLogsNightAndAnImageFarBeyondItStandsAtTheEdge) {
    Plan plan = twoNights();
    for (double t = utcOf(2024, 3, 10, 3); t <= utcOf(2024, 3, 10, 6, 52); t += 60) {
        plan.measurements.readings.push_back(Measurement{t, 20.4, {}, 0});
    }
    std::sort(plan.measurements.readings.begin(), plan.measurements.readings.end(),
              [](const Measurement& a, const Measurement& b) { return a.utc < b.utc; });
    plan.measurements.readings.erase(
        std::unique(plan.measurements.readings.begin(), plan.measurements.readings.end(),
                    [](const Measurement& a, const Measurement& b) { return a.utc == b.utc; }),
        plan.measurements.readings.end());
    plan.items.insert(plan.items.begin() + 2,
                      image("/n/M42/Blue/B9.fits", utcOf(2024, 3, 10, 10), 20.5, 11000, ItemStatus::Skipped));
    const Chart chart = buildChart(plan, {});
    const NightPanel& first = chart.nights[0];
    EXPECT_DOUBLE_EQ(first.shown.start, utcOf(2024, 3, 9, 19));
    EXPECT_DOUBLE_EQ(first.shown.end, utcOf(2024, 3, 10, 7)) << "the log's end, not the late image's";
    const PlotArea area{50, 10, 700, 300};
    bool found = false;
    for (const ImageMarker& marker : first.withoutReading) {
        if (marker.name != "B9.fits") continue;
        found = true;
        EXPECT_DOUBLE_EQ(markerToX(first, area, marker.utc), area.left + area.width);
        EXPECT_GT(timeToX(first, area, marker.utc), area.left + area.width);
    }
    EXPECT_TRUE(found) << "the late image keeps its mark";
}

TEST(ChartOfAPlan, WithoutImagesEveryNightWithReadingsIsAPanel) {
    Plan plan = twoNights();
    plan.items.clear();
    const Chart chart = buildChart(plan, {});
    ASSERT_EQ(chart.nights.size(), 2u);
    EXPECT_DOUBLE_EQ(chart.nights[0].shown.start, utcOf(2024, 3, 9, 19));
    EXPECT_DOUBLE_EQ(chart.nights[0].shown.end, utcOf(2024, 3, 10, 3));
    EXPECT_DOUBLE_EQ(chart.nights[1].shown.start, utcOf(2024, 3, 12, 20));
}

// Images whose night the time base cannot show are named in the notes, at most ten and the
// count of the rest; when none is left, the nights with readings are shown as without images.
TEST(ChartOfAPlan, ImagesTheTimeBaseCannotShowAreLeftOutWithANote) {
    Plan plan = twoNights();
    plan.items.clear();
    for (int i = 0; i < 12; ++i) {
        plan.items.push_back(image("/n/M42/Red/Reset" + std::to_string(i) + ".fits", 10.0 + i, 20.0, 1e9, ItemStatus::Skipped));
    }
    const Chart chart = buildChart(plan, {});
    ASSERT_EQ(chart.nights.size(), 2u);
    EXPECT_TRUE(chart.nights[0].withoutReading.empty());
    ASSERT_EQ(chart.notes.size(), 11u);
    EXPECT_EQ(chart.notes[0],
              "Reset0.fits (1970-01-01 00:00:10 UTC) nicht im Nachtverlauf: "
              "Zeitpunkt ausserhalb des unterstuetzten Bereichs.");
    EXPECT_EQ(chart.notes[10], "... und 2 weitere nicht im Nachtverlauf.");
    ASSERT_EQ(chart.folders.size(), 1u);
    EXPECT_EQ(chart.folders[0].count, 12u);  // the legend counts them, as the list does
}

TEST(ChartOfAPlan, WithASiteTheNightRunsFromDuskToDawnWithTwilightAndMoon) {
    ChartOptions options;
    options.userSite = ObserverSite{48.2083, 16.3731, 170};
    const Chart chart = buildChart(twoNights(), options);
    EXPECT_EQ(chart.site.source, SiteSource::Option);
    const NightPanel& first = chart.nights[0];
    // Sunset in Vienna on 9 March is about 16:55 UTC, sunrise about 05:20 UTC.
    EXPECT_DOUBLE_EQ(first.shown.start, utcOf(2024, 3, 9, 16));
    EXPECT_DOUBLE_EQ(first.shown.end, utcOf(2024, 3, 10, 6));
    ASSERT_FALSE(first.sky.empty());
    EXPECT_DOUBLE_EQ(first.sky.front().start, first.shown.start);
    EXPECT_DOUBLE_EQ(first.sky.back().end, first.shown.end);
    for (std::size_t i = 1; i < first.sky.size(); ++i) {
        EXPECT_DOUBLE_EQ(first.sky[i].start, first.sky[i - 1].end);
        EXPECT_EQ(std::abs(static_cast<int>(first.sky[i].phase) - static_cast<int>(first.sky[i - 1].phase)), 1);
    }
    EXPECT_TRUE(std::any_of(first.sky.begin(), first.sky.end(),
                            [](const SkyInterval& s) { return s.phase == SkyPhase::Night; }));
    ASSERT_TRUE(first.moonIllumination);
    EXPECT_LT(*first.moonIllumination, 0.05);  // new moon on 10 March 2024
    for (const auto& run : first.moon) {
        for (const auto& point : run) EXPECT_GE(point.value, -1e-9);
    }
}

TEST(ChartOfAPlan, AMarkerIsFoundWhereItIsDrawn) {
    const Chart chart = buildChart(twoNights(), {});
    const NightPanel& first = chart.nights[0];
    const PlotArea area{60, 40, 1000, 300};
    const ImageMarker& blue = first.markers[2];
    const double x = timeToX(first, area, blue.utc);
    const double y = brightnessToY(first.brightness, area, blue.value);
    EXPECT_EQ(markerAt(first, area, x + 2, y - 2, 5), blue.item);
    EXPECT_EQ(markerAt(first, area, x + 20, y, 5), std::nullopt);
    const double redX = timeToX(first, area, first.withoutReading[0].utc);
    EXPECT_EQ(markerAt(first, area, redX, area.top + area.height - 1, 5), 1u);
    const std::string tip = markerText(blue, chart.timeBase);
    EXPECT_NE(tip.find("B1.fits"), std::string::npos);
    EXPECT_NE(tip.find("2024-03-09 23:00:00 UTC"), std::string::npos);
    EXPECT_NE(tip.find("20.60"), std::string::npos);
    EXPECT_NE(tip.find("Abstand 5.0 s"), std::string::npos);
    EXPECT_NE(markerText(first.withoutReading[0], chart.timeBase).find("Uebersprungen"), std::string::npos);
}

// ---- Sky values from the FITS headers ------------------------------------------------------

// An image whose capture program wrote the meter's value into its header.
PlanItem withHeaderValue(PlanItem item, double value, const std::string& keyword = "MPSAS") {
    item.headerSkyValue = value;
    item.headerSkyKeyword = keyword;
    return item;
}

// The image's reading is its own header value, at its reference instant, gap 0.
PlanItem readFromHeader(const std::string& path, double instant, double value, const std::string& keyword = "MPSAS") {
    PlanItem item = withHeaderValue(image(path, instant, value, 0, ItemStatus::Ready), value, keyword);
    item.readingFromHeader = true;
    return item;
}

// A marker's shape and what stands beside the curve follow where each image's value came
// from: a reading of the log (a dot, its header value a cross beside the curve), its own
// header value (a diamond, nothing beside it), or no reading (a red mark, its header value
// still a cross).
TEST(ChartOfAPlan, HeaderValuesAreDiamondsAsReadingsAndCrossesBesideTheLogsCurve) {
    Plan plan = twoNights();
    plan.items[3] = withHeaderValue(plan.items[3], 20.3);                              // R1: log 20.0
    plan.items[1] = withHeaderValue(plan.items[1], 20.9, "AOCSKYQU");                  // B2: no valid reading
    plan.items.push_back(readFromHeader("/n/M42/Red/R4.fits", utcOf(2024, 3, 10, 4), 21.4));  // past the log
    const Chart chart = buildChart(plan, {});
    const NightPanel& first = chart.nights[0];

    struct Expected {
        std::size_t item;
        bool onCurve, fromHeader;
        std::optional<double> headerValue;
    };
    const Expected expected[] = {
        {3, true, false, 20.3}, {4, true, false, std::nullopt}, {0, true, false, std::nullopt},
        {7, true, true, std::nullopt}, {1, false, false, 20.9},
    };
    for (const Expected& e : expected) {
        const auto& list = e.onCurve ? first.markers : first.withoutReading;
        const auto it = std::find_if(list.begin(), list.end(), [&](const ImageMarker& m) { return m.item == e.item; });
        ASSERT_NE(it, list.end()) << e.item;
        EXPECT_EQ(it->fromHeader, e.fromHeader) << e.item;
        EXPECT_EQ(it->headerValue, e.headerValue) << e.item;
    }
    // The crosses: each image whose header value is not its reading, at its reference instant.
    ASSERT_EQ(first.headerValues.size(), 2u);
    EXPECT_DOUBLE_EQ(first.headerValues[0].utc, utcOf(2024, 3, 9, 21));
    EXPECT_DOUBLE_EQ(first.headerValues[0].value, 20.3);
    EXPECT_DOUBLE_EQ(first.headerValues[1].utc, utcOf(2024, 3, 10, 5));
    EXPECT_DOUBLE_EQ(first.headerValues[1].value, 20.9);
    EXPECT_TRUE(chart.nights[1].headerValues.empty());
    // The axis holds the header values and the diamond, the darkest value of the night.
    EXPECT_GE(first.brightness.top, 21.4);

    // The diamond counts in its folder like any reading, as the list's folder row does.
    EXPECT_EQ(chart.folders[0].valid, 4u);
    // Its tip names the card and no distance; a dot's tip adds the header value beside it.
    const ImageMarker& diamond = *std::find_if(first.markers.begin(), first.markers.end(),
                                               [](const ImageMarker& m) { return m.fromHeader; });
    const std::string diamondTip = markerText(diamond, chart.timeBase);
    EXPECT_TRUE(diamondTip.ends_with("SQM 21.40 mag/arcsec\xC2\xB2 aus FITS-Header MPSAS")) << diamondTip;
    const std::string dotTip = markerText(first.markers[0], chart.timeBase);
    EXPECT_TRUE(dotTip.ends_with("Abstand 10.0 s  \xC2\xB7  FITS-Header MPSAS 20.30")) << dotTip;
    EXPECT_EQ(markerAt(first, PlotArea{0, 0, 1000, 300},
                       timeToX(first, PlotArea{0, 0, 1000, 300}, diamond.utc),
                       brightnessToY(first.brightness, PlotArea{0, 0, 1000, 300}, diamond.value), 3),
              diamond.item);
}

// A night with no log at all, every value from the headers: panels without a curve, every
// image a diamond, nothing beside a curve that is not there.
TEST(ChartOfAPlan, WithoutALogEveryImageIsADiamondAndThereIsNoCurve) {
    Plan plan;
    plan.options.csvTimeBase = TimeBase::Utc;
    plan.options.maxGapSeconds = 300;
    plan.options.useHeaderValues = true;
    for (int i = 0; i < 4; ++i) {
        plan.items.push_back(readFromHeader("/n/M42/L/L" + std::to_string(i) + ".fits",
                                            utcOf(2024, 3, 9, 21) + 600.0 * i, 20.8 + 0.1 * i));
    }
    PlanItem noValue = image("/n/M42/L/L9.fits", utcOf(2024, 3, 9, 23), 0, 0, ItemStatus::Skipped);
    noValue.hasReading = false;
    plan.items.push_back(noValue);
    ASSERT_TRUE(plan.measurements.readings.empty());
    const Chart chart = buildChart(plan, {});
    ASSERT_EQ(chart.nights.size(), 1u);
    const NightPanel& night = chart.nights[0];
    EXPECT_TRUE(night.line.empty());
    EXPECT_TRUE(night.headerValues.empty());
    ASSERT_EQ(night.markers.size(), 4u);
    for (const ImageMarker& marker : night.markers) EXPECT_TRUE(marker.fromHeader);
    EXPECT_EQ(night.withoutReading.size(), 1u);
    EXPECT_DOUBLE_EQ(night.shown.start, utcOf(2024, 3, 9, 20));
    EXPECT_DOUBLE_EQ(night.shown.end, utcOf(2024, 3, 10, 0));
    EXPECT_LE(night.brightness.bottom, 20.8);
    EXPECT_GE(night.brightness.top, 21.1);
    ASSERT_EQ(night.means.size(), 1u);
    EXPECT_NEAR(night.means[0].mean, 20.95, 1e-9);
    // Without any image nor reading there is nothing to draw, and nothing fails.
    plan.items.clear();
    EXPECT_TRUE(buildChart(plan, {}).nights.empty());
}

// Six filters with nearly the same mean: their labels keep a label's height apart, each as
// near its line as that allows, and all inside the plot.
TEST(SpreadLabels, KeepCloseMeansApartInsideThePlot) {
    const struct {
        const char* name;
        std::vector<double> centres;
        std::vector<double> expected;
    } cases[] = {
        {"apart already", {50, 100, 150}, {50, 100, 150}},
        {"six close means", {100, 101, 102, 103, 104, 105}, {100, 114, 128, 142, 156, 170}},
        {"order kept as given", {103, 100}, {114, 100}},
        {"pushed up from the bottom", {290, 292, 295}, {265, 279, 293}},
        {"kept below the top", {0}, {7}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        const std::vector<double> placed = spreadLabels(c.centres, 14, 0, 300);
        ASSERT_EQ(placed.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < placed.size(); ++i) EXPECT_DOUBLE_EQ(placed[i], c.expected[i]) << c.name << " " << i;
    }
}

// A label beside a mean that ends at the plot's right edge would be cut off there: it moves
// before the line, and against the edge when the line spans the whole plot.
TEST(MeanLabelLeft, StaysInsideThePlot) {
    const PlotArea area{100, 0, 800, 300};
    const struct {
        const char* name;
        double start, end, expected;
    } cases[] = {
        {"room on the right", 300, 500, 506},
        {"just fits on the right", 300, 834, 840},
        {"at the right edge", 600, 880, 534},
        {"across the whole plot", 110, 890, 840},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(meanLabelLeft(c.start, c.end, 60, 6, area), c.expected) << c.name;
}

}  // namespace
}  // namespace sqm
