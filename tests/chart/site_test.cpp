// Where a chart's site comes from: angles in the spellings headers use, the user's option, and
// the order of the sources, with bad values skipped and noted.
#include "chart/chart_model.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace sqm {
namespace {

// Expected values are worked out as degrees + minutes/60 + seconds/3600, and a leading minus or
// the letters S and W negate the whole sum: "33 52 S" is -(33 + 52/60) = -33.8667, not -33 +
// 52/60. The limit of 90 is inclusive, so "90" itself is still an angle.
TEST(SiteAngles, DecimalAndSexagesimalSpellingsAreRead) {
    const struct {
        const char* text;
        double degrees;
    } cases[] = {
        {"48.2083", 48.2083},
        {"-16.5", -16.5},
        {"  +48.5 ", 48.5},
        {"+48 12 30", 48 + 12 / 60.0 + 30 / 3600.0},
        {"48:12:30.5", 48 + 12 / 60.0 + 30.5 / 3600.0},
        {"-0 30 00", -0.5},  // the sign of a site just west of Greenwich is in front of a zero
        {"-00:30", -0.5},
        {"16d22m30s", 16.375},
        {"48\xC2\xB0" "12'30\"", 48 + 12 / 60.0 + 30 / 3600.0},
        {"48 12 30 N", 48 + 12 / 60.0 + 30 / 3600.0},
        {"16 22 30 W", -16.375},
        {"33 52 S", -(33 + 52 / 60.0)},
        {"16.375E", 16.375},
        {"90", 90},
        {"0", 0},
    };
    for (const auto& c : cases) {
        const auto angle = parseAngle(c.text, 90);
        // Fatal on purpose: the next line dereferences the optional, which is undefined when it is
        // empty.
        ASSERT_TRUE(angle) << c.text;
        EXPECT_NEAR(*angle, c.degrees, 1e-12) << c.text;
    }
}

// The refused texts cover minutes or seconds of 60, a fraction before the last part ("48.5 12"), a
// sign together with a letter ("-48 N"), more than three numbers, and values past the limit ("95",
// "-90.01"). "1e3", "nan", "inf" and "0x30" are there because the C library's number parsing would
// take them. Nothing here catches an exception, so one thrown by the parser fails the test.
TEST(SiteAngles, WhatIsNoAngleIsRefusedWithoutThrowing) {
    for (const char* text : {"", "   ", "abc", "48 60 00", "48 12 60", "48.5 12", "1e3", "nan", "inf", "95", "-90.01",
                             "+-48", "48 12 30 40", "-48 N", "48,5", "0x30", "48 12 30 NN", "N", "--1", ".", "48..1",
                             "\xC2\xB0", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27"}) {
        EXPECT_EQ(parseAngle(text, 90), std::nullopt) << text;
    }
    // The limit belongs to the caller: 179 59 59 is 179.9997 and passes for a longitude with 180,
    // where the 90 of a latitude would refuse it.
    EXPECT_EQ(parseAngle("180.5", 180), std::nullopt);
    EXPECT_TRUE(parseAngle("179 59 59", 180));
}

// The site as people type it: one parser for the chart window, --site and the clock check.
TEST(SiteOption, ReadsTheSiteAsPeopleTypeIt) {
    // These come to 48.208333 and 16.373056 degrees, the values each spelling in degrees, minutes
    // and seconds below has to reach.
    const double dms = 48 + 12 / 60.0 + 30 / 3600.0;
    const double dmsEast = 16 + 22 / 60.0 + 23 / 3600.0;
    // A comma can part the two angles or be a decimal comma: in "48.2083,16.3731" it separates,
    // while in "48,2083; 16,3731" and "48,2083 16,3731" the semicolon or the blank does that job.
    // Without letters the latitude comes first; compass letters override the order, and O (Ost)
    // counts as east just like E.
    const struct {
        const char* text;
        double latitude;
        double longitude;
    } cases[] = {
        {"48.2083,16.3731", 48.2083, 16.3731},
        {"48.2083, 16.3731", 48.2083, 16.3731},
        {"+48 12 30, -0 30 00", dms, -0.5},
        {"48,2083; 16,3731", 48.2083, 16.3731},  // decimal commas, a semicolon between
        {"48,2083;16,3731", 48.2083, 16.3731},
        {"48.2;16.3", 48.2, 16.3},
        {"48.2083 16.3731", 48.2083, 16.3731},  // blanks between
        {"  48.2083\t16.3731 ", 48.2083, 16.3731},
        {"48,2083 16,3731", 48.2083, 16.3731},
        {"-33.92 -70.6", -33.92, -70.6},
        {"48 12 30 16 22 23", dms, dmsEast},
        {"48 12 30 N 16 22 23 O", dms, dmsEast},  // degrees, minutes, seconds and compass letters
        {"48\xC2\xB0" "12'30\" N 16\xC2\xB0" "22'23\" E", dms, dmsEast},
        {"48\xC2\xB0" "12'30\"N, 16\xC2\xB0" "22'23\"O", dms, dmsEast},
        {"33 55 12 S 70 36 W", -(33 + 55 / 60.0 + 12 / 3600.0), -70.6},
        {"16 22 23 O 48 12 30 N", dms, dmsEast},  // the letters put the longitude first
        {"48d12m30sN 16d22m23sE", dms, dmsEast},
    };
    for (const auto& c : cases) {
        // Names the input text in the failure message of either expectation, since both tables of
        // numbers look alike.
        SCOPED_TRACE(c.text);
        const ObserverSite site = parseSiteOption(c.text);
        EXPECT_NEAR(site.latitude, c.latitude, 1e-9);
        EXPECT_NEAR(site.longitude, c.longitude, 1e-9);
    }
}

// Among these are a single angle ("48.2", "48;"), a latitude past 90 ("91,10"), three values where
// two are wanted, and letters that name the same axis twice ("16 E 48 E", "48 N 16 N"). "48 12 30"
// stays refused although it would be one good angle: it leaves no second one.
TEST(SiteOption, WhatIsNoSiteIsRefusedWithTheWaysToWriteOne) {
    for (const char* text : {"", "48.2", "91,10", "48,200", "48,16,3", "x,y", "48.2;16.3;1", "48,2; 16,3; 7",
                             "48 12 30", "48.2 16.3 7", "16 E 48 E", "48 N 16 N", "48 N, 16 N", "48;"}) {
        try {
            parseSiteOption(text);
            // Reached when the parser returned a site instead of throwing. It is not fatal, so the
            // remaining texts are still tried.
            ADD_FAILURE() << text;
        } catch (const Error& error) {
            // The whole message is compared, so it has to quote the input exactly as typed and
            // list the accepted spellings.
            EXPECT_EQ(std::string(error.what()), "Ungueltiger Standort: \"" + std::string(text) +
                                                     "\" (erwartet BREITE,LAENGE in Grad, z. B. 48.2083,16.3731, "
                                                     "48,2083; 16,3731, 48.2083 16.3731 oder 48 12 30 N 16 22 23 O).");
        }
    }
}

// The cards go in as raw keyword and text pairs, which leaves the reading of the angles to
// chooseSite. The folder part of the source lets the tests see that notes name the file alone, as
// in "in b.fits".
PlanItem imageWith(const std::string& name, std::vector<std::pair<std::string, std::string>> cards) {
    PlanItem item;
    item.source = "/night/M42/" + name;
    item.exposureTime = 1.7e9;
    item.siteCards = std::move(cards);
    return item;
}

// Coordinates and the text of the position line are set separately. Text with no coordinates
// stands for a line that could not be read, and empty text with no coordinates for a log without
// such a line.
Plan planWithLog(const std::optional<double>& latitude, const std::optional<double>& longitude,
                 const std::string& position) {
    Plan plan;
    plan.measurements.sources = {"/night/device.csv", "/night/community.dat"};
    LogOrigin community;
    community.format = LogFormat::CommunityStandard;
    community.site.position = position;
    community.site.latitude = latitude;
    community.site.longitude = longitude;
    // Origins run parallel to the sources above: index 0 belongs to device.csv and carries no
    // site, index 1 to community.dat. The choice has to pass over the first one and still name the
    // right file.
    plan.measurements.origins = {LogOrigin{}, community};
    return plan;
}

// One plan offers a header site and a log site at once, and the test takes away the strongest
// source step by step. The latitudes 10, 48.2 and 47 differ, so each result shows where it came
// from.
TEST(SiteChoice, TheUsersSettingWinsThenHeadersThenTheLog) {
    Plan plan = planWithLog(47.0, 15.0, "47.0, 15.0, 400");
    plan.items.push_back(imageWith("a.fits", {{"SITELAT", "+48 12 30"}, {"SITELONG", "16 22 23"}, {"SITEELEV", "170"}}));

    const SiteChoice option = chooseSite(plan, ObserverSite{10, 20, 0});
    EXPECT_EQ(option.source, SiteSource::Option);
    EXPECT_DOUBLE_EQ(option.site->latitude, 10);
    EXPECT_NE(option.text.find("eigene Einstellung"), std::string::npos);

    const SiteChoice header = chooseSite(plan, std::nullopt);
    EXPECT_EQ(header.source, SiteSource::Header);
    // 48 + 12/60 + 30/3600 = 48.208333 and 16 + 22/60 + 23/3600 = 16.373056.
    EXPECT_NEAR(header.site->latitude, 48.208333, 1e-6);
    EXPECT_NEAR(header.site->longitude, 16.373056, 1e-6);
    EXPECT_DOUBLE_EQ(header.site->elevation, 170);
    EXPECT_NE(header.text.find("SITELAT/SITELONG"), std::string::npos);
    EXPECT_NE(header.text.find("a.fits"), std::string::npos);
    EXPECT_TRUE(header.notes.empty());

    // With no images left there are no header cards, so the log's position is next in line.
    plan.items.clear();
    const SiteChoice log = chooseSite(plan, std::nullopt);
    EXPECT_EQ(log.source, SiteSource::Log);
    EXPECT_DOUBLE_EQ(log.site->latitude, 47);
    EXPECT_NE(log.text.find("community.dat"), std::string::npos);

    const SiteChoice none = chooseSite(planWithLog(std::nullopt, std::nullopt, ""), std::nullopt);
    EXPECT_EQ(none.source, SiteSource::None);
    EXPECT_FALSE(none.site);
    EXPECT_EQ(none.text, "Kein Standort bekannt: D\xC3\xA4mmerung und Mond brauchen einen Standort.");
}

// The log always offers 47.0, so the latitude tells how far the search went: 48.1 comes from the
// OBSGEO pair in the same header after SITELAT failed, 47.0 means that no header pair was usable.
// A height that cannot be read costs neither the site nor a note.
TEST(SiteChoice, BadValuesAreSkippedWithANoteAndTheNextSourceCounts) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> cards;
        SiteSource source;
        double latitude;
        const char* note;  // the start of the one note, or empty for none
    } cases[] = {
        {"bad SITELAT, good OBSGEO", {{"SITELAT", "Wien"}, {"SITELONG", "16.4"}, {"OBSGEO-B", "48.1"}, {"OBSGEO-L", "16.2"}},
         SiteSource::Header, 48.1, "SITELAT/SITELONG ungueltig in b.fits: \"Wien\", \"16.4\"; ignoriert."},
        {"latitude beyond the pole", {{"LAT-OBS", "91"}, {"LONG-OBS", "16"}}, SiteSource::Log, 47.0,
         "LAT-OBS/LONG-OBS ungueltig"},
        {"half a pair", {{"SITELAT", "48"}}, SiteSource::Log, 47.0, "SITELAT/SITELONG unvollstaendig in b.fits"},
        {"older keywords", {{"LAT-OBS", "-33 52 08"}, {"LONG-OBS", "151 12 33"}}, SiteSource::Header, -33.868889, ""},
        {"bad height left out", {{"SITELAT", "48"}, {"SITELONG", "16"}, {"SITEELEV", "hoch"}}, SiteSource::Header, 48, ""},
    };
    for (const auto& c : cases) {
        Plan plan = planWithLog(47.0, 15.0, "47.0, 15.0");
        plan.items.push_back(imageWith("b.fits", c.cards));
        const SiteChoice choice = chooseSite(plan, std::nullopt);
        EXPECT_EQ(choice.source, c.source) << c.what;
        // Every case ends with a site, and the latitude check below dereferences it.
        ASSERT_TRUE(choice.site) << c.what;
        EXPECT_NEAR(choice.site->latitude, c.latitude, 1e-6) << c.what;
        if (std::string(c.note).empty()) {
            EXPECT_TRUE(choice.notes.empty()) << c.what;
        } else {
            ASSERT_EQ(choice.notes.size(), 1u) << c.what;
            // Searching backwards from position 0 can match at the very start or nowhere, so this
            // tests for a prefix. The rest of a note may then differ from the table.
            EXPECT_EQ(choice.notes[0].rfind(c.note, 0), 0u) << choice.notes[0];
        }
    }
}

// Fifty images carry the same unreadable pair under different file names, c0.fits to c49.fits.
// They have to give one note between them; the log's position line gives the second, which makes
// two notes and no site.
TEST(SiteChoice, AnUnreadablePositionLineIsNotedAndTheSameBadValueOnlyOnce) {
    Plan plan = planWithLog(std::nullopt, std::nullopt, "somewhere");
    for (int i = 0; i < 50; ++i) {
        std::string name = "c";
        name += std::to_string(i);
        name += ".fits";
        plan.items.push_back(imageWith(name, {{"SITELAT", "x"}, {"SITELONG", "y"}}));
    }
    const SiteChoice choice = chooseSite(plan, std::nullopt);
    EXPECT_EQ(choice.source, SiteSource::None);
    // Fatal, because the next line reads the second note. The header's note comes first, in the
    // order in which the sources are tried.
    ASSERT_EQ(choice.notes.size(), 2u);
    EXPECT_EQ(choice.notes[1], "Position-Zeile ungueltig in community.dat: \"somewhere\"; ignoriert.");
}

}  // namespace
}  // namespace sqm
