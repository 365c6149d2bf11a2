/*
 * Checks how a sky brightness is taken from the text of a FITS header. Each case adds a few cards
 * to a minimal primary header and compares the value, the keyword it came from and the note on a
 * rejected card. MPSAS is tried first and AOCSKYQU steps in when it gives no usable number, while
 * a card named SQM plays no part.
 */
#include "plan/sky_cards.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fits_builder.h"

namespace sqm {
namespace {

using test::card;
using test::fitsString;
using test::headerUnit;
using test::primaryCards;

struct SkyCardCase {
    const char* name;
    std::vector<std::string> cards;
    // Stays without a value when no card could be used; the keyword then stays empty too.
    std::optional<double> value;
    std::string keyword;
    std::string note;
};

// Puts the extra cards behind the mandatory ones, so each case lists only what it is about.
std::vector<std::string> withPrimary(const std::vector<std::string>& extra) {
    return test::concat(primaryCards(), extra);
}

TEST(SkyCards, ReadMpsasElseAocskyquWhenNumericAndInRange) {
    // A rejected card leaves its note even if the other keyword supplies the value: "abc" in MPSAS
    // is reported while 21.02 comes from AOCSKYQU. A quoted number is a text and is refused. The
    // limit 10 itself counts, 2.05D1 reads as 20.5, and of two MPSAS cards the later wins.
    const std::vector<SkyCardCase> cases = {
        {"mpsas", {card("MPSAS", "20.51")}, 20.51, "MPSAS", ""},
        {"aocskyqu", {card("AOCSKYQU", "19.8", "Sky quality")}, 19.8, "AOCSKYQU", ""},
        {"both, MPSAS wins", {card("AOCSKYQU", "19.8"), card("MPSAS", "20.51")}, 20.51, "MPSAS", ""},
        {"string value", {card("MPSAS", fitsString("20.5"))}, std::nullopt, "",
         "MPSAS ist ein Text ('20.5'), keine Zahl. Nicht verwendet."},
        {"out of range", {card("MPSAS", "30.5")}, std::nullopt, "",
         "MPSAS = 30.5 liegt au\xC3\x9F" "erhalb von 10 bis 25 mag/arcsec\xC2\xB2. Nicht verwendet."},
        {"error code below range", {card("MPSAS", "0")}, std::nullopt, "",
         "MPSAS = 0 liegt au\xC3\x9F" "erhalb von 10 bis 25 mag/arcsec\xC2\xB2. Nicht verwendet."},
        {"not a number", {card("MPSAS", "abc")}, std::nullopt, "", "MPSAS = abc ist keine Zahl. Nicht verwendet."},
        {"bad MPSAS, good AOCSKYQU", {card("MPSAS", "abc"), card("AOCSKYQU", "21.02")}, 21.02, "AOCSKYQU",
         "MPSAS = abc ist keine Zahl. Nicht verwendet."},
        {"SQM is ignored", {card("SQM", "20.85")}, std::nullopt, "", ""},
        {"SQM beside MPSAS", {card("SQM", "18.00"), card("MPSAS", "20.85")}, 20.85, "MPSAS", ""},
        {"edges count", {card("MPSAS", "10")}, 10.0, "MPSAS", ""},
        {"FITS exponent", {card("AOCSKYQU", "2.05D1")}, 20.5, "AOCSKYQU", ""},
        {"last card of a keyword", {card("MPSAS", "19.0"), card("MPSAS", "20.0")}, 20.0, "MPSAS", ""},
        {"none", {card("OBJECT", fitsString("M42"))}, std::nullopt, "", ""},
    };
    for (const SkyCardCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HeaderSkyValue found = headerSkyValue(headerUnit(withPrimary(c.cards)));
        EXPECT_EQ(found.value, c.value);
        EXPECT_EQ(found.keyword, c.keyword);
        EXPECT_EQ(found.note, c.note);
    }
}

TEST(SkyCards, CardsAfterEndAreNotRead) {
    // Two header units in a row: the only sky card sits in the second, behind the first one's END.
    const std::string header = headerUnit(primaryCards()) + headerUnit({card("MPSAS", "20.5")});
    EXPECT_FALSE(headerSkyValue(header).value);
}

}  // namespace
}  // namespace sqm
