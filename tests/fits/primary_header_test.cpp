/*
 * Checks how a FITS primary header is read from a file, measured in a buffer and searched for one
 * sky brightness value. Inputs are built card by card and then cut or overwritten at chosen byte
 * offsets to aim at a single rule. Reading and measuring report bad input by throwing, and the
 * exact message is compared; the search must answer false instead. Case tables feed the
 * parameterised tests, while tests that need a real file share a fixture that writes the bytes to
 * a temporary folder.
 */
#include "fits/primary_header.h"
#include "fits_test_support.h"
#include "support/fits_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sqm {
namespace {

using test::card;
using test::concat;
using test::messageOf;
using test::extensionCards;
using test::fitsFile;
using test::headerUnit;
using test::imageData;
using test::primaryCards;
using test::rawCard;

// A primary header of two blocks (40 cards), so that END lies in the second block.
std::vector<std::string> twoBlockCards() {
    // A block holds 36 cards of 80 bytes. With 40 cards before it, END starts at byte 3200, past
    // the 2880 bytes of the first block, so the whole header takes 5760 bytes.
    std::vector<std::string> cards = primaryCards(16, {8, 4});
    while (cards.size() < 40) cards.push_back(rawCard("HISTORY filler"));
    return cards;
}

class RawPrimaryHeader : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& bytes) {
        const auto path = folder / "image.fits";
        test::writeFile(path, bytes);
        return path;
    }
    test::TempFolder folder;
};

TEST_F(RawPrimaryHeader, ReturnsTheHeaderBlocksThroughEndAndNoData) {
    const std::string header = headerUnit(twoBlockCards());
    // Image data and an extension follow the primary header, so a reader that went on past the
    // first END would return more than 5760 bytes.
    const auto path = write(fitsFile({{twoBlockCards(), imageData(16, {8, 4})}, {extensionCards(), ""}}));
    const std::string read = readPrimaryHeader(path);
    EXPECT_EQ(read.size(), 5760u);
    EXPECT_EQ(read, header);
}

TEST_F(RawPrimaryHeader, MissingFileIsNotReadable) {
    EXPECT_EQ(messageOf([&] { readPrimaryHeader(folder / "missing.fits"); }), "FITS-Header nicht lesbar.");
}

struct RawCase {
    const char* name;
    std::string file;
    const char* message;
};

// The first block alone is 36 full cards without END. The indented case keeps 35 of them (2800
// bytes) and puts " END" in the 36th place, so the block is complete and only the spelling of the
// card is wrong.
std::vector<RawCase> rawCases() {
    const std::string firstBlock = headerUnit(twoBlockCards()).substr(0, 2880);
    return {
        {"EmptyFile", "", "Unvollstaendiger FITS-Header."},
        {"ShortBlock", firstBlock.substr(0, 2000), "Unvollstaendiger FITS-Header."},
        {"FileEndsBeforeEnd", firstBlock, "Unvollstaendiger FITS-Header."},
        // The walk would accept an indented END; the raw header needs the exact card.
        {"IndentedEndIsNoEnd", firstBlock.substr(0, 2800) + rawCard(" END"), "Unvollstaendiger FITS-Header."},
        {"NotSimple", headerUnit({card("SIMPLEX", "T")}), "Kein regulaerer FITS-Primaerheader."},
        {"ExtensionFirst", headerUnit(extensionCards()), "Kein regulaerer FITS-Primaerheader."},
    };
}

class RawPrimaryHeaderError : public RawPrimaryHeader, public ::testing::WithParamInterface<RawCase> {};

