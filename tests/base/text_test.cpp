/*
 * Pins down the text helpers for trimming, CSV, number parsing and size-limited file reading,
 * including the exact wording of their errors. splitCsv and parseNumber change the string they are
 * given, so the tests pass local copies, and some then check what is left in them. CSV writing is
 * tested by splitting its output again, and number parsing is compared with a standard stream over
 * generated texts. The file tests work in a TempFolder and build the expected system cause with
 * os::errorLabel, since its number depends on the platform.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <locale>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/utf8.h"
#include "platform/platform.h"
#include "support/temp_folder.h"
#include "support/messages.h"

namespace sqm {
namespace {

using test::TempFolder;
using test::writeFile;

using test::messageOf;

TEST(Trim, RemovesOnlySpaceTabCrAndLfAtBothEnds) {
    EXPECT_EQ(trim(" \t\r\n a b \n\r\t "), "a b");
    // Vertical tab and form feed count as whitespace for std::isspace, but trim keeps them, and so
    // isBlank is false for a text made of one.
    EXPECT_EQ(trim("\va\f"), "\va\f");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim(" \t "), "");
    EXPECT_TRUE(isBlank(" \r\n\t"));
    EXPECT_TRUE(isBlank(""));
    EXPECT_FALSE(isBlank(" x "));
    EXPECT_FALSE(isBlank("\v"));
}

struct SplitCase {
    const char* name;
    std::string text;
    char separator;
    CsvTable expected;
};

class SplitCsvTable : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCsvTable, GivesTheRowsOfTheText) {
    // The test parameter is const while splitCsv may cut a byte order mark from its argument,
    // hence the copy.
    std::string text = GetParam().text;
    EXPECT_EQ(splitCsv(text, GetParam().separator), GetParam().expected);
}

// A row is dropped when all its cells are blank: the middle line of "a\n ; \t;\nb" splits into "
// ", " \t" and "", so just the rows a and b remain. Quoting does not save such a row. A quote
// opens a quoted section only as the first byte of a cell; later it is ordinary text. LF followed
// by CR is two line ends, with an empty row between them that is dropped too. GoogleTest builds
// test names from the name field, so names must be unique and hold no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCsvTable,
    testing::Values(
        SplitCase{"Empty", "", ';', {}},
        SplitCase{"OnlyByteOrderMark", "\xEF\xBB\xBF", ';', {}},
        SplitCase{"ByteOrderMarkBeforeHeader", "\xEF\xBB\xBF" "a;b\n", ';', {{"a", "b"}}},
        SplitCase{"TrailingSeparatorGivesEmptyLastCell", "a;b;", ';', {{"a", "b", ""}}},
        SplitCase{"SeparatorsAndBlanksOnlyRowIsDropped", "a\n ; \t;\nb", ';', {{"a"}, {"b"}}},
        SplitCase{"CellsStayUntrimmed", " a ;\tb\t\n", ';', {{" a ", "\tb\t"}}},
        SplitCase{"QuotedSeparatorAndLineBreakStayInCell", "\"a;b\r\nc\";d\ne", ';',
                  {{"a;b\r\nc", "d"}, {"e"}}},
        SplitCase{"DoubledQuoteInsideQuotesIsOneQuote", "\"say \"\"hi\"\"\";x", ';',
                  {{"say \"hi\"", "x"}}},
        SplitCase{"BlankAndTabAfterClosingQuoteAreKept", "\"a\" \t;b", ';', {{"a \t", "b"}}},
        SplitCase{"QuoteInsideUnquotedCellIsOrdinary", "a\"b\";c", ';', {{"a\"b\"", "c"}}},
        SplitCase{"QuoteAfterLeadingBlankIsOrdinary", " \"a;b\"", ';', {{" \"a", "b\""}}},
        SplitCase{"OtherSeparatorIsOrdinaryByte", "a;b,c", ',', {{"a;b", "c"}}},
        SplitCase{"TabSeparator", "a\tb\n", '\t', {{"a", "b"}}},
        SplitCase{"CrLfCountsOnce", "a\r\nb", ';', {{"a"}, {"b"}}},
        SplitCase{"CrAloneAndLfAloneEndRows", "a\rb\nc", ';', {{"a"}, {"b"}, {"c"}}},
        SplitCase{"LfCrLeavesAnEmptyLineThatIsDropped", "a\n\rb", ';', {{"a"}, {"b"}}},
        SplitCase{"EmptyQuotedCellKeepsItsRowPosition", "\"\";x", ';', {{"", "x"}}},
        SplitCase{"OnlyEmptyQuotedCellIsBlankRow", "\"\"\nx", ';', {{"x"}}}),
    [](const testing::TestParamInfo<SplitCase>& c) { return std::string(c.param.name); });

TEST(SplitCsv, RemovesTheByteOrderMarkFromTheCallersText) {
    // The literal is split because a hex escape takes in all hex digits that follow, and the
    // letter a is one.
    std::string text = "\xEF\xBB\xBF" "a";
    splitCsv(text, ';');
    EXPECT_EQ(text, "a");
}

TEST(SplitCsv, RefusesQuotingFaults) {
    // After a closing quote, blanks and tabs are still accepted until the separator or line end;
    // another byte there, even a new quote, is refused.
    const std::string afterQuote = "CSV: Zeichen hinter einem geschlossenen Anfuehrungszeichen.";
    // In "a"" the last two quotes are one escaped quote, so the cell is still open when the text
    // ends. An open cell also swallows separators and line breaks, which is why the fault shows up
    // only at the end.
    const std::string unclosed = "CSV: Nicht geschlossenes Anfuehrungszeichen.";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"a\"b;c", afterQuote},
        {"\"a\" x", afterQuote},
        {"\"a\" \"", afterQuote},
        {"\"\" \"", afterQuote},  // a quote following an empty quoted section
        {"a;\"b", unclosed},
        {"\"a\"\"", unclosed},
        {"x\n\"a;b\nc", unclosed},
    };
    for (const auto& [input, message] : cases) {
        std::string text = input;
        EXPECT_EQ(messageOf([&] { splitCsv(text, ';'); }), message) << input;
    }
}

TEST(CsvLine, QuotesEveryCellAndDoublesQuotes) {
    EXPECT_EQ(csvLine({"a", "", "1\"2"}), "\"a\";\"\";\"1\"\"2\"\r\n");
    EXPECT_EQ(csvLine({}), "\r\n");
    EXPECT_EQ(csvLine({"12"}), "\"12\"\r\n");
}

TEST(CsvLine, RoundTripsThroughSplitCsv) {
    const CsvRow cells = {"a;b", "x\"y", "line\r\nbreak", " blank "};
    // The final CR LF adds no third row. A row of blank cells alone could not be used here,
    // because splitCsv would drop it on the way back.
    std::string text = csvLine(cells) + csvLine({"z"});
    EXPECT_EQ(splitCsv(text, ';'), (CsvTable{cells, {"z"}}));
}

struct NumberCase {
    std::string text;
    double value;
};

// Accepted are a comma or point as decimal mark, D or E in either case for the exponent, and
// surrounding whitespace: "1.5D2" reads as 1.5E2, which is 150. The case "-0.0" does not check the
// sign, since the comparison treats both zeros as equal.
TEST(ParseNumber, ReadsDecimalTexts) {
    const std::vector<NumberCase> cases = {
        {" 20,85 ", 20.85}, {"1.5D2", 150},   {"1.5d-1", 0.15},   {"-3", -3},
        {"+.5", 0.5},       {"7.", 7},        {"\t1e3\r\n", 1000}, {"0", 0},
        {"00012.5", 12.5},  {"-0.0", 0},      {"2E+2", 200},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_DOUBLE_EQ(parseNumber(text), c.value) << c.text;
    }
}

TEST(ParseNumber, RefusesWhatIsNotOneFiniteNumber) {
    // The message quotes the text after rewriting, not as passed in: " 1,5,5 " appears trimmed and
    // with points, and "-1D400" with an E. Values beyond the range of double are refused rather
    // than turned into infinity.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Ungueltige Zahl: "},
        {"   ", "Ungueltige Zahl: "},
        {"20.85 mag", "Ungueltige Zahl: 20.85 mag"},
        {" 1,5,5 ", "Ungueltige Zahl: 1.5.5"},
        {"1e400", "Ungueltige Zahl: 1e400"},
        {"-1D400", "Ungueltige Zahl: -1E400"},
        {"0x10", "Ungueltige Zahl: 0x10"},
        {"inf", "Ungueltige Zahl: inf"},
        {"nan", "Ungueltige Zahl: nan"},
        {"1 000", "Ungueltige Zahl: 1 000"},
        {".", "Ungueltige Zahl: ."},
        {"-", "Ungueltige Zahl: -"},
        {"e5", "Ungueltige Zahl: e5"},
    };
    for (const auto& [input, message] : cases) {
        std::string text = input;
        EXPECT_EQ(messageOf([&] { parseNumber(text); }), message) << input;
    }
}

// What a standard input stream with the classic locale reads from the whole text.
std::optional<double> streamReading(const std::string& text) {
    std::istringstream in(text);
    // A new stream takes the global locale, so the classic one is set explicitly to keep the
    // decimal point and the absence of grouping fixed.
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    // Overflow sets the fail bit, so "1e400" gives no value here, just as parseNumber refuses it.
    if (in.fail() || !std::isfinite(value)) return std::nullopt;
    in >> std::ws;
    // Trailing whitespace is allowed, anything else is not. A number that runs to the end of the
    // text has already set eof, so that is asked first.
    if (!in.eof() && in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    return value;
}

// Texts over the bytes the number grammar distinguishes, near-misses included, must read
// exactly as the stream reads them.
TEST(ParseNumber, AgreesWithAClassicLocaleStreamOnGeneratedTexts) {
    // Vertical tab and form feed belong in the alphabet because the stream skips them as
    // whitespace although trim keeps them: "\v1.5\f" must read as 1.5.
    const std::string alphabet = "0123456789+-.,eEdDx \v\f";
    // The engine's sequence is fixed by the standard but the distributions are not, so another
    // standard library may generate other texts from the same seed.
    std::mt19937 random(4711);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 9);
    // Hand-picked texts sit at the edges of double: just below and above the largest value, in and
    // under the subnormal range, and at 9007199254740993, which is 2^53 + 1 and has to be rounded
    // to a neighbour.
    std::vector<std::string> texts = {"1e308", "1.8e308", "-1.8e308", "1e-320", "1e-400", "4.9e-324",
                                      "123456789012345678901234567890", "0.1", "9007199254740993",
                                      "2.2250738585072011e-308", "\v1.5\f", "1.5\v"};
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i) text.push_back(alphabet[pick(random)]);
        texts.push_back(text);
    }
    for (const std::string& original : texts) {
        std::string text = original;
        std::optional<double> actual;
        try {
            actual = parseNumber(text);
        } catch (const Error& e) {
            // A refusal leaves actual empty, and the message must quote text in the form
            // parseNumber left it.
            ASSERT_EQ(std::string(e.what()), "Ungueltige Zahl: " + text);
        }
        // The stream must read text after parseNumber has rewritten it, because it knows neither
        // decimal commas nor D exponents. From the original "1,5D2" it would take 1, find ",5D2"
        // left over and report no number.
        const std::optional<double> expected = streamReading(text);
        ASSERT_EQ(actual.has_value(), expected.has_value()) << '"' << original << '"';
        if (expected) {
            // Exact equality is intended: both sides must round the same decimal text to the same
            // double.
            ASSERT_EQ(*actual, *expected) << '"' << original << '"';
        }
    }
}

TEST(ParseNumber, NormalisesTheCallersText) {
    std::string text = " 1,5D2\t";
    parseNumber(text);
    EXPECT_EQ(text, "1.5E2");
}

// The punctuation of a German locale: decimal comma, point as grouping mark.
struct GermanPunctuation : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds one byte of value 3, not the digit character, and means groups of three
    // digits.
    std::string do_grouping() const override { return "\3"; }
};

TEST(ParseNumber, IgnoresTheGlobalLocale) {
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new GermanPunctuation));
    std::string text = "1.250";
    const double value = parseNumber(text);
    // The global locale is shared by the whole process, so it is put back before the result is
    // checked.
    std::locale::global(previous);
    EXPECT_DOUBLE_EQ(value, 1.25);
}

TEST(ReadWholeFile, ReadsEveryByteUpToTheLimit) {
    TempFolder folder;
    // The explicit length of 6 is needed because the text contains a zero byte, at which a plain
    // literal would end.
    const std::string bytes("a\0b\r\n\xFF", 6);
    writeFile(folder / "f.bin", bytes);
    // The limit is inclusive: 6 bytes pass with a limit of 6, while the next test has 7 bytes
    // refused.
    EXPECT_EQ(readWholeFile(folder / "f.bin", 6), bytes);
    writeFile(folder / "empty", "");
    EXPECT_EQ(readWholeFile(folder / "empty", 0), "");
}

TEST(ReadWholeFile, RefusesMissingFoldersAndFilesAboveTheLimitNamingTheFileAndTheCause) {
    TempFolder folder;
    writeFile(folder / "f.bin", "1234567");
    std::filesystem::create_directory(folder / "sub");
    // The platform's numbers: ENOENT / ERROR_FILE_NOT_FOUND, EISDIR / ERROR_DIRECTORY.
    const bool windows = os::pathsIgnoreCase();
    const struct {
        const char* name;
        std::string cause;
    } cases[] = {
        {"f.bin", "Datei zu gross (mehr als 6 Bytes): "},
        {"missing.csv", "Datei nicht lesbar (" + os::errorLabel(2) + "): "},
        {"sub", "Datei nicht lesbar (" + os::errorLabel(windows ? 267 : 21) + "): "},
    };
    for (const auto& c : cases) {
        const std::filesystem::path path = folder / c.name;
        EXPECT_EQ(messageOf([&] { readWholeFile(path, 6); }), c.cause + toUtf8(path)) << c.name;
    }
}

TEST(ReadWholeFile, NamesNonAsciiPathsAsUtf8) {
    TempFolder folder;
    const std::filesystem::path path = folder / test::u8path("M\xC3\xA4rz.csv");
    const std::string message = messageOf([&] { readWholeFile(path, 6); });
    const std::string name = "M\xC3\xA4rz.csv";
    // Without this check a shorter message would make the unsigned subtraction below wrap, and
    // substr would throw instead of the test failing clearly.
    ASSERT_GE(message.size(), name.size());
    // Comparing with the literal bytes tests the encoding independently of toUtf8, which the next
    // expectation relies on.
    EXPECT_EQ(message.substr(message.size() - name.size()), name);
    EXPECT_EQ(message, "Datei nicht lesbar (" + os::errorLabel(2) + "): " + toUtf8(path));
}

}  // namespace
}  // namespace sqm
