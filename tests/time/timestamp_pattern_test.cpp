// The hand-written matchers must accept and split exactly what the two patterns do, with
// std::regex (ECMAScript grammar) as the reference.
#include "time/timestamp_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace sqm {
namespace {

// Compiled once on first use, since building a std::regex is costly and the tests match hundreds
// of thousands of texts. The dot matches no line terminator, so a \n or \r after the year makes
// the whole text fail.
const std::regex& germanReference() {
    static const std::regex pattern(R"(^(\d{2})\.(\d{2})\.(\d{4})(.*)$)", std::regex::ECMAScript);
    return pattern;
}

// Only the form counts here, not the values: 99:99:99 matches. The fraction group includes its dot
// or comma, and both fraction and zone may be absent.
const std::regex& isoReference() {
    static const std::regex pattern(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})([.,]\d+)?([Zz]|[+-]\d{2}:?\d{2})?$)",
        std::regex::ECMAScript);
    return pattern;
}

// Acceptance is compared first. ASSERT leaves the helper on a difference and a text refused by
// both returns early, so parts is dereferenced only when it holds a value.
void expectSameAsGermanPattern(const std::string& text) {
    std::smatch groups;
    const bool expected = std::regex_match(text, groups, germanReference());
    const auto parts = matchGermanDate(text);
    ASSERT_EQ(parts.has_value(), expected) << '"' << text << '"';
    if (!expected) return;
    EXPECT_EQ(parts->day, groups[1].str()) << text;
    EXPECT_EQ(parts->month, groups[2].str()) << text;
    EXPECT_EQ(parts->year, groups[3].str()) << text;
    EXPECT_EQ(parts->rest, groups[4].str()) << text;
}

void expectSameAsIsoPattern(const std::string& text) {
    std::smatch groups;
    const bool expected = std::regex_match(text, groups, isoReference());
    const auto parts = matchIsoTimestamp(text);
    ASSERT_EQ(parts.has_value(), expected) << '"' << text << '"';
    if (!expected) return;
    // The order must follow the groups of the pattern, because the loop pairs entry i with group i
    // + 1; group 0 is the whole match.
    const std::vector<std::string_view> actual = {parts->year,   parts->month,  parts->day,
                                                  parts->hour,   parts->minute, parts->second,
                                                  parts->fraction, parts->zone};
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // An optional part missing from the text must come back empty, not as an error.
        EXPECT_EQ(actual[i], groups[i + 1].matched ? groups[i + 1].str() : std::string()) << text << " group " << i + 1;
    }
}

// Texts built from the pieces each position of the patterns cares about: right and wrong
// digit counts, every separator, fractions, zones, trailing garbage and multi-byte digits.
std::vector<std::string> isoTexts() {
    // The literal is split after the escape because a hex escape takes in all hex digits that
    // follow, so the digits of the year would become part of it. One year contains the letter O
    // instead of a zero.
    const std::vector<std::string> dates = {"2024-01-31", "202-01-31",  "20245-01-31", "2024-1-31",
                                            "2024-01-3",  "2024/01/31", "2024-01-311", "\xD9\xA2" "024-01-31",
                                            "2O24-01-31", "31.01.2024"};
    const std::vector<std::string> separators = {"T", "t", " ", "  ", "", "\t", "x", "_"};
    const std::vector<std::string> times = {"21:30:00", "1:30:00", "21:3:00", "21:30:0",  "21:30",
                                            "213000",   "21-30-00", "99:99:99", "21:30:000", "21:30:\xEF\xBC\x90" "0"};
    const std::vector<std::string> fractions = {"", ".5", ",25", ".", ",", ".123456789", "..5", ".5.5", ".x"};
    const std::vector<std::string> zones = {"",       "Z",      "z",       "+01:00", "+0100",  "-01:30", "-0130",
                                            "+01",    "-01",    "+1:00",   "+01:0",  "+01::00", "+01:000", "ZZ",
                                            "Z ",     " Z",     "+01:00x", "UTC",    "+\xD9\xA1" "1:00", "\n", "\r"};
    std::vector<std::string> texts;
    // 10 dates, 8 separators, 10 times, 9 fractions and 21 zones give 151200 texts; one more entry
    // in any list multiplies the running time.
    for (const auto& date : dates)
        for (const auto& separator : separators)
            for (const auto& time : times)
                for (const auto& fraction : fractions)
                    for (const auto& zone : zones) texts.push_back(date + separator + time + fraction + zone);
    return texts;
}

TEST(TimestampPattern, IsoMatcherAgreesWithTheRegexOnEveryCombination) {
    for (const auto& text : isoTexts()) expectSameAsIsoPattern(text);
}

TEST(TimestampPattern, GermanMatcherAgreesWithTheRegex) {
    const std::vector<std::string> heads = {"31.12.2023", "3.12.2023", "31.1.2023", "31.12.202",  "31.12.20234",
                                            "31-12-2023", "31,12,2023", "311.2.2023", "\xD9\xA3" "1.12.2023",
                                            "31.12.2O23", "", "31.12.", "2023-12-31"};
    // The NUL needs an explicit length, since a string built from a C string would end before it.
    const std::vector<std::string> rests = {"",           " 21:30:00", "T21:30:00", "5",  " x\ty", "\n21:00", " 21:00\r",
                                            "\r",         std::string("\0", 1), "\xC3\xA4", ".", " \xE2\x80\xA8"};
    for (const auto& head : heads)
        for (const auto& rest : rests) expectSameAsGermanPattern(head + rest);
}

// Random texts over the bytes the patterns distinguish, of every length up to the longest form.
TEST(TimestampPattern, BothMatchersAgreeWithTheRegexOnRandomTexts) {
    // The explicit length keeps the NUL in the alphabet; the byte outside ASCII is appended
    // separately.
    const std::string alphabet = std::string("0123456789-:.,Tt Zz+-x\n\r\0", 26) + "\xD9";
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // may give other texts with another one.
    std::mt19937 random(20240201);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int round = 0; round < 200000; ++round) {
        // Start from a valid text and damage a few bytes, so that most texts are near misses.
        std::string text = round % 2 == 0 ? "2024-02-01T21:00:00,5+01:00" : "01.02.2024 21:00:00";
        // Cuts the text to a random length, possibly zero, which is why the loop below checks for
        // an empty text before picking a position.
        text.resize(std::uniform_int_distribution<std::size_t>(0, text.size())(random));
        const int changes = std::uniform_int_distribution<int>(0, 3)(random);
        for (int i = 0; i < changes && !text.empty(); ++i) {
            text[std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random)] = alphabet[pick(random)];
        }
        // Every fifth round adds a byte, so an uncut text can also become one byte too long; as 5
        // is odd, both starting forms get their share.
        if (round % 5 == 0) text.push_back(alphabet[pick(random)]);
        // Each text goes to both matchers, so one form's valid texts also test the other's
        // refusal.
        expectSameAsIsoPattern(text);
        expectSameAsGermanPattern(text);
        // A failed ASSERT leaves only the helper, not this test; without this line a broken
        // matcher could report a failure in nearly every round.
        if (testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace sqm
