// The chart's folder colours and its legend: a filter folder in its filter's colour, each
// night's legend naming what that night shows, with the list's numbers.
#include "chart/chart_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "time/instant.h"

namespace sqm {
namespace {

double utcOf(int year, int month, int day, int hour, int minute = 0) {
    return static_cast<double>(daysFromCivil(year, month, day)) * 86400 + hour * 3600.0 + minute * 60.0;
}

// ---- Colours --------------------------------------------------------------------------------

int red(std::uint32_t colour) { return static_cast<int>((colour >> 16) & 0xFF); }
int green(std::uint32_t colour) { return static_cast<int>((colour >> 8) & 0xFF); }
int blue(std::uint32_t colour) { return static_cast<int>(colour & 0xFF); }

// How far apart two colours look: the "redmean" approximation, 0 for equal colours and about
// 765 from black to white.
double apart(std::uint32_t a, std::uint32_t b) {
    const double meanRed = (red(a) + red(b)) / 2.0;
    const double dr = red(a) - red(b), dg = green(a) - green(b), db = blue(a) - blue(b);
    return std::sqrt((2 + meanRed / 256) * dr * dr + 4 * dg * dg + (2 + (255 - meanRed) / 256) * db * db);
}

// The spellings of each filter, in any ASCII case, also with the SQM suffix this program gives
// a folder; each filter's first spelling names it below.
const std::vector<std::vector<std::string>> filterSpellings = {
    {"L", "l", "Lum", "LUM", "Luminance", "luminance", "L_SQM_20.85"},
    {"R", "r", "Red", "RED", "red", "Red_SQM_20.85", "Red_20.9_mag"},
    {"G", "g", "Green", "GREEN"},
    {"B", "b", "Blue", "bLuE", "Blue_SQM_21.03"},
    {"Ha", "HA", "ha", "H-alpha", "H-Alpha", "H-ALPHA", "Ha_SQM_20.10"},
    {"OIII", "oiii", "OIII_SQM_19.95"},
    {"SII", "sii", "Sii"},
};

TEST(FolderColours, AFolderNamedAfterAFilterTakesThatFiltersColourInAnyLetterCase) {
    std::vector<std::uint32_t> filters;
    for (const auto& spellings : filterSpellings) {
        const std::optional<std::uint32_t> colour = filterColour(spellings.front());
        ASSERT_TRUE(colour) << spellings.front();
        for (const std::string& spelling : spellings) EXPECT_EQ(filterColour(spelling), colour) << spelling;
        for (std::uint32_t other : filters) EXPECT_NE(*colour, other) << spellings.front();
        filters.push_back(*colour);
    }
    // Each looks like its filter: grey, red, green, blue, and H-alpha a deeper red than R.
    const std::uint32_t l = filters[0], r = filters[1], g = filters[2], b = filters[3], ha = filters[4];
    EXPECT_TRUE(red(l) == green(l) && green(l) == blue(l)) << std::hex << l;
    EXPECT_TRUE(red(r) > 2 * green(r) && red(r) > 2 * blue(r)) << std::hex << r;
    EXPECT_TRUE(green(g) > 2 * red(g) && green(g) > 2 * blue(g)) << std::hex << g;
    EXPECT_TRUE(blue(b) > 2 * red(b) && blue(b) > green(b)) << std::hex << b;
    EXPECT_TRUE(red(ha) > 2 * green(ha) && red(ha) < red(r)) << std::hex << ha;
}

TEST(FolderColours, OnlyTheWholeNameOfAFilterCounts) {
    for (const char* name : {"Reddish", "Red filter", "Rd", "H alpha", "Halpha2", "Lights", "Luminanz", "OIII-3nm",
                             "SII2", "RGB", "M42", "", "Red_SQM_", "_SQM_20.85", "R\xC3\xA9" "d"}) {
        EXPECT_EQ(filterColour(name), std::nullopt) << name;
    }
}

TEST(FolderColours, OtherFoldersTakeThePaletteInTurnAroundTheFilters) {
    const std::vector<std::string> names = {"Lights", "Red", "Flats", "ha", "M42", "Darks", "Bias", "Extra", "More"};
    const std::vector<std::uint32_t> expected = {
        folderPalette[0], *filterColour("R"), folderPalette[1], *filterColour("Ha"), folderPalette[2],
        folderPalette[3], folderPalette[4],   folderPalette[0], folderPalette[1]};
    EXPECT_EQ(folderColours(names), expected);
    EXPECT_TRUE(folderColours({}).empty());
}

// Dots of different folders must not be mistaken for each other or for the red mark of images
// without a reading; red and H-alpha, whose hues are the mark's, stay apart from it a little
// less, since the mark is a bar on the time axis and not a dot.
TEST(FolderColours, StayApartFromEachOtherAndFromTheRedMark) {
    constexpr double clearly = 120;
    std::vector<std::uint32_t> filters;
    for (const auto& spellings : filterSpellings) filters.push_back(*filterColour(spellings.front()));
    std::vector<std::uint32_t> all = filters;
    all.insert(all.end(), folderPalette.begin(), folderPalette.end());
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            EXPECT_GE(apart(all[i], all[j]), clearly) << std::hex << all[i] << " " << all[j];
        }
        const bool redHue = all[i] == *filterColour("R") || all[i] == *filterColour("Ha");
        EXPECT_GE(apart(all[i], withoutReadingColour), redHue ? 100 : clearly) << std::hex << all[i];
    }
}