TEST_P(RawPrimaryHeaderError, FailsWithItsMessage) {
    const auto path = write(GetParam().file);
    EXPECT_EQ(messageOf([&] { readPrimaryHeader(path); }), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Raw, RawPrimaryHeaderError, ::testing::ValuesIn(rawCases()),
                         test::CaseName());

TEST_F(RawPrimaryHeader, RefusesAHeaderOfMoreThan64MiBWithoutEnd) {
    std::string file = primaryCards()[0];
    // Blanks run three blocks past the limit before an END is added, so the reader has to stop on
    // the size and report that, not an incomplete header.
    file.resize(maxPrimaryHeaderBytes + 3 * 2880, ' ');
    file += headerUnit({});
    const auto path = write(file);
    EXPECT_EQ(messageOf([&] { readPrimaryHeader(path); }), "FITS-Primaerheader groesser als 64 MiB.");
}

TEST(PrimaryHeaderLength, CountsWholeBlocksThroughTheEndCard) {
    const std::string file = fitsFile({{twoBlockCards(), imageData(16, {8, 4})}});
    EXPECT_EQ(primaryHeaderLength(file), 5760u);
    // This overload gets exactly the header's bytes: the length must come out without any image
    // data behind it.
    EXPECT_EQ(primaryHeaderLength(file.data(), 5760), 5760u);
    EXPECT_EQ(primaryHeaderLength(headerUnit(primaryCards())), 2880u);
}

TEST(PrimaryHeaderLength, TakesTheFirstExactEndCard) {
    // The header ends up with two END cards, one at byte 400 and one at byte 3200. The later one
    // would give 5760, so 2880 shows that the first one wins.
    std::string header = headerUnit(twoBlockCards());
    header.replace(80 * 5, 80, rawCard("END"));  // an END in the first block ends the header there
    EXPECT_EQ(primaryHeaderLength(header), 2880u);
}

struct LengthCase {
    const char* name;
    std::string bytes;
    const char* message;
};

// The cuts sit around the END card at bytes 3200 to 3279. With 3280 bytes the card is whole but
// its block would need 5760, so the header is incomplete; with 3205 bytes the card is only begun
// and counts as no END at all.
std::vector<LengthCase> lengthCases() {
    const std::string header = headerUnit(twoBlockCards());
    std::string indentedEnd = header;
    indentedEnd.replace(40 * 80, 80, rawCard(" END"));
    return {
        {"Empty", "", "Kein regulaerer FITS-Primaerheader."},
        {"ShorterThanABlock", header.substr(0, 2879), "Kein regulaerer FITS-Primaerheader."},
        {"NotSimple", headerUnit(extensionCards()), "Kein regulaerer FITS-Primaerheader."},
        {"EndBlockCutOff", header.substr(0, 41 * 80), "Unvollstaendiger FITS-Header."},
        {"EndCardItselfCutOff", header.substr(0, 40 * 80 + 5), "FITS-Primaerheader ohne END oder groesser als 64 MiB."},
        {"NoEnd", header.substr(0, 2880), "FITS-Primaerheader ohne END oder groesser als 64 MiB."},
        {"IndentedEnd", indentedEnd, "FITS-Primaerheader ohne END oder groesser als 64 MiB."},
    };
}

class PrimaryHeaderLengthError : public ::testing::TestWithParam<LengthCase> {};

TEST_P(PrimaryHeaderLengthError, FailsWithItsMessage) {
    EXPECT_EQ(messageOf([&] { primaryHeaderLength(GetParam().bytes); }), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Length, PrimaryHeaderLengthError, ::testing::ValuesIn(lengthCases()),
                         test::CaseName());

TEST(PrimaryHeaderLength, LooksForEndOnlyWithinTheFirst64MiB) {
    std::string buffer = primaryCards()[0];
    buffer.resize(maxPrimaryHeaderBytes, ' ');
    // This END begins right behind the last byte of the searched range, so it must not be found
    // although it is in the buffer.
    buffer += headerUnit({});
    EXPECT_EQ(messageOf([&] { primaryHeaderLength(buffer); }), "FITS-Primaerheader ohne END oder groesser als 64 MiB.");
}

const char* const sqmComment = "[mag/arcsec^2] Sky brightness (Lumerix)";

struct SqmCase {
    const char* name;
    std::vector<std::string> cards;  // after the mandatory primary cards, before END
    double value;
    bool expected;
};

// A match needs exactly one SQM card, with an unquoted number and the unit in its comment in this
// exact case. Two cases bracket the tolerance: 20.8500000000001 is 1e-13 off and matches,
// 20.850000000002 is 2e-12 off and does not.
std::vector<SqmCase> sqmCases() {
    const std::string good = card("SQM", "               20.85", sqmComment);
    return {
        {"OneMatchingCard", {good}, 20.85, true},
        {"WithinTolerance", {card("SQM", "20.8500000000001", sqmComment)}, 20.85, true},
        {"WrittenWithDecimalPointOnly", {card("SQM", "21.", sqmComment)}, 21.0, true},
        {"UnitAnywhereInComment", {card("SQM", "20.85", "sky [mag/arcsec^2]")}, 20.85, true},
        {"BeyondTolerance", {card("SQM", "20.850000000002", sqmComment)}, 20.85, false},
        {"OtherValue", {good}, 20.86, false},
        {"TwoMatchingCards", {good, good}, 20.85, false},
        {"QuotedString", {card("SQM", "'20.85'", sqmComment)}, 20.85, false},
        {"CommentWithoutUnit", {card("SQM", "20.85", "Sky brightness")}, 20.85, false},
        {"UnitInOtherCase", {card("SQM", "20.85", "[MAG/ARCSEC^2]")}, 20.85, false},
        {"NoComment", {card("SQM", "20.85")}, 20.85, false},
        {"MalformedNumber", {card("SQM", "20.85mag", sqmComment)}, 20.85, false},
        {"EmptyValue", {card("SQM", "", sqmComment)}, 20.85, false},
        {"UnterminatedString", {card("SQM", "'20.85", sqmComment)}, 20.85, false},
        {"EqualsSignMisplaced", {rawCard("SQM       = 20.85 / [mag/arcsec^2]")}, 20.85, false},
        {"NoSqmCard", {card("SQMX", "20.85", sqmComment)}, 20.85, false},
        {"MatchingAndBrokenCard", {good, card("SQM", "'x", sqmComment)}, 20.85, false},
    };
}

class HeaderHasSqm : public ::testing::TestWithParam<SqmCase> {};

TEST_P(HeaderHasSqm, AnswersWithoutThrowing) {
    const std::string header = headerUnit(concat(primaryCards(), GetParam().cards));
    // Starts as the wrong answer, so a call that throws cannot leave the expected value behind.
    bool answer = !GetParam().expected;
    EXPECT_NO_THROW(answer = headerHasSqm(header, GetParam().value));
    EXPECT_EQ(answer, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sqm, HeaderHasSqm, ::testing::ValuesIn(sqmCases()),
                         test::CaseName());

TEST(HeaderHasSqmCards, CardsAfterEndDoNotCount) {
    std::string header = headerUnit(primaryCards());
    header.replace(4 * 80, 80, card("SQM", "20.85", sqmComment));  // behind END, in the fill
    EXPECT_FALSE(headerHasSqm(header, 20.85));
    // Here one card before END matches. Counting the copy in the fill as well would make two and
    // turn the answer to false, as in TwoMatchingCards.
    std::string duplicateAfterEnd = headerUnit(concat(primaryCards(), {card("SQM", "20.85", sqmComment)}));
    duplicateAfterEnd.replace(10 * 80, 80, card("SQM", "20.85", sqmComment));
    EXPECT_TRUE(headerHasSqm(duplicateAfterEnd, 20.85));
}

TEST(HeaderHasSqmCards, IgnoresAPartialCardAtTheEndOfTheBuffer) {
    // None of these buffers has an END. 79 bytes are one short of a card and yield nothing, while
    // 40 bytes behind a whole card count neither as a second match nor as a broken card.
    const std::string good = card("SQM", "20.85", sqmComment);
    EXPECT_FALSE(headerHasSqm("", 20.85));
    EXPECT_FALSE(headerHasSqm(good.substr(0, 79), 20.85));
    EXPECT_TRUE(headerHasSqm(good, 20.85));
    EXPECT_TRUE(headerHasSqm(good + good.substr(0, 40), 20.85));
}

}  // namespace
}  // namespace sqm
