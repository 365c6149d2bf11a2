// Which headers CFITSIO reads as this program does, so that it may be handed a compressed image:
// only the cards that size the structure, the tiles and the columns matter; a keyword of any
// other kind given twice, or a comment in another script, is no reason to refuse an image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fits/cfitsio_alike.h"
#include "support/fits_builder.h"

namespace sqm {
namespace {

using test::card;
using test::headerUnit;
using test::rawCard;

struct AlikeCase {
    const char* name;
    std::vector<std::string> extra;
    bool alike;
};

class ReadsAlikeInCfitsio : public testing::TestWithParam<AlikeCase> {};

TEST_P(ReadsAlikeInCfitsio, OnlyTheSizingCardsDecide) {
    std::vector<std::string> cards = test::extensionCards("BINTABLE", 8, {8, 4}, 40);
    cards.push_back(card("TFIELDS", "1"));
    cards.push_back(card("ZIMAGE", "T"));
    cards.push_back(card("ZNAXIS", "2"));
    for (const std::string& extra : GetParam().extra) cards.push_back(extra);
    EXPECT_EQ(readsAlikeInCfitsio(headerUnit(cards)), GetParam().alike);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadsAlikeInCfitsio,
    testing::Values(AlikeCase{"Plain", {}, true},
                    AlikeCase{"AnOrdinaryKeywordTwice", {card("FILTER", "'Red'"), card("FILTER", "'Green'")}, true},
                    AlikeCase{"ACommentInAnotherScript", {card("SITELAT", "48.2", "Breite in \xC2\xB0")}, true},
                    AlikeCase{"ATileKeywordTwice", {card("ZNAXIS1", "8"), card("ZNAXIS1", "0")}, false},
                    AlikeCase{"AColumnFormatTwice", {card("TFORM1", "'1PB(10)'"), card("TFORM1", "'1PB(99)'")}, false},
                    AlikeCase{"ACountInAnotherForm", {card("ZNAXIS2", "4.0")}, false},
                    AlikeCase{"ACountThatIsNoNumber", {card("ZTILE1", "'8'")}, false},
                    AlikeCase{"AKeywordOfOtherBytes", {card("NAXIS\xC9\xDF", "8")}, false},
                    AlikeCase{"AnIndentedEnd", {rawCard(" END"), card("ZNAXIS1", "8")}, false},
                    // Cards CFITSIO ends the header at, and this program does not.
                    AlikeCase{"AnEndWithAValue", {rawCard("END= 1"), card("ZNAXIS1", "8")}, false},
                    AlikeCase{"AnEndWithAControlByte", {rawCard("END    \r"), card("ZNAXIS1", "8")}, false},
                    AlikeCase{"AnEndWithANul", {rawCard(std::string_view("END\0", 4)), card("ZNAXIS1", "8")}, false},
                    AlikeCase{"AKeywordThatStartsWithEnd", {card("ENDTIME", "'20:30'")}, true},
                    AlikeCase{"AFloatingPixelType", {card("ZBITPIX", "-32")}, true},
                    AlikeCase{"ANegativeTileCount", {card("ZNAXIS1", "-8")}, false},
                    // CFITSIO reads a value from these; this program sees no value card.
                    AlikeCase{"ATileSizeWithItsEqualsSignEarly", {rawCard("ZTILE1 =                     0")}, false},
                    AlikeCase{"ATileSizeWithItsEqualsSignLate", {rawCard("ZTILE1     =                  0")}, false},
                    AlikeCase{"AColumnFormatInAnotherShape", {rawCard("TFORM1    '1PB(10)'")}, false},
                    // CFITSIO quotes a value it cannot convert into a message of 80 characters.
                    AlikeCase{"ADitherMethodAsCfitsioWritesIt", {card("ZQUANTIZ", "'SUBTRACTIVE_DITHER_1'")}, true},
                    AlikeCase{"ANumberOfJunk", {card("ZVAL2", std::string(60, '}'))}, false},
                    AlikeCase{"ALongStringForANumber", {card("ZVAL1", "'" + std::string(40, '9') + "'")}, false},
                    AlikeCase{"ABlankOfJunk", {card("BLANK", std::string(40, 'x'))}, false}),
    [](const testing::TestParamInfo<AlikeCase>& param) { return std::string(param.param.name); });

// CFITSIO reads a table's first eight cards by position, and on most failures there (a count
// negative or beyond its integers, more than 999 fields, a card it cannot parse) still sizes the
// table's columns from a field count it never read.
TEST(ReadsAlikeInCfitsio, TakesOnlyATableWhoseFirstCardsCfitsioReads) {
    const struct {
        std::size_t index;
        std::string card;
        bool alike;
    } cases[] = {
        {7, card("TFIELDS", "0999"), true},
        {7, card("TFIELDS", "1000"), false},
        {3, card("NAXIS1", "-8"), false},
        {4, card("NAXIS2", "-40"), false},
        {5, card("PCOUNT", "-1"), false},
        {6, card("GCOUNT", "-1"), false},
        {3, card("NAXIS1", "99999999999999999999"), false},
        {1, card("BITPIX", "(          6"), false},
        {7, rawCard(std::string("TFIELDSnf\x06") + '\0' + std::string(18, ' ') + "1"), false},
        {6, card("TFIELDS", "1"), false},  // out of its place
    };
    for (const auto& c : cases) {
        std::vector<std::string> cards = test::extensionCards("BINTABLE", 8, {8, 4}, 40);
        cards.push_back(card("TFIELDS", "1"));
        cards[c.index] = c.card;
        EXPECT_EQ(readsAlikeInCfitsio(headerUnit(cards)), c.alike) << c.card;
    }
}

// CFITSIO divides by the Rice block size, sizes its buffers by it and picks its dither's random
// numbers by ZDITHER0: values the convention does not allow stopped the process.
TEST(ReadsAlikeInCfitsio, TakesOnlyCompressionParametersTheConventionAllows) {
    const auto rice = [](std::string_view blockSize, std::string_view bytesPerPixel) {
        return std::vector<std::string>{card("ZCMPTYPE", "'RICE_1'"), card("ZNAME1", "'BLOCKSIZE'"),
                                        card("ZVAL1", blockSize), card("ZNAME2", "'BYTEPIX'"),
                                        card("ZVAL2", bytesPerPixel)};
    };
    const struct {
        const char* name;
        std::vector<std::string> extra;
        bool alike;
    } cases[] = {
        {"as fpack writes it", rice("32", "2"), true},
        {"the smaller block", rice("16", "4"), true},
        {"no block size", {card("ZCMPTYPE", "'RICE_1'")}, true},
        {"an old file's swapped pair", rice("2", "32"), true},
        {"a block of no pixels", rice("0", "2"), false},
        {"a block larger than any", rice("100000", "2"), false},
        {"three bytes a pixel", rice("32", "3"), false},
        {"a seed as CFITSIO draws it", {card("ZDITHER0", "6753")}, true},
        {"a negative seed", {card("ZDITHER0", "-2000000")}, false},
        {"a seed beyond the table", {card("ZDITHER0", "10001")}, false},
        {"a seed that is no whole number", {card("ZDITHER0", "5.5")}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> cards = test::extensionCards("BINTABLE", 8, {8, 4}, 40);
        cards.push_back(card("TFIELDS", "1"));
        cards.push_back(card("ZIMAGE", "T"));
        for (const std::string& extra : c.extra) cards.push_back(extra);
        EXPECT_EQ(readsAlikeInCfitsio(headerUnit(cards)), c.alike) << c.name;
    }
}

}  // namespace
}  // namespace sqm
