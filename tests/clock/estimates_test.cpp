// The three estimators on generated nights: each finds the correction the log's clock needs
// within its target, refuses the nights that cannot decide, and is never confidently wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clock/clock_check.h"
#include "clock/night_generator.h"

namespace sqm {
namespace {

using test::makeNight;
using test::Night;
using test::NightSettings;

// One row of a table: a night to generate and what the estimator has to make of it. runTable looks
// at eitherWay first, then at within; refusal counts only when both leave the row open to a
// required refusal.
struct EstimateCase {
    const char* name;
    NightSettings night;
    std::optional<double> within;  // minutes; absent: no estimate
    std::string refusal = {};      // part of the note when there is none
    bool eitherWay = false;        // a night at the edge of what decides: only honesty is asked
};

// On every row with an estimate, the error stays within three uncertainties and a minute.
void expectHonest(const ClockEstimate& estimate, double truth) {
    // A refusal claims nothing, so there is nothing to hold it to here; whether it was allowed is
    // for the caller to check.
    if (!estimate.correctionMinutes) return;
    // An answer without an uncertainty fails at once, because the next line dereferences it.
    // ASSERT leaves only this function, so runTable still goes on with its own checks.
    ASSERT_TRUE(estimate.uncertaintyMinutes);
    // With a truth of -60 and an uncertainty of 0.5 the allowed error is 2.5 minutes, so answers
    // from -62.5 to -57.5 pass. A wide error is therefore accepted only when the estimate admits
    // it.
    EXPECT_LE(std::fabs(*estimate.correctionMinutes - truth), 3 * *estimate.uncertaintyMinutes + 1)
        << *estimate.correctionMinutes << " +- " << *estimate.uncertaintyMinutes << " (" << estimate.note << ")";
}

// Generates each row's night, runs the estimator on it and compares the answer with the correction
// the night was made with. The honesty check comes before the row's own expectation, so it also
// covers the rows that accept either outcome.
void runTable(const std::vector<EstimateCase>& cases, const std::function<ClockEstimate(const Night&)>& estimate) {
    for (const EstimateCase& c : cases) {
        // All rows fail on the same few source lines; the trace adds the row's name to the
        // message.
        SCOPED_TRACE(c.name);
        const Night night = makeNight(c.night);
        const ClockEstimate found = estimate(night);
        expectHonest(found, c.night.correction);
        if (c.eitherWay) continue;
        if (c.within) {
            // ASSERT guards the dereference below. It returns from runTable, so a missing estimate
            // also ends the rows after it.
            ASSERT_TRUE(found.correctionMinutes) << found.note;
            // The answer is compared with the whole correction, not with what is left after inUse.
            // In the row with correction -60 and inUse -30, a target of 1.0 asks for -61 to -59.
            EXPECT_NEAR(*found.correctionMinutes, c.night.correction, *c.within) << found.note;
            EXPECT_GT(found.support, 0u);
        } else {
            // The message dereferences the optional only when the expectation fails, which is just
            // when it holds a value.
            EXPECT_FALSE(found.correctionMinutes) << *found.correctionMinutes << " (" << found.note << ")";
            EXPECT_NE(found.note.find(c.refusal), std::string::npos) << found.note;
        }
    }
}

// Starts from the generator's defaults, so that a row names only the settings it is about. The
// change runs before this returns, so a lambda may capture locals by reference.
NightSettings night(std::function<void(NightSettings&)> change) {
    NightSettings settings;
    change(settings);
    return settings;
}

// Rows with both signs of the correction catch a mix-up of direction, which the row with a right
// clock cannot show.
TEST(HeaderEstimate, FindsTheCorrectionWithinAMinute) {
    const std::vector<EstimateCase> cases = {
        {"right clock", night([](NightSettings&) {}), 1.0},
        {"three minutes", night([](NightSettings& s) { s.correction = 3; }), 1.0},
        {"drifted back", night([](NightSettings& s) { s.correction = -7.5; }), 1.0},
        {"an hour", night([](NightSettings& s) { s.correction = -60; }), 1.0},
        {"an hour the other way", night([](NightSettings& s) { s.correction = 60; }), 1.0},
        {"two hours", night([](NightSettings& s) { s.correction = -120; }), 1.0},
        {"two hours the other way", night([](NightSettings& s) { s.correction = 120; }), 1.0},
        {"an hour already given", night([](NightSettings& s) {
             // The correction is already in use in full, yet the estimate must be -60 again and
             // not 0: estimates are total corrections, not additions to the one in use.
             s.correction = -60;
             s.inUse = -60;
         }), 1.0},
        {"half of it given", night([](NightSettings& s) {
             s.correction = -60;
             s.inUse = -30;
         }), 1.0},
        {"noisy meter", night([](NightSettings& s) {
             s.correction = -60;
             s.headerNoise = 0.05;
             s.logNoise = 0.05;
             s.seed = 2;
         }), 1.0},
        {"dawn only", night([](NightSettings& s) {
             // Hours run on past midnight: 27 to 29.2 is 03:00 to 05:12 of the following day.
             s.correction = 17;
             s.imagesFrom = 27;
             s.imagesTo = 29.2;
         }), 1.0},
        {"moonrise in the dark", night([](NightSettings& s) {
             s.day = test::moonriseDay;
             s.correction = -60;
             s.imagesFrom = 19.5;
             s.imagesTo = 25;
         }), 1.0},
        {"no exposure time", night([](NightSettings& s) {
             s.correction = 5;
             s.exposure = 0;
         }), 1.0},
        {"a cloud in a noisy dark", night([](NightSettings& s) {
             // From 20 to 26 there is no twilight to align by; the cloud at 23 is the feature that
             // fixes the shift, and it has to stand out from noise of 0.03 on both sides.
             s.correction = -60;
             s.imagesFrom = 20;
             s.imagesTo = 26;
             s.cloudAt = 23;
             s.headerNoise = 0.03;
             s.logNoise = 0.03;
         }), 1.0},
        {"a cloud in a very noisy dark", night([](NightSettings& s) {
             // The same hours and cloud as the row above, but with noise of 0.1. The closing true
             // lets the estimator answer or refuse; if it answers, expectHonest still applies.
             s.correction = -60;
             s.imagesFrom = 20;
             s.imagesTo = 26;
             s.cloudAt = 23;
             s.headerNoise = 0.1;
             s.logNoise = 0.1;
             s.seed = 2;
         }), std::nullopt, "", true},
    };
    runTable(cases, [](const Night& n) { return headerEstimate(n.plan); });
}

// Each row takes away something the comparison needs: enough images, a common span with the log, a
// sky that changes, room in the search range, or one correction for the whole night.
TEST(HeaderEstimate, NightsThatCannotDecideGiveNoEstimate) {
    const std::vector<EstimateCase> cases = {
        {"too few images", night([](NightSettings& s) {
             s.imagesFrom = 18;
             s.imagesTo = 18.3;
         }), std::nullopt, "zu wenige Aufnahmen"},
        {"images beyond the log", night([](NightSettings& s) {
             // The log ends at 17 and the images begin at 40. Even a shift by the full 1440
             // minutes lays only the images from 40 to 41 over the log, a quarter of the four
             // hours.
             s.logFrom = 15.5;
             s.logTo = 17;
             s.imagesFrom = 40;
             s.imagesTo = 44;
         }), std::nullopt, ""},
        {"an even dark sky", night([](NightSettings& s) {
             // The hours of the cloud rows in the test above, without the cloud. A level sky fits
             // the log about equally well at many shifts, so a best fit would only follow the
             // noise.
             s.imagesFrom = 20;
             s.imagesTo = 26;
             s.logNoise = 0.03;
             s.headerNoise = 0.03;
         }), std::nullopt, ""},
        {"at the edge of the range", night([](NightSettings& s) {
             // One minute inside the limit of 1440. A best fit this close to the limit cannot be
             // told from one that lies beyond it, so it must be refused although the true value is
             // in range.
             s.correction = 1439;
         }), std::nullopt, "Rand des Suchbereichs (\xC2\xB1" "1440 min)"},
        {"a clock reset in the night", night([](NightSettings& s) {
             // The images run from dusk to dawn and the clock jumps between them, so the evening
             // and the morning need corrections 40 minutes apart and no single answer is right.
             s.imagesFrom = 17.2;
             s.imagesTo = 29.2;
             s.jumpAt = 23;
             s.jump = 40;
         }), std::nullopt, ""},
        {"a clock set a few minutes in the night", night([](NightSettings& s) {
             // A jump of 6 minutes is small enough for one value in between to fit both halves
             // tolerably. The expected note shows that the refusal comes from comparing the halves
             // of the night with each other.
             s.imagesFrom = 17.2;
             s.imagesTo = 29.2;
             s.jumpAt = 23;
             s.jump = 6;
         }), std::nullopt, "Nachth\xC3\xA4lfte widersprechen sich"},
    };
    runTable(cases, [](const Night& n) { return headerEstimate(n.plan); });
}

TEST(HeaderEstimate, TwoNightsOfTheSameSkyGiveNoEstimate) {
    // The log holds two nights; the images could belong to either.
    NightSettings settings;
    // The images belong to the second night. Taking the first night instead changes the correction
    // by 1440 minutes, from -700 to 740, and both lie within the searched 1440 either way. With a
    // true correction near 0 the rival would sit at the edge of the range and the test would lose
    // its point.
    settings.correction = -700;
    settings.logTo = 30.5 + 24;
    settings.imagesFrom = 17.2 + 24;
    settings.imagesTo = 23 + 24;
    const Night n = makeNight(settings);
    const ClockEstimate found = headerEstimate(n.plan);
    expectHonest(found, settings.correction);
    EXPECT_FALSE(found.correctionMinutes) << *found.correctionMinutes;
}

TEST(HeaderEstimate, ImagesWithoutTheCardGiveNoEstimate) {
    Night n = makeNight(NightSettings{});
    // The log and the images stay as generated; only the values read from the headers go, so the
    // refusal can have no other cause.
    for (PlanItem& item : n.plan.items) item.headerSkyValue.reset();
    const ClockEstimate found = headerEstimate(n.plan);
    EXPECT_FALSE(found.correctionMinutes);
    EXPECT_EQ(found.note, "keine Aufnahme mit MPSAS oder AOCSKYQU im FITS-Header");
    // A refusal carries its source too, since the label and the printed lines are made from it.
    EXPECT_EQ(found.source, ClockSource::Header);
}

// The header estimate and the twilight's missing site name the headers the images have.
TEST(HeaderEstimate, NamesTheHeadersOfTheImagesItRead) {
    // The label follows the file extensions of the plan's images, so the test changes those and
    // leaves the estimates' input values alone.
    Night n = makeNight(NightSettings{});
    // Gives each item whose index divides by `every` the extension .xisf and the others .fits: 1
    // makes all images XISF, 2 alternates the formats. Folder items keep their path but count in
    // the index. Only paths in the plan change; no file is touched.
    const auto rename = [&](std::size_t every) {
        for (std::size_t i = 0; i < n.plan.items.size(); ++i) {
            PlanItem& item = n.plan.items[i];
            if (item.isFolder) continue;
            item.source = item.source.parent_path() / (item.source.stem().string() + (i % every == 0 ? ".xisf" : ".fits"));
        }
    };
    rename(1);
    ClockEstimate found = headerEstimate(n.plan);
    ASSERT_TRUE(found.correctionMinutes);
    EXPECT_EQ(clockSourceLabel(found), "XISF-Header");
    // The other two estimates carry a source and no correction, so the combination has the
    // header's answer alone to report, and its line comes first.
    ClockEstimate sky;
    sky.source = ClockSource::Sky;
    ClockEstimate twilight;
    twilight.source = ClockSource::Twilight;
    EXPECT_TRUE(clockCheckLines(combineEstimates({found, sky, twilight}, 0)).front().starts_with("XISF-Header: "));
    // Sky far from the header: the reason names the header as the lines do.
    sky.correctionMinutes = *found.correctionMinutes + 60;
    // With an uncertainty of one minute, the 60 minutes between the two answers cannot pass for
    // agreement, so the combination has a conflict to explain.
    sky.uncertaintyMinutes = 1;
    EXPECT_TRUE(combineEstimates({found, sky, twilight}, 0).reason.starts_with("XISF-Header (")) << combineEstimates({found, sky, twilight}, 0).reason;
    EXPECT_EQ(twilightEstimate(n.plan, std::nullopt).note, "kein Standort bekannt (--site oder Standort im XISF-Header)");
    // Now both formats occur, and both texts have to name the two.
    rename(2);
    EXPECT_EQ(clockSourceLabel(headerEstimate(n.plan)), "FITS- oder XISF-Header");
    EXPECT_EQ(twilightEstimate(n.plan, std::nullopt).note,
              "kein Standort bekannt (--site oder Standort im FITS- oder XISF-Header)");

    // Back to one format before the header values are dropped, so that the refusal has to name
    // XISF alone.
    rename(1);
    for (PlanItem& item : n.plan.items) item.headerSkyValue.reset();
    found = headerEstimate(n.plan);
    EXPECT_FALSE(found.correctionMinutes);
    EXPECT_EQ(found.note, "keine Aufnahme mit MPSAS oder AOCSKYQU im XISF-Header");
}

// The backgrounds are counts, not magnitudes. A constant pedestal and a zero point for each filter
// are unknown besides the shift, so the rows vary these together with the clock and the shape of
// the sky.
TEST(SkyEstimate, FindsTheCorrectionWithinTwoMinutesOrRefuses) {
    const std::vector<EstimateCase> cases = {
        {"calibrated frames, right clock", night([](NightSettings&) {}), 2.0},
        {"calibrated frames, an hour", night([](NightSettings& s) { s.correction = -60; }), 2.0},
        {"raw frames, an hour", night([](NightSettings& s) {
             s.correction = -60;
             s.pedestal = 500;
         }), 2.0},
        {"raw frames, three filters, minutes", night([](NightSettings& s) {
             s.correction = 6;
             s.pedestal = 300;
             // Three filters put three different offsets between counts and magnitudes. If they
             // were taken as one, the steps from filter to filter would look like changes of the
             // sky and could hide a shift of 6 minutes.
             s.zeroPoints = {25.0, 23.6, 24.2};
         }), 2.0},
        {"two hours the other way", night([](NightSettings& s) {
             s.correction = 120;
             s.pedestal = 1000;
             s.zeroPoints = {25.0, 24.0};
         }), 2.0},
        {"dawn", night([](NightSettings& s) {
             s.correction = -60;
             s.imagesFrom = 24.5;
             s.imagesTo = 29.2;
             s.pedestal = 400;
         }), 2.0},
        {"moonrise", night([](NightSettings& s) {
             s.day = test::moonriseDay;
             s.correction = 60;
             s.imagesFrom = 19.5;
             s.imagesTo = 25;
             s.pedestal = 500;
         }), 2.0},
        {"a cloud", night([](NightSettings& s) {
             s.correction = -30;
             s.imagesFrom = 20;
             s.imagesTo = 26;
             s.cloudAt = 23;
             s.pedestal = 200;
         }), 2.0},
        {"noisy moonrise", night([](NightSettings& s) {
             // The moonrise row from above with noise on both sides; refusing is as good as an
             // answer here, as long as an answer is honest.
             s.day = test::moonriseDay;
             s.correction = -60;
             s.imagesFrom = 19.5;
             s.imagesTo = 25;
             s.pedestal = 500;
             s.logNoise = 0.05;
             s.backgroundNoise = 0.03;
         }), std::nullopt, "", true},
        {"an even dark sky", night([](NightSettings& s) {
             s.imagesFrom = 20;
             s.imagesTo = 26;
             s.logNoise = 0.02;
             s.backgroundNoise = 0.02;
             s.pedestal = 500;
         }), std::nullopt, ""},
        {"too few images", night([](NightSettings& s) {
             s.imagesFrom = 18;
             s.imagesTo = 18.3;
         }), std::nullopt, "zu wenige Aufnahmen"},
        // A dusk that falls evenly in magnitudes is a zero point to the frames; where it
        // bends into the night it tells the offset.
        {"eight frames where the dusk meets the night", night([](NightSettings& s) {
             s.correction = -60;
             s.imagesFrom = 18.45;
             // Seven steps of 4 minutes make eight frames, the last one 28 minutes after the
             // first.
             s.imagesTo = 18.45 + 7 * 4 / 60.0;
             s.cadence = 4;
             s.pedestal = 300;
         }), 2.0},
        {"eight frames through a cloud", night([](NightSettings& s) {
             s.correction = 17;
             s.imagesFrom = 22.6;
             // Seven steps of 6 minutes are 0.7 hours, so the frames run from 22.6 to 23.3 and
             // have the cloud at 23 among them.
             s.imagesTo = 22.6 + 7 * 6 / 60.0;
             s.cadence = 6;
             s.cloudAt = 23;
         }), 2.0},
        {"eight frames of an even sky", night([](NightSettings& s) {
             s.imagesFrom = 21;
             // Eight frames again, as in the two rows above that must give an answer. The count
             // needed depends on how much the sky changes, and this even sky has to be refused as
             // too few images.
             s.imagesTo = 21 + 7 * 4 / 60.0;
             s.cadence = 4;
         }), std::nullopt, "zu wenige Aufnahmen"},
    };
    runTable(cases, [](const Night& n) { return skyEstimate(n.plan, n.backgrounds); });
}

// The pedestal found is the camera's: none for calibrated frames, the bias for raw ones.
TEST(SkyEstimate, FindsThePedestal) {
    for (const double pedestal : {0.0, 500.0}) {
        NightSettings settings;
        settings.pedestal = pedestal;
        settings.correction = -60;
        const Night n = makeNight(settings);
        const ClockEstimate found = skyEstimate(n.plan, n.backgrounds);
        ASSERT_TRUE(found.correctionMinutes) << found.note;
        // The pedestal is read from the note's text, so this test depends on the word and on the
        // number following it directly.
        const auto at = found.note.find("Sockel ");
        ASSERT_NE(at, std::string::npos) << found.note;
        // The 7 skips "Sockel " with its space; stod then reads the number and ignores the text
        // behind it. The tolerance of 60 lets 440 to 560 pass for a pedestal of 500.
        EXPECT_NEAR(std::stod(found.note.substr(at + 7)), pedestal, 60) << found.note;
    }
}

// This estimator compares the log with the sun's altitude at the site. Its target is 5 minutes,
// wider than that of the two estimators that compare the log with the images.
TEST(TwilightEstimate, FindsTheCorrectionWithinFiveMinutesOrRefuses) {
    const std::vector<EstimateCase> cases = {
        {"right clock", night([](NightSettings& s) { s.logNoise = 0.03; }), 5.0},
        {"an hour", night([](NightSettings& s) {
             s.correction = -60;
             s.logNoise = 0.03;
         }), 5.0},
        {"drift", night([](NightSettings& s) { s.correction = 17; }), 5.0},
        {"noisy meter", night([](NightSettings& s) {
             s.correction = -60;
             s.logNoise = 0.1;
         }), 5.0},
        {"two hours, one given", night([](NightSettings& s) {
             // The expected answer is the full 120, not the 60 still missing.
             s.correction = 120;
             s.inUse = 60;
         }), 5.0},
        // A twilight that falls evenly by the sun's altitude is no clear sky: alone, its level
        // tells nothing; with the other twilight, the two still mirror each other.
        {"an even dusk only", night([](NightSettings& s) { s.logTo = 23; }), std::nullopt,
         "Verlauf einer klaren D\xC3\xA4mmerung nicht erkennbar"},
        {"an even dawn only", night([](NightSettings& s) { s.logFrom = 24; }), std::nullopt,
         "Verlauf einer klaren D\xC3\xA4mmerung nicht erkennbar"},
        {"the moon in the evening only", night([](NightSettings& s) { s.day = test::firstQuarterDay; }), 5.0},
    };
    // The rows of this table leave the site at its default, so one site serves them all. A row
    // with another site would be judged at the wrong place; the table of clear nights below passes
    // n.site instead.
    const ObserverSite site = NightSettings{}.site;
    runTable(cases, [site](const Night& n) { return twilightEstimate(n.plan, site); });
}

// Sets the clear sky first and applies the row's change last, so a row can replace these values
// too: one sets twilightLevel to -0.9, and the dawn row moves the images to 26 to 27 because its
// log starts only at 24.
NightSettings clearNight(std::function<void(NightSettings&)> change) {
    NightSettings settings;
    settings.naturalSky = true;
    settings.logNoise = 0.03;
    settings.twilightLevel = 0.2;
    settings.imagesFrom = 20;
    settings.imagesTo = 21;
    change(settings);
    return settings;
}

// Clear twilights as a meter sees them: one is enough, the moon and a town's light are
// modelled, every sampling a logger uses works, and clouds are refused with a note naming them.
TEST(TwilightEstimate, OneClearTwilightIsEnough) {
    const ObserverSite north52{52.0, 5.0, 10}, north60{60.0, 10.0, 50};
    const double midsummer = 1718928000;  // 2024-06-21 00:00 UTC
    const std::vector<EstimateCase> cases = {
        {"both", clearNight([](NightSettings& s) { s.correction = -60; }), 3.0},
        {"dusk only", clearNight([](NightSettings& s) {
             s.correction = 17;
             s.logTo = 23;
         }), 5.0},
        {"dawn only", clearNight([](NightSettings& s) {
             s.correction = -60;
             s.logFrom = 24;
             s.imagesFrom = 26;
             s.imagesTo = 27;
         }), 5.0},
        {"a site a magnitude off the curve", clearNight([](NightSettings& s) { s.twilightLevel = -0.9; }), 5.0},
        {"moon up at dusk only", clearNight([](NightSettings& s) {
             s.day = test::firstQuarterDay;
             s.correction = -60;
         }), 5.0},
        {"moon up at dusk, dusk alone", clearNight([](NightSettings& s) {
             s.day = test::firstQuarterDay;
             s.correction = -60;
             s.logTo = 23;
         }), 5.0},
        {"midsummer at 52 degrees", clearNight([&](NightSettings& s) {
             // At 52 degrees north the midsummer sun sinks only about 14.6 degrees below the
             // horizon (90 - 52 - 23.4), so the night never reaches full darkness.
             s.site = north52;
             s.day = midsummer;
             s.correction = -60;
             s.imagesFrom = 23;
             s.imagesTo = 24;
         }), 5.0},
        {"midsummer at 60 degrees", clearNight([&](NightSettings& s) {
             // At 60 degrees the sun gets only about 6.6 degrees down, so dusk passes into dawn
             // without a dark level between them to measure against.
             s.site = north60;
             s.day = midsummer;
             s.correction = 17;
             s.imagesFrom = 22.5;
             s.imagesTo = 23.5;
         }), 5.0},
        {"readings every 5 minutes", clearNight([](NightSettings& s) {
             s.correction = -60;
             s.logStep = 300;
         }), 5.0},
        {"readings every 15 minutes", clearNight([](NightSettings& s) {
             s.correction = 17;
             // The step is in seconds: 900 is 15 minutes. The target of 5 minutes is a third of
             // that, so taking the nearest reading would not be enough.
             s.logStep = 900;
             s.seed = 3;
         }), 5.0},
        {"readings every 15 minutes, dusk only", clearNight([](NightSettings& s) {
             // With a single twilight at this step few readings fall on the slope, so the row asks
             // for honesty alone.
             s.correction = -60;
             s.logStep = 900;
             s.logTo = 23;
         }), std::nullopt, "", true},
        {"a town that dims at midnight", clearNight([](NightSettings& s) {
             s.correction = -17;
             // The town's light changes between the two twilights, so dusk and dawn do not end at
             // the same dark level.
             s.floor = 18.5;
             s.townDimsAt = 23;
         }), 5.0},
        {"a noisy bright town", clearNight([](NightSettings& s) {
             // A smaller magnitude is a brighter sky: a floor of 17.5 covers the deep part of the
             // twilight and leaves a shorter slope to fit.
             s.floor = 17.5;
             s.logNoise = 0.05;
             s.correction = 60;
         }), 5.0},
        {"a cloudy dusk and a clear dawn", clearNight([](NightSettings& s) {
             // The clear dawn has to carry the answer alone; the clouded dusk must neither spoil
             // it nor cause a refusal.
             s.correction = -60;
             s.cloudyDusk = true;
         }), 5.0},
        {"both twilights cloudy", clearNight([](NightSettings& s) {
             s.correction = -60;
             s.cloudyDusk = true;
             s.cloudyDawn = true;
         }), std::nullopt, "D\xC3\xA4mmerung bew\xC3\xB6lkt"},
    };
    runTable(cases, [](const Night& n) {
        // The site comes from the generated night because the midsummer rows change it.
        return twilightEstimate(n.plan, n.site);
    });
}

// The same default night gets an answer when a site is given, so the missing site is the only
// cause of this refusal.
TEST(TwilightEstimate, NeedsASite) {
    const Night n = makeNight(NightSettings{});
    const ClockEstimate found = twilightEstimate(n.plan, std::nullopt);
    EXPECT_FALSE(found.correctionMinutes);
    EXPECT_EQ(found.note, "kein Standort bekannt (--site oder Standort im FITS-Header)");
}

}  // namespace
}  // namespace sqm