// ---- The legend -----------------------------------------------------------------------------

PlanItem image(const std::string& path, double instant, double value, double gap) {
    PlanItem item;
    item.source = path;
    item.exposureTime = instant;
    item.readingTime = instant + gap;
    item.sqm = value;
    item.gap = gap;
    item.hasReading = true;
    item.status = gap <= 300 ? ItemStatus::Ready : ItemStatus::Skipped;
    return item;
}

// Two objects with a red folder each: M31 on the first night, with an image too far from its
// reading, and its blue folder; M33 on the second night with its luminance.
Plan twoObjects() {
    Plan plan;
    plan.options.csvTimeBase = TimeBase::Utc;
    plan.options.maxGapSeconds = 300;
    for (double t = utcOf(2024, 3, 9, 19); t <= utcOf(2024, 3, 10, 3); t += 60) {
        plan.measurements.readings.push_back(Measurement{t, 20.5, {}, 0});
    }
    for (double t = utcOf(2024, 3, 12, 20); t <= utcOf(2024, 3, 12, 22); t += 60) {
        plan.measurements.readings.push_back(Measurement{t, 21.0, {}, 0});
    }
    plan.items.push_back(image("/n/M31/Blue/B1.fits", utcOf(2024, 3, 9, 23), 20.6, 5));
    plan.items.push_back(image("/n/M31/Red/R1.fits", utcOf(2024, 3, 9, 21), 20.0, 10));
    plan.items.push_back(image("/n/M31/Red/R2.fits", utcOf(2024, 3, 9, 22), 21.0, 20));
    plan.items.push_back(image("/n/M31/Red/R3.fits", utcOf(2024, 3, 10, 5), 20.5, 7200));
    plan.items.push_back(image("/n/M33/Lum/L1.fits", utcOf(2024, 3, 12, 20, 30), 21.1, 5));
    plan.items.push_back(image("/n/M33/red/R1.fits", utcOf(2024, 3, 12, 21), 21.2, 30));
    return plan;
}

std::vector<std::string> textsOf(const std::vector<LegendEntry>& entries) {
    std::vector<std::string> texts;
    for (const LegendEntry& entry : entries) texts.push_back(entry.text);
    return texts;
}

