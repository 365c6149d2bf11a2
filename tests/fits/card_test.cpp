/*
 * Exercises the way one 80-column FITS card becomes an entry in a FitsHeader, and how numberValue
 * later turns the stored text into a number. parseCard fills two maps under the same keyword, one
 * for values and one for comments; the tests feed it cards padded by rawCard or raw short strings
 * and then read both maps. The numberValue tests skip the parser and put text straight into the
 * value map.
 */
#include "fits/fits_header.h"
#include "fits_test_support.h"
#include "support/fits_builder.h"

#include <gtest/gtest.h>

namespace sqm {
namespace {

using test::messageOf;
using test::rawCard;

// The expected value and comment are the stored texts: quotes removed, doubled quotes reduced to
// one, outer blanks trimmed.
struct CardCase {
    const char* name;
    const char* card;
    const char* keyword;
    const char* value;
    const char* comment;
};

class ValueCard : public ::testing::TestWithParam<CardCase> {};

TEST_P(ValueCard, YieldsValueAndComment) {
    const CardCase& c = GetParam();
    FitsHeader header;
    parseCard(header, rawCard(c.card));
    // ASSERT stops the test here when the keyword is missing; otherwise at() below would throw.
    // The comments map needs an entry even for a card without a comment, because at() is used on
    // it too.
    ASSERT_EQ(header.values.count(c.keyword), 1u);
    EXPECT_EQ(header.values.at(c.keyword), c.value);
    EXPECT_EQ(header.comments.at(c.keyword), c.comment);
}

// Columns decide the parse: the keyword fills columns 1 to 8, "=" stands in column 9 and the value
// starts at column 11. So "EXPTIME =X12" gives 12, as the X sits in column 10. In 'it''' the first
// two of the three closing quotes mean one literal quote and the third ends the string, giving
// it'.
INSTANTIATE_TEST_SUITE_P(
    Cards, ValueCard,
    ::testing::Values(
        CardCase{"QuotedWithComment", "DATE-OBS= '2024-03-01T21:30:00' / start of exposure", "DATE-OBS",
                 "2024-03-01T21:30:00", "start of exposure"},
        CardCase{"DoubledQuotes", "OBJECT  = 'O''Brien''s field'", "OBJECT", "O'Brien's field", ""},
        CardCase{"DoubledQuoteAtEnd", "OBJECT  = 'it'''", "OBJECT", "it'", ""},
        CardCase{"SlashInsideString", "OBJECT  = 'M 31 / core' / the target", "OBJECT", "M 31 / core", "the target"},
        CardCase{"BlanksInsideStringTrimmed", "OBSERVER= '  Anna  '  ", "OBSERVER", "Anna", ""},
        CardCase{"EmptyString", "FILTER  = ''", "FILTER", "", ""},
        CardCase{"TextBetweenQuoteAndSlashIgnored", "OBJECT  = 'M31' junk / note", "OBJECT", "M31", "note"},
        CardCase{"TextAfterQuoteWithoutSlash", "OBJECT  = 'M31' junk", "OBJECT", "M31", ""},
        CardCase{"NumberWithComment", "EXPTIME =                300.0 / [s] exposure", "EXPTIME", "300.0",
                 "[s] exposure"},
        CardCase{"NumberWithoutComment", "NAXIS   =                    2", "NAXIS", "2", ""},
        CardCase{"Logical", "SIMPLE  =                    T / conforms", "SIMPLE", "T", "conforms"},
        CardCase{"NoValueBeforeSlash", "TIMESYS =  / undefined", "TIMESYS", "", "undefined"},
        CardCase{"NoValueAtAll", "TIMESYS =", "TIMESYS", "", ""},
        CardCase{"CommentKeepsLaterSlashes", "RATIO   = 1 / a / b", "RATIO", "1", "a / b"},
        CardCase{"ColumnTenIsNeverExamined", "EXPTIME =X12", "EXPTIME", "12", ""},
        // A quote directly behind "=" is lost: the value field starts at column 11.
        CardCase{"QuoteInColumnTenIsLost", "DATE-OBS='2024-03-01T21:30:00'", "DATE-OBS", "2024-03-01T21:30:00'", ""},
        CardCase{"KeywordWithBlanksTrimmed", "  SQM   = 20.85", "SQM", "20.85", ""}),
    test::CaseName());

// Cards that must leave no entry and raise no error. Nearly all lack "=" in column 9: in "EXPTIME
// = 300" it is in column 10, in "COMMENT   = not a value" in column 11. The card of eight blanks
// followed by "= 5" does have it there, but its keyword is empty.
class IgnoredCard : public ::testing::TestWithParam<const char*> {};

TEST_P(IgnoredCard, LeavesTheHeaderEmpty) {
    FitsHeader header;
    parseCard(header, rawCard(GetParam()));
    EXPECT_TRUE(header.values.empty());
    EXPECT_TRUE(header.comments.empty());
}

INSTANTIATE_TEST_SUITE_P(Cards, IgnoredCard,
                         ::testing::Values("COMMENT   = not a value",
                                           "HISTORY processed", "", "HIERARCH ESO DET CHIP = 5",
                                           "CONTINUE  'more text&'", "EXPTIME  = 300", "        = 5", "END",
                                           "DATE-OBS  '2024-03-01T21:30:00'"));

// The second card has no comment, and its empty comment must replace "first"; otherwise the header
// would pair the new value with the old comment.
TEST(ParseCard, LaterCardOfTheSameKeywordWinsValueAndComment) {
    FitsHeader header;
    parseCard(header, rawCard("EXPTIME = 300 / first"));
    parseCard(header, rawCard("EXPTIME = 120"));
    EXPECT_EQ(header.values.at("EXPTIME"), "120");
    EXPECT_EQ(header.comments.at("EXPTIME"), "");
}

TEST(ParseCard, KeywordsAreCaseSensitive) {
    FitsHeader header;
    parseCard(header, rawCard("exptime = 300"));
    EXPECT_EQ(header.values.count("EXPTIME"), 0u);
    EXPECT_EQ(header.values.at("exptime"), "300");
}

TEST(ParseCard, AcceptsCardsShorterThanEightyBytes) {
    FitsHeader header;
    parseCard(header, "GAIN    = 1.5");
    // Exactly eight characters, so there is no column 9 to look at. This card and the empty one
    // must be ignored without reading past their end, and the earlier GAIN must survive.
    parseCard(header, "GAIN    ");
    parseCard(header, "");
    EXPECT_EQ(header.values.at("GAIN"), "1.5");
    EXPECT_EQ(header.values.size(), 1u);
}

class UnterminatedString : public ::testing::TestWithParam<const char*> {};

// The error is raised before anything is stored, so a failed card leaves no half-read value
// behind.
TEST_P(UnterminatedString, FailsNamingTheKeyword) {
    FitsHeader header;
    EXPECT_EQ(messageOf([&] { parseCard(header, rawCard(GetParam())); }), "Nicht geschlossene FITS-Zeichenkette: OBJECT");
    EXPECT_TRUE(header.values.empty());
}

// In 'it'' the two last quotes form one literal quote, so nothing closes the string. In '/ comment
// the slash belongs to the open string and starts no comment.
INSTANTIATE_TEST_SUITE_P(Cards, UnterminatedString,
                         ::testing::Values("OBJECT  = 'M31", "OBJECT  = '", "OBJECT  = 'it''",
                                           "OBJECT  = '/ comment", "OBJECT  =    '  "));

// The opening part takes 11 columns, the text 68 and the closing quote column 80. The parser has
// to accept that quote as the end although no character follows that could be tested for a doubled
// quote.
TEST(ParseCard, StringFillingTheWholeValueFieldIsClosed) {
    const std::string text = "OBJECT  = '" + std::string(68, 'x') + "'";
    ASSERT_EQ(text.size(), 80u);
    FitsHeader header;
    parseCard(header, text);
    EXPECT_EQ(header.values.at("OBJECT"), std::string(68, 'x'));
}

// Sets only the value; the comments map stays empty.
FitsHeader withValue(const std::string& keyword, const std::string& value) {
    FitsHeader header;
    header.values[keyword] = value;
    return header;
}

TEST(NumberValue, IsAbsentForMissingOrEmptyValues) {
    EXPECT_FALSE(numberValue(FitsHeader{}, "EXPTIME"));
    EXPECT_FALSE(numberValue(withValue("EXPTIME", ""), "EXPTIME"));
}

TEST(NumberValue, ReadsFitsExponentsAndDecimalCommas) {
    // FITS allows D as the exponent letter, so 1.5D2 is 1.5 * 100 = 150.
    EXPECT_EQ(numberValue(withValue("EXPTIME", "1.5D2"), "EXPTIME"), 150.0);
    EXPECT_EQ(numberValue(withValue("EXPTIME", "20,5"), "EXPTIME"), 20.5);
    EXPECT_EQ(numberValue(withValue("NAXIS", "-3"), "NAXIS"), -3.0);
}

TEST(NumberValue, MalformedValueIsAnErrorNotAnAbsence) {
    EXPECT_EQ(messageOf([] { numberValue(withValue("EXPTIME", "300s"), "EXPTIME"); }), "Ungueltige Zahl: 300s");
    EXPECT_EQ(messageOf([] { numberValue(withValue("EXPTIME", "T"), "EXPTIME"); }), "Ungueltige Zahl: T");
}

}  // namespace
}  // namespace sqm
