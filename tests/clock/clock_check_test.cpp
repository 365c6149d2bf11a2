// The whole check on generated nights: what the command line and the window show.
#include <gtest/gtest.h>

#include <string>

#include "clock/clock_check.h"
#include "clock/exposure_instants.h"
#include "clock/night_generator.h"

namespace sqm {
namespace {

using test::makeNight;
using test::Night;
using test::NightSettings;

// Runs fullClockCheck and cheapClockCheck on nights from makeNight and checks what comes out: the
// three estimates, the suggestion, the remark, the printed lines and the hint. A test sets the
// faults in NightSettings, generates the night, and passes its plan, the site and, for the full
// check, the backgrounds. Where a fault cannot be set that way, the test edits the plan's items
// before the check. The estimates are read by index, so their order of header, sky, twilight
// matters. The last test covers the two exposure instants separately.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ClockCheck, AnHourOffIsFoundByAllThreeAndHinted) {
    NightSettings settings;
    // The correction is what has to be added to the log's stamps: -60 is a log that runs an hour
    // ahead.
    settings.correction = -60;
    settings.pedestal = 400;
    const Night night = makeNight(settings);

    const ClockCheck check = fullClockCheck(night.plan, settings.site, night.backgrounds);

    ASSERT_EQ(check.estimates.size(), 3u);
    for (const ClockEstimate& estimate : check.estimates) EXPECT_TRUE(estimate.correctionMinutes) << estimate.note;
    ASSERT_TRUE(check.correctionMinutes) << check.reason;
    // Compared exactly although the estimates scatter, because the suggestion is rounded before it
    // is given.
    EXPECT_EQ(*check.correctionMinutes, -60);
    EXPECT_TRUE(contains(check.remark, "ganze Stunden")) << check.remark;
    EXPECT_EQ(clockCheckLines(check)[3], "Vorschlag: --clock-correction -60");
    EXPECT_TRUE(clockHint(check, 0));
    // With -60 already in use the suggestion changes nothing, so there is no hint.
    EXPECT_FALSE(clockHint(check, -60));
}

TEST(ClockCheck, TheCheapCheckReadsNoPixels) {
    NightSettings settings;
    settings.correction = -60;
    const Night night = makeNight(settings);

    // This check is not handed the backgrounds, so the suggestion has to come from the header and
    // the twilight alone.
    const ClockCheck check = cheapClockCheck(night.plan, settings.site);

    ASSERT_EQ(check.estimates.size(), 3u);
    // The sky keeps its place in the list even when it was not examined; callers that index the
    // list rely on that.
    EXPECT_EQ(check.estimates[0].source, ClockSource::Header);
    EXPECT_EQ(check.estimates[1].source, ClockSource::Sky);
    EXPECT_EQ(check.estimates[2].source, ClockSource::Twilight);
    EXPECT_FALSE(check.estimates[1].correctionMinutes);
    // The literals are split after \xBC because a hex escape takes every hex digit that follows,
    // and the "f" of "ft" and "fen" is one.
    EXPECT_EQ(check.estimates[1].note, "nicht gepr\xC3\xBC" "ft (liest Bildpunkte; velmora clock oder \xE2\x80\x9EUhr pr\xC3\xBC"
                                       "fen\xE2\x80\x9C)");
    ASSERT_TRUE(check.correctionMinutes) << check.reason;
    EXPECT_EQ(*check.correctionMinutes, -60);
    EXPECT_EQ(clockHint(check, 0), "Hinweis: Die Uhr der Messdatei geht vermutlich falsch; Vorschlag --clock-correction -60 "
                                   "(velmora clock zeigt die Begr\xC3\xBCndung).");
}

TEST(ClockCheck, ARightClockGivesNoHint) {
    NightSettings settings;
    settings.correction = -60;
    // The plan already applies the full correction. The check still answers with the total, -60,
    // and not with the remainder of 0.
    settings.inUse = -60;
    const Night night = makeNight(settings);

    const ClockCheck check = cheapClockCheck(night.plan, settings.site);

    ASSERT_TRUE(check.correctionMinutes) << check.reason;
    EXPECT_NEAR(*check.correctionMinutes, -60, 1);
    EXPECT_FALSE(clockHint(check, -60));
}

// The capture computer and the meter both ran an hour ahead: the images agree with the log, the
// sun does not. The images are what the readings are matched to.
TEST(ClockCheck, WhenOnlyTheTwilightDisagreesTheImagesClockIsBlamed) {
    NightSettings settings;
    settings.correction = -60;
    // Both clocks are an hour ahead, so images and log differ by 0 minutes while the log and the
    // sun differ by 60.
    settings.imageClock = 60;
    const Night night = makeNight(settings);

    const ClockCheck check = fullClockCheck(night.plan, settings.site, night.backgrounds);

    ASSERT_TRUE(check.estimates[2].correctionMinutes) << check.estimates[2].note;
    EXPECT_NEAR(*check.estimates[2].correctionMinutes, -60, 5);
    ASSERT_TRUE(check.correctionMinutes) << check.reason;
    // The suggestion follows the images. Shifting the log by the twilight's -60 would pair each
    // image with a reading an hour away.
    EXPECT_NEAR(*check.correctionMinutes, 0, 1);
    EXPECT_TRUE(contains(check.remark, "vermutlich geht die Uhr der Aufnahmen")) << check.remark;
    EXPECT_FALSE(clockHint(check, 0));
}

TEST(ClockCheck, WithoutImagesOrSiteThereIsNoSuggestion) {
    NightSettings settings;
    Night night = makeNight(settings);
    // Each estimator loses its input: the header its values here, the twilight its site and the
    // sky its backgrounds in the call below.
    for (PlanItem& item : night.plan.items) item.headerSkyValue.reset();

    const ClockCheck check = fullClockCheck(night.plan, std::nullopt, {});

    EXPECT_FALSE(check.correctionMinutes);
    EXPECT_EQ(clockCheckLines(check)[3], "Kein Vorschlag: Keine der drei Pr\xC3\xBC" "fungen liefert eine Sch\xC3\xA4tzung.");
    EXPECT_FALSE(clockHint(check, 0));
}

// Images whose reading is their own header value (no log reading in reach) make the same check:
// their values are compared with the log's curve, never with themselves.
TEST(ClockCheck, ReadingsTakenFromTheHeadersAreNotTakenForTheLog) {
    NightSettings settings;
    settings.correction = -60;
    Night night = makeNight(settings);
    for (PlanItem& item : night.plan.items) {
        if (item.isFolder || !item.headerSkyValue) continue;
        item.sqm = *item.headerSkyValue;
        // Value and time now both come from the image itself. An estimator that took these
        // readings for the log would find a perfect match with no shift, instead of -60.
        item.readingTime = item.exposureTime;
        item.gap = 0;
        item.hasReading = true;
        item.readingFromHeader = true;
    }

    const ClockCheck check = fullClockCheck(night.plan, settings.site, night.backgrounds);

    ASSERT_TRUE(check.estimates[0].correctionMinutes) << check.estimates[0].note;
    EXPECT_NEAR(*check.estimates[0].correctionMinutes, -60, 1);
    ASSERT_TRUE(check.correctionMinutes) << check.reason;
    EXPECT_EQ(*check.correctionMinutes, -60);
}

TEST(ClockCheck, WithoutALogThereIsNoSuggestionAndNothingFails) {
    NightSettings settings;
    Night night = makeNight(settings);
    // The list of files and the readings parsed from them both have to go, or a curve to compare
    // with would remain. The items still say hasReading, which must not count as a log.
    night.plan.options.csvFiles.clear();
    night.plan.measurements = MeasurementSet{};
    for (PlanItem& item : night.plan.items) {
        if (item.isFolder || !item.headerSkyValue) continue;
        item.sqm = *item.headerSkyValue;
        item.readingTime = item.exposureTime;
        item.hasReading = true;
        item.readingFromHeader = true;
        item.csvFile.clear();
    }

    const ClockCheck full = fullClockCheck(night.plan, settings.site, night.backgrounds);
    const ClockCheck cheap = cheapClockCheck(night.plan, settings.site);

    // The sky's note is left out of the loop, since the cheap check words it differently; the full
    // one is checked below.
    for (const ClockCheck& check : {full, cheap}) {
        ASSERT_EQ(check.estimates.size(), 3u);
        for (const ClockEstimate& estimate : check.estimates) EXPECT_FALSE(estimate.correctionMinutes) << estimate.note;
        EXPECT_EQ(check.estimates[0].note, "keine Messdatei zum Vergleich");
        EXPECT_EQ(check.estimates[2].note, "keine Messdatei zum Vergleich");
        EXPECT_FALSE(check.correctionMinutes);
        EXPECT_FALSE(clockHint(check, 0));
    }
    EXPECT_EQ(full.estimates[1].note, "keine Messdatei zum Vergleich");
}

// The header's value belongs to the exposure's end, its background to its middle, whichever
// reference instant the run chose.
TEST(ExposureInstants, FollowTheReferenceTheRunChose) {
    struct Case {
        bool useMiddle;
        std::optional<double> seconds;
        double end, middle;  // after a reference instant of 1000
    };
    // With the middle as reference, 300 s end 150 s later, at 1150. With the start as reference
    // they end at 1300 and have their middle at 1150. Without a length both instants fall back to
    // the reference itself.
    const Case cases[] = {
        {true, 300.0, 1150, 1000},
        {false, 300.0, 1300, 1150},
        {true, std::nullopt, 1000, 1000},
        {false, std::nullopt, 1000, 1000},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.useExposureMid = c.useMiddle;
        PlanItem image;
        image.exposureTime = 1000;
        image.exposureSeconds = c.seconds;
        EXPECT_EQ(exposureEnd(image, options), c.end) << c.useMiddle;
        EXPECT_EQ(exposureMiddle(image, options), c.middle) << c.useMiddle;
    }
}

}  // namespace
}  // namespace sqm