TEST(Legend, EachNightNamesItsOwnFoldersAndAFilterNameTwoObjectsShareWithItsObject) {
    const Chart chart = buildChart(twoObjects(), {});
    ASSERT_EQ(chart.nights.size(), 2u);
    const auto first = legendEntries(chart, chart.nights[0]);
    EXPECT_EQ(textsOf(first), (std::vector<std::string>{
                                  "M31/Red \xC2\xB7 2 von 3 mit Messwert \xC2\xB7 \xC3\x98 20.50",
                                  "Blue \xC2\xB7 1 von 1 mit Messwert \xC2\xB7 \xC3\x98 20.60",
                                  "Ohne g\xC3\xBCltigen Messwert \xC2\xB7 1",
                              }));
    EXPECT_EQ(first[0].kind, LegendEntry::Kind::Folder);
    EXPECT_EQ(first[0].colour, filterColour("Red"));
    EXPECT_EQ(first[1].colour, filterColour("Blue"));
    EXPECT_EQ(first[2].kind, LegendEntry::Kind::WithoutReading);

    const auto second = legendEntries(chart, chart.nights[1]);
    EXPECT_EQ(textsOf(second), (std::vector<std::string>{
                                   "Lum \xC2\xB7 1 von 1 mit Messwert \xC2\xB7 \xC3\x98 21.10",
                                   "M33/red \xC2\xB7 1 von 1 mit Messwert \xC2\xB7 \xC3\x98 21.20",
                               }));
    EXPECT_EQ(second[0].colour, filterColour("L"));

    // Every night at once names every folder, in the order their first images were taken.
    EXPECT_EQ(textsOf(legendEntries(chart)), (std::vector<std::string>{
                                                  "M31/Red \xC2\xB7 2 von 3 mit Messwert \xC2\xB7 \xC3\x98 20.50",
                                                  "Blue \xC2\xB7 1 von 1 mit Messwert \xC2\xB7 \xC3\x98 20.60",
                                                  "Lum \xC2\xB7 1 von 1 mit Messwert \xC2\xB7 \xC3\x98 21.10",
                                                  "M33/red \xC2\xB7 1 von 1 mit Messwert \xC2\xB7 \xC3\x98 21.20",
                                                  "Ohne g\xC3\xBCltigen Messwert \xC2\xB7 1",
                                              }));
}

TEST(Legend, AFolderWithoutAValidReadingHasNoMean) {
    Plan plan = twoObjects();
    plan.items[0].gap = 5000;
    const Chart chart = buildChart(plan, {});
    EXPECT_EQ(legendEntries(chart, chart.nights[0])[1].text, "Blue \xC2\xB7 0 von 1 mit Messwert");
}

// A folder row of the list that counts just the folder's images gives the legend its numbers;
// one that also counts the images of subfolders does not.
TEST(Legend, TakesCountAndMeanFromTheListsFolderRowOverTheSameImages) {
    Plan plan = twoObjects();
    plan.options.includeSubfolders = true;
    plan.items.push_back(image("/n/M33/L2.fits", utcOf(2024, 3, 12, 21, 30), 20.0, 5));
    PlanItem red;
    red.source = "/n/M31/Red";
    red.isFolder = true;
    red.validCount = 2;
    red.invalidCount = 1;
    red.sqm = 20.4999999;
    PlanItem object;
    object.source = "/n/M33";
    object.isFolder = true;
    object.validCount = 3;
    object.sqm = 20.77;
    plan.items.push_back(red);
    plan.items.push_back(object);
    const Chart chart = buildChart(plan, {});
    ASSERT_EQ(chart.folders.size(), 5u);
    EXPECT_EQ(chart.folders[0].name, "Red");
    EXPECT_DOUBLE_EQ(chart.folders[0].mean, 20.4999999);
    EXPECT_EQ(chart.folders[4].name, "M33");
    EXPECT_EQ(chart.folders[4].count, 1u);
    EXPECT_DOUBLE_EQ(chart.folders[4].mean, 20.0);
}

