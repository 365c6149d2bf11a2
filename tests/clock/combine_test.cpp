// The suggestion from the three estimates, its lines and the hint after a preview.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "clock/clock_check.h"

namespace sqm {
namespace {

// Tests how three finished estimates become one suggestion and how that is worded, with hand-made
// values instead of a generated night. estimate() builds one input; without a correction it leaves
// the uncertainty unset, puts the support at 0 and fills in a default note. The table drives
// combineEstimates through agreement, contradiction and absence. The later tests feed
// clockCheckLines and clockHint, some of them with a ClockCheck filled in directly, so that only
// the fields they set can influence the result.
ClockEstimate estimate(ClockSource source, std::optional<double> correction, double uncertainty = 0,
                       std::string note = "") {
    ClockEstimate e;
    e.source = source;
    e.correctionMinutes = correction;
    if (correction) e.uncertaintyMinutes = uncertainty;
    e.support = correction ? 40 : 0;
    e.note = note.empty() && !correction ? "nicht gepr\xC3\xBC" "ft" : note;
    return e;
}

// A row has either a suggestion or a reasonPart, since a check with a suggestion must leave its
// reason empty. The uncertainty written next to an absent estimate is a filler that estimate()
// drops.
struct CombineCase {
    const char* name;
    std::optional<double> header, sky, twilight;  // each with the uncertainty below
    double headerU, skyU, twilightU;
    std::optional<double> suggestion;
    std::string reasonPart;  // part of the reason when there is no suggestion
    std::string remarkPart;  // part of the remark; empty: none expected
};

TEST(CombineEstimates, SuggestsWhatAgreesAndSaysWhatDoesNot) {
    const std::string hours = "ganze Stunden";
    const std::string drift = "abgedriftet";
    const std::string imagesClock = "vermutlich geht die Uhr der Aufnahmen";
    // Rows list header, sky and twilight, their uncertainties in the same order, then suggestion,
    // reason and remark. The suggestion keeps only the digits its uncertainty bears: -59.62 with
    // 0.1 gives -59.6, but -58.4 with 3 gives -58.0.
    const std::vector<CombineCase> cases = {
        {"all agree on an hour", -60.2, -59.5, -61, 0.3, 1, 3, -60.0, "", hours},
        {"precise tenths stay", -59.62, std::nullopt, std::nullopt, 0.1, 0, 0, -59.6, "", hours},
        {"header and sky disagree", -60, 0, std::nullopt, 0.5, 0.5, 0, std::nullopt,
         "FITS-Header (-60.0 min) und Himmelshintergrund (0.0 min) widersprechen sich", ""},
        {"header and sky disagree, twilight sides with one", -60, 0, -60, 0.5, 0.5, 3, std::nullopt,
         "widersprechen sich", ""},
        {"twilight alone disagrees", 0.1, 0.2, -60, 0.05, 0.5, 3, 0.1, "", imagesClock},
        {"twilight alone disagrees, images an hour off", -60, std::nullopt, 0, 0.6, 0, 2, -60.0, "", hours},
        {"drift", -4, std::nullopt, std::nullopt, 0.3, 0, 0, -4.0, "", drift},
        {"drift with decimals", -4.26, -4.3, std::nullopt, 0.1, 0.3, 0, -4.3, "", drift},
        {"right clock", 0.05, 0.1, 0.5, 0.2, 0.4, 2, 0.0, "", ""},
        {"twilight only", std::nullopt, std::nullopt, -58.4, 0, 0, 3, -58.0, "", hours},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, 0, 0, 0, std::nullopt,
         "Keine der drei Pr\xC3\xBC" "fungen liefert eine Sch\xC3\xA4tzung.", ""},
        {"sky alone, hours and minutes", std::nullopt, 97, std::nullopt, 0, 1, 0, 97.0, "", ""},
    };
    for (const CombineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The twilight can neither settle nor outvote the other two. With -60, 0 and -60 there is
        // still no suggestion, and with 0.1, 0.2 and -60 the suggestion stays at 0.1 and only the
        // remark mentions the disagreement.
        const std::vector<ClockEstimate> estimates = {estimate(ClockSource::Header, c.header, c.headerU),
                                                      estimate(ClockSource::Sky, c.sky, c.skyU),
                                                      estimate(ClockSource::Twilight, c.twilight, c.twilightU)};
        const ClockCheck check = combineEstimates(estimates, 0);
        ASSERT_EQ(check.estimates.size(), 3u);
        EXPECT_EQ(check.estimates[1].source, ClockSource::Sky);
        EXPECT_EQ(check.correctionMinutes.has_value(), c.suggestion.has_value());
        // The check above does not stop the test on a mismatch, so both sides are tested again
        // before either is dereferenced.
        if (c.suggestion && check.correctionMinutes) {
            // The tolerance only absorbs the binary form of tenths such as -59.6; a value left
            // unrounded would fail.
            EXPECT_NEAR(*check.correctionMinutes, *c.suggestion, 1e-9);
            ASSERT_TRUE(check.uncertaintyMinutes);
            EXPECT_GT(*check.uncertaintyMinutes, 0);
            EXPECT_EQ(check.reason, "");
        } else {
            // An empty part is found in any text. Every row without a suggestion therefore names
            // one, or its reason would go unchecked.
            EXPECT_NE(check.reason.find(c.reasonPart), std::string::npos) << check.reason;
        }
        // For the same reason an expected empty remark needs an exact comparison instead of a
        // search.
        if (c.remarkPart.empty()) {
            EXPECT_EQ(check.remark, "");
        } else {
            EXPECT_NE(check.remark.find(c.remarkPart), std::string::npos) << check.remark;
        }
    }
}

TEST(ClockCheckLines, OneLinePerEstimateThenTheSuggestionAndTheRemark) {
    // One estimate is enough for a suggestion. Its value is printed with one decimal in its own
    // line, -60.0, but as -60 in the option.
    ClockCheck check = combineEstimates(
        {estimate(ClockSource::Header, -60.04, 0.8, "42 Aufnahmen mit MPSAS"),
         estimate(ClockSource::Sky, std::nullopt, 0,
                  "nicht gepr\xC3\xBC" "ft (liest Bildpunkte; velmora clock oder \xE2\x80\x9EUhr pr\xC3\xBC" "fen\xE2\x80\x9C)"),
         estimate(ClockSource::Twilight, std::nullopt, 0, "kein Standort bekannt (--site oder Standort im FITS-Header)")},
        0);
    // An estimate puts its note in brackets, a refusal puts it after a dash. The remark comes last
    // and has a line only when there is one.
    const std::vector<std::string> expected = {
        "FITS-Header: -60.0 min \xC2\xB1 0.8 (42 Aufnahmen mit MPSAS)",
        "Himmelshintergrund: keine Sch\xC3\xA4tzung \xE2\x80\x93 nicht gepr\xC3\xBC"
        "ft (liest Bildpunkte; velmora clock oder \xE2\x80\x9EUhr pr\xC3\xBC" "fen\xE2\x80\x9C)",
        "D\xC3\xA4mmerung: keine Sch\xC3\xA4tzung \xE2\x80\x93 kein Standort bekannt (--site oder Standort im FITS-Header)",
        "Vorschlag: --clock-correction -60",
        "Die Abweichung betr\xC3\xA4gt ganze Stunden: vermutlich eine falsche Zeitzone oder Sommerzeit an der Uhr "
        "der Messdatei.",
    };
    EXPECT_EQ(clockCheckLines(check), expected);

    check = combineEstimates({estimate(ClockSource::Header, std::nullopt, 0, "keine Aufnahme"),
                              estimate(ClockSource::Sky, std::nullopt), estimate(ClockSource::Twilight, std::nullopt)},
                             0);
    // Without a remark the reason is the last line, which is why back() finds it.
    EXPECT_EQ(clockCheckLines(check).back(),
              "Kein Vorschlag: Keine der drei Pr\xC3\xBC" "fungen liefert eine Sch\xC3\xA4tzung.");
}

TEST(ClockCheckLines, TheSuggestionIsWrittenAsTheOptionTakesIt) {
    // -0.04 rounds to zero and must lose its sign, or the option would read "-0". -3.25 is exact
    // in binary and a true tie; it goes away from zero to -3.3, where rounding to even would give
    // -3.2.
    const std::vector<std::pair<double, std::string>> cases = {
        {-60, "-60"}, {12.5, "12.5"}, {0, "0"}, {-0.04, "0"}, {1440, "1440"}, {-3.25, "-3.3"}};
    for (const auto& [value, text] : cases) {
        // No estimates and no remark are set, so the lines must also work with an empty list, and
        // the suggestion is the last one.
        ClockCheck check;
        check.correctionMinutes = value;
        check.uncertaintyMinutes = 0.1;
        EXPECT_EQ(clockCheckLines(check).back(), "Vorschlag: --clock-correction " + text) << value;
    }
}

TEST(ClockHint, OnlyWhenTheSuggestionIsTwoMinutesFromTheCorrectionInUse) {
    const auto hint = [](std::optional<double> suggestion, double inUse) {
        ClockCheck check;
        check.correctionMinutes = suggestion;
        if (suggestion) check.uncertaintyMinutes = 0.5;
        return clockHint(check, inUse);
    };
    EXPECT_EQ(hint(-60, 0), "Hinweis: Die Uhr der Messdatei geht vermutlich falsch; Vorschlag --clock-correction -60 "
                            "(velmora clock zeigt die Begr\xC3\xBCndung).");
    // The limit itself counts: 2 minutes give a hint in either direction, 1.9 do not.
    EXPECT_TRUE(hint(2, 0));
    EXPECT_TRUE(hint(-2, 0));
    EXPECT_FALSE(hint(1.9, 0));
    EXPECT_FALSE(hint(-60, -60));
    // The distance is taken from the correction in use and not from zero: -61 is 1 minute away
    // from -60 and stays silent, -62 is 2 away and speaks.
    EXPECT_FALSE(hint(-61, -60));
    EXPECT_TRUE(hint(-62, -60));
    EXPECT_FALSE(hint(std::nullopt, 0));
}

TEST(ClockSourceName, NamesTheJsonUses) {
    // These are fixed English words, separate from the German labels in the printed lines, so
    // rewording a label must not change them.
    EXPECT_EQ(clockSourceName(ClockSource::Header), "header");
    EXPECT_EQ(clockSourceName(ClockSource::Sky), "sky");
    EXPECT_EQ(clockSourceName(ClockSource::Twilight), "twilight");
}

}  // namespace
}  // namespace sqm