// The diamond and the cross are named after the red mark with their counts, for the nights
// that show them; a night without header values names neither.
TEST(Legend, NamesTheImagesReadFromHeadersAndTheHeaderValuesBesideTheCurve) {
    Plan plan = twoObjects();
    for (std::size_t i : {1u, 2u}) {
        plan.items[i].headerSkyValue = plan.items[i].sqm + 0.1;
        plan.items[i].headerSkyKeyword = "MPSAS";
    }
    PlanItem fromHeader = image("/n/M31/Blue/B2.fits", utcOf(2024, 3, 10, 4), 20.9, 0);
    fromHeader.headerSkyValue = 20.9;
    fromHeader.headerSkyKeyword = "AOCSKYQU";
    fromHeader.readingFromHeader = true;
    plan.items.push_back(fromHeader);
    const Chart chart = buildChart(plan, {});
    ASSERT_EQ(chart.nights.size(), 2u);
    const auto first = legendEntries(chart, chart.nights[0]);
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[1].text, "Blue \xC2\xB7 2 von 2 mit Messwert \xC2\xB7 \xC3\x98 20.75");
    EXPECT_EQ(first[2].kind, LegendEntry::Kind::WithoutReading);
    EXPECT_EQ(first[3].kind, LegendEntry::Kind::FromHeader);
    EXPECT_EQ(first[3].text, "Messwert aus FITS-Header \xC2\xB7 1");
    EXPECT_EQ(first[4].kind, LegendEntry::Kind::HeaderBeside);
    EXPECT_EQ(first[4].text, "Wert im FITS-Header (zum Vergleich) \xC2\xB7 2");
    EXPECT_EQ(first[4].colour, headerValueColour);
    EXPECT_EQ(legendEntries(chart, chart.nights[1]).size(), 2u);
    const auto all = textsOf(legendEntries(chart));
    EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
              (std::vector<std::string>{"Messwert aus FITS-Header \xC2\xB7 1", "Wert im FITS-Header (zum Vergleich) \xC2\xB7 2"}));
}

// Twilight and night are named as the night's sky shows them, in the colours they are drawn in:
// a Vienna night in March has all of them, a Helsinki night at midsummer never gets darker than
// nautical twilight. Without a site there are none.
TEST(Legend, NamesTheTwilightBandsTheNightShows) {
    const std::vector<LegendEntry> none = legendEntries(buildChart(twoObjects(), {}));
    for (const LegendEntry& entry : none) EXPECT_NE(entry.kind, LegendEntry::Kind::Sky) << entry.text;

    const auto skyOf = [](const std::vector<LegendEntry>& entries) {
        std::vector<std::string> texts;
        for (const LegendEntry& entry : entries) {
            if (entry.kind == LegendEntry::Kind::Sky) texts.push_back(entry.text);
        }
        return texts;
    };
    ChartOptions vienna;
    vienna.userSite = ObserverSite{48.2083, 16.3731, 170};
    const Chart march = buildChart(twoObjects(), vienna);
    const auto entries = legendEntries(march, march.nights[0]);
    // Every band drawn is named, the day that frames the night too.
    EXPECT_EQ(skyOf(entries), (std::vector<std::string>{"Tag", "B\xC3\xBCrgerliche D\xC3\xA4mmerung", "Nautische D\xC3\xA4mmerung",
                                                        "Astronomische D\xC3\xA4mmerung", "Nacht"}));
    // The bands stand between the folders and the moon, each in its band's colour.
    ASSERT_EQ(entries.size(), 3u + 5u + 1u);
    const SkyPhase phases[] = {SkyPhase::Day, SkyPhase::Civil, SkyPhase::Nautical, SkyPhase::Astronomical,
                               SkyPhase::Night};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(entries[3 + i].colour, skyPhaseColour(phases[i])) << i;
    // Each band darker than the one before it, the night darkest.
    const auto lightness = [](std::uint32_t rgb) {
        return 299 * ((rgb >> 16) & 0xFF) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF);
    };
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_LT(lightness(skyPhaseColour(phases[i])), lightness(skyPhaseColour(phases[i - 1]))) << i;
    }
    EXPECT_EQ(entries.back().kind, LegendEntry::Kind::Moon);
    EXPECT_EQ(skyOf(legendEntries(march)), skyOf(entries));

    Plan summer;
    summer.options.csvTimeBase = TimeBase::Utc;
    summer.measurements.readings.push_back(Measurement{utcOf(2024, 6, 21, 21), 19.0, {}, 0});
    summer.items.push_back(image("/n/Sun/Red/a.fits", utcOf(2024, 6, 21, 21), 19.0, 0));
    ChartOptions helsinki;
    helsinki.userSite = ObserverSite{60.17, 24.94, 20};
    const Chart midsummer = buildChart(summer, helsinki);
    ASSERT_EQ(midsummer.nights.size(), 1u);
    EXPECT_EQ(skyOf(legendEntries(midsummer, midsummer.nights[0])),
              (std::vector<std::string>{"Tag", "B\xC3\xBCrgerliche D\xC3\xA4mmerung", "Nautische D\xC3\xA4mmerung"}));
}

}  // namespace
}  // namespace sqm
