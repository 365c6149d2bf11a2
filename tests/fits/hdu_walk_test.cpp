/*
 * Builds small FITS files as byte strings, writes them to a temporary folder and runs scanHdus
 * over them, checking either the index and result of the HDU that answered or the text of the
 * error that ended the walk. The walk hands one header after another to the given evaluation,
 * starting with the primary; an exception from the evaluation makes it try the next HDU. With
 * dateOf as the evaluation, adding or leaving out a DATE-OBS card decides which HDU answers. A
 * malformed header or an invalid declared data size ends the walk instead of moving it on.
 */
#include "fits/hdu_walk.h"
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
using test::fitsString;
using test::headerUnit;
using test::Hdu;
using test::imageData;
using test::primaryCards;
using test::rawCard;

// The evaluation used by these tests: an HDU yields its DATE-OBS, or fails with a message
// naming the HDU's EXTNAME so that the reported message shows which HDU failed last.
std::string dateOf(const FitsHeader& header) {
    const auto date = header.values.find("DATE-OBS");
    if (date == header.values.end()) {
        const auto name = header.values.find("EXTNAME");
        // The explicit std::string gives both branches of the conditional the same type. An
        // extension without an EXTNAME would also be reported as PRIMARY, so tests that must tell
        // HDUs apart by message give each extension its own name.
        throw Error("kein Datum in " + (name == header.values.end() ? std::string("PRIMARY") : name->second));
    }
    return date->second;
}

class HduWalk : public ::testing::Test {
protected:
    // Uses one fixed file name, so a second call within a test replaces the earlier file; scan a
    // file before writing the next.
    std::filesystem::path write(const std::string& bytes) {
        const auto path = folder / "image.fits";
        test::writeFile(path, bytes);
        return path;
    }
    // A walk that unexpectedly succeeds yields messageOf's "(kein Fehler)" and so fails the
    // comparison with the expected text.
    std::string walkError(const std::string& bytes) {
        const auto path = write(bytes);
        return messageOf([&] { scanHdus(path, dateOf); });
    }

    test::TempFolder folder;
};

const std::string dateCard = card("DATE-OBS", fitsString("2024-03-01T21:30:00"));

TEST_F(HduWalk, PrimaryHeaderAnswersFirst) {
    // Both HDUs carry a date, so index 0 shows that the walk stops at the first success.
    const auto path = write(fitsFile({{concat(primaryCards(16, {8, 4}), {dateCard}), imageData(16, {8, 4})},
                                      {concat(extensionCards("IMAGE"), {card("DATE-OBS", "'other'")}), ""}}));
    const auto found = scanHdus(path, dateOf);
    EXPECT_EQ(found.hdu, 0);
    EXPECT_EQ(found.result, "2024-03-01T21:30:00");
}

TEST_F(HduWalk, SkipsPrimaryDataToReachTheExtensionThatAnswers) {
    // The primary data takes 100 * 37 * 2 = 7400 bytes, which fill three blocks (8640 bytes). The
    // extension is found only if the walk skips the rounded size, not the bare one.
    const auto path = write(fitsFile({{primaryCards(16, {100, 37}), imageData(16, {100, 37})},
                                      {concat(extensionCards("IMAGE", -32, {5, 5}), {dateCard}), imageData(-32, {5, 5})}}));
    const auto found = scanHdus(path, dateOf);
    EXPECT_EQ(found.hdu, 1);
    EXPECT_EQ(found.result, "2024-03-01T21:30:00");
}

TEST_F(HduWalk, ExtensionInheritsPrimaryKeywordsItDoesNotSet) {
    const auto path = write(fitsFile(
        {{concat(primaryCards(), {card("TIMESYS", "'UTC'", "time scale"), card("EXPTIME", "300", "[s] primary")}), ""},
         {concat(extensionCards(), {dateCard, card("EXPTIME", "120")}), ""}}));
    // The result type follows the evaluation, so returning the header itself exposes the merged
    // keywords. Throwing without a DATE-OBS makes the primary fail, which forces the walk on to
    // the extension.
    const auto fromExtension = scanHdus(path, [](const FitsHeader& merged) {
        if (!merged.values.count("DATE-OBS")) throw Error("kein Datum");
        return merged;
    });
    ASSERT_EQ(fromExtension.hdu, 1);
    const FitsHeader& merged = fromExtension.result;
    EXPECT_EQ(merged.values.at("TIMESYS"), "UTC");
    EXPECT_EQ(merged.comments.at("TIMESYS"), "time scale");
    EXPECT_EQ(merged.values.at("EXPTIME"), "120");
    EXPECT_EQ(merged.comments.at("EXPTIME"), "");  // the extension's own (empty) comment wins
    EXPECT_EQ(merged.values.at("XTENSION"), "IMAGE");
    // Inheritance covers structural keywords as well: SIMPLE comes from the primary although the
    // extension starts with XTENSION.
    EXPECT_EQ(merged.values.at("SIMPLE"), "T");
}

TEST_F(HduWalk, SizesTableDataWithHeapAndGroups) {
    // Data size is |BITPIX| / 8 * GCOUNT * (PCOUNT + product of the axes). The table has 1 * 1 *
    // (7 + 10 * 3) = 37 bytes, the groups 2 * 3 * (2 + 3) = 30 bytes, and each occupies one block.
    // A walk that lost its place on either could not reach the date at index 3.
    std::vector<Hdu> hdus = {{primaryCards(), ""},
                             {concat(extensionCards("BINTABLE", 8, {10, 3}, 7), {card("EXTNAME", "'TABLE'")}),
                              std::string(37, 'x')},
                             {concat(extensionCards("IMAGE", 16, {3}, 2, 3), {card("EXTNAME", "'GROUPS'")}),
                              std::string(30, 'y')},
                             {concat(extensionCards(), {dateCard}), ""}};
    const auto found = scanHdus(write(fitsFile(hdus)), dateOf);
    EXPECT_EQ(found.hdu, 3);
}

TEST_F(HduWalk, HeaderWithoutDataIsFollowedDirectlyByTheNextHeader) {
    // The primary declares no data, so the extension header starts in the very next block;
    // skipping even one block for it would miss the date.
    const auto found = scanHdus(write(fitsFile({{primaryCards(), ""}, {concat(extensionCards(), {dateCard}), ""}})), dateOf);
    EXPECT_EQ(found.hdu, 1);
}

TEST_F(HduWalk, ReportsTheLastEvaluationMessage) {
    // With a single HDU the primary's own failure is what gets reported; in the longer file below,
    // the message from SECOND replaces those from the primary and FIRST.
    EXPECT_EQ(walkError(fitsFile({{primaryCards(), ""}})), "kein Datum in PRIMARY");
    EXPECT_EQ(walkError(fitsFile({{primaryCards(), ""},
                                  {concat(extensionCards(), {card("EXTNAME", "'FIRST'")}), ""},
                                  {concat(extensionCards(), {card("EXTNAME", "'SECOND'")}), ""}})),
              "kein Datum in SECOND");
}

TEST_F(HduWalk, EndCardMayBeIndentedInTheKeywordField) {
    // Assembled by hand because headerUnit adds a regular END card of its own. Five cards of 80
    // bytes make 400, and blanks fill the rest of the 2880-byte block.
    const std::string header = primaryCards()[0] + primaryCards()[1] + primaryCards()[2] + dateCard + rawCard("  END");
    const auto found = scanHdus(write(header + std::string(2880 - header.size(), ' ')), dateOf);
    EXPECT_EQ(found.hdu, 0);
}

TEST_F(HduWalk, AcceptsEndInTheLastAllowedBlock) {
    // A block holds 36 cards, so 1457 * 36 - 1 cards leave exactly the last slot of block 1457 for
    // the END that headerUnit appends.
    std::vector<std::string> cards = concat(primaryCards(), {dateCard});
    while (cards.size() < 1457 * 36 - 1) cards.push_back(rawCard("HISTORY filler"));
    const std::string file = headerUnit(cards);
    // Ties the literal 1457 to the walk's limit: if the limit changes, the test stops here rather
    // than quietly testing a header that is no longer the longest one allowed. The
    // NoEndWithinTheLimit case below relies on the same number.
    ASSERT_EQ(file.size(), maxWalkHeaderBytes);
    EXPECT_EQ(scanHdus(write(file), dateOf).hdu, 0);
}

TEST_F(HduWalk, StopsAfterTheHduLimit) {
    std::vector<Hdu> hdus = {{primaryCards(), ""}};
    // Together with the primary this makes maxWalkHdus HDUs, all without a date. The numbered
    // names let the message show exactly where the walk stopped.
    for (int i = 1; i < maxWalkHdus; ++i) hdus.push_back({concat(extensionCards(), {card("EXTNAME", "'E" + std::to_string(i) + "'")}), ""});
    hdus.push_back({concat(extensionCards(), {dateCard}), ""});  // index 128, never examined
    EXPECT_EQ(walkError(fitsFile(hdus)), "kein Datum in E127");

    hdus.pop_back();
    hdus.back().cards.push_back(dateCard);  // index 127, the last one examined
    EXPECT_EQ(scanHdus(write(fitsFile(hdus)), dateOf).hdu, 127);
}

// The declared 100000 * 100000 * 2 = 20,000,000,000 bytes are a valid size, merely more than the
// file holds. The walk therefore ends with the evaluation's message, unlike sizes too large to
// compute, which have an error of their own (HugeSizesBeforeAGoodExtension).
TEST_F(HduWalk, StopsWhenTheDataIsLargerThanTheFile) {
    // Nothing beyond the primary header is read: the declared data cannot be in the file.
    EXPECT_EQ(walkError(fitsFile({{primaryCards(16, {100000, 100000}), ""},
                                  {concat(extensionCards(), {dateCard}), ""}})),
              "kein Datum in PRIMARY");
}

TEST_F(HduWalk, StopsAtTheEndOfTheFile) {
    // The last HDU's data is shorter than a whole block; the walk must not look behind it.
    std::string file = fitsFile({{primaryCards(8, {100}), ""}}) + std::string(100, '\0');
    // The file has 2980 bytes, while the next header would start at 5760. Running out of file
    // there is the normal end of the walk, so no truncation message may replace the evaluation's.
    EXPECT_EQ(walkError(file), "kein Datum in PRIMARY");
}

TEST_F(HduWalk, PrimaryResultWinsOverLaterBrokenHdus) {
    // The data size matters only for finding the next HDU. Once the primary has answered, neither
    // its NAXIS of -1 nor the trailing bytes may turn the result into an error; without a date,
    // the same NAXIS card does fail (BadAxisCountBeforeAGoodExtension).
    const auto found = scanHdus(write(fitsFile({{concat(primaryCards(), {dateCard, card("NAXIS", "-1")}), ""}}) + "garbage"),
                                dateOf);
    EXPECT_EQ(found.hdu, 0);
}

TEST(HduWalkFile, MissingFileCannotBeOpened) {
    test::TempFolder folder;
    EXPECT_EQ(messageOf([&] { scanHdus(folder / "missing.fits", dateOf); }), "FITS-Datei kann nicht geoeffnet werden.");
}

// Headers a careless or hostile writer may produce: each ends the walk with its own message,
// without reading beyond the file or the header limit.
struct HostileCase {
    // Becomes part of the test name, so it must be unique and consist of letters, digits and
    // underscores.
    const char* name;
    std::string file;
    // The complete expected text; it is compared for equality, not as a prefix.
    const char* message;
};

// Starts with the SIMPLE card so that the block passes as FITS and the missing END is what fails.
// For one block, 80 bytes of card are followed by 2800 blanks.
std::string blocksWithoutEnd(std::size_t blocks) {
    std::string file = primaryCards()[0];
    file += std::string(blocks * 2880 - file.size(), ' ');
    return file;
}

std::vector<HostileCase> hostileCases() {
    // Has no date, so the evaluation fails on the primary and the walk must go on to the next HDU,
    // or compute where it starts.
    const std::vector<std::string> primaryFails = primaryCards();
    // The order of checks decides the messages. A header is parsed in full before its evaluation,
    // so an unterminated string fails even beside a good date. Sizes are checked after a failed
    // evaluation, and an error there hides the good extension behind it, whose position is then
    // unknown. NoEndWithinTheLimit puts its END in block 1458, one past the limit.
    return {
        {"EmptyFile", "", "Keine Aufnahmezeit im FITS-Header gefunden."},
        {"HundredBytes", std::string(100, 'S'), "FITS-Header ist abgeschnitten (2880-Byte-Block fehlt)."},
        {"NotFits", std::string(2880, 'x'), "Keine gueltige FITS-Datei/HDU."},
        {"SimpleWithoutTwoBlanks", rawCard("SIMPLEX = T") + std::string(2800, ' '), "Keine gueltige FITS-Datei/HDU."},
        {"SimpleFalse", headerUnit({card("SIMPLE", "F"), dateCard}), "SIMPLE ist nicht T."},
        {"SimpleWithoutValue", headerUnit({rawCard("SIMPLE"), dateCard}), "SIMPLE ist nicht T."},
        {"SimpleLowerCase", headerUnit({card("SIMPLE", "t"), dateCard}), "SIMPLE ist nicht T."},
        {"HeaderEndsInsideABlock", blocksWithoutEnd(1) + std::string(1000, ' '),
         "FITS-Header ist abgeschnitten (2880-Byte-Block fehlt)."},
        {"NoEndWithinTheLimit", blocksWithoutEnd(1457) + headerUnit({}), "FITS-Header zu gross oder END fehlt."},
        {"UnterminatedStringBesideAGoodDate",
         headerUnit(concat(primaryCards(), {dateCard, card("OBSERVER", "'Anna")})),
         "Nicht geschlossene FITS-Zeichenkette: OBSERVER"},
        {"ExtensionWithoutXtension", fitsFile({{primaryFails, ""}}) + headerUnit(primaryCards()),
         "Keine gueltige FITS-Datei/HDU."},
        {"ExtensionTruncated", fitsFile({{primaryFails, ""}}) + std::string(2000, ' '),
         "FITS-Header ist abgeschnitten (2880-Byte-Block fehlt)."},
        {"UnterminatedStringInExtension",
         fitsFile({{primaryFails, ""}, {concat(extensionCards(), {card("EXTNAME", "'SCI")}), ""}}),
         "Nicht geschlossene FITS-Zeichenkette: EXTNAME"},
        {"BadAxisCountBeforeAGoodExtension",
         fitsFile({{concat(primaryFails, {card("NAXIS", "-1")}), ""}, {concat(extensionCards(), {dateCard}), ""}}),
         "FITS-Struktur ungueltig: NAXIS"},
        {"TooManyAxesBeforeAGoodExtension",
         fitsFile({{concat(primaryFails, {card("NAXIS", "999999")}), ""}, {concat(extensionCards(), {dateCard}), ""}}),
         "FITS NAXIS ist ungueltig."},
        {"HugeSizesBeforeAGoodExtension",
         fitsFile({{primaryCards(16, {10000000000000000ull, 10000000000000000ull}), ""},
                   {concat(extensionCards(), {dateCard}), ""}}),
         "FITS-Datengroesse ist ungueltig."},
        {"BadBitpixBeforeAGoodExtension",
         fitsFile({{concat(primaryFails, {card("BITPIX", "24")}), ""}, {concat(extensionCards(), {dateCard}), ""}}),
         "FITS BITPIX wird nicht unterstuetzt."},
        {"MalformedNumberBeforeAGoodExtension",
         fitsFile({{concat(primaryFails, {card("PCOUNT", "many")}), ""}, {concat(extensionCards(), {dateCard}), ""}}),
         "Ungueltige Zahl: many"},
    };
}

// Adds only the parameter interface, because HduWalk already derives from testing::Test;
// TestWithParam would bring in that base a second time.
class HostileHeader : public HduWalk, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileHeader, FailsCleanlyWithItsMessage) { EXPECT_EQ(walkError(GetParam().file), GetParam().message); }

INSTANTIATE_TEST_SUITE_P(Walk, HostileHeader, ::testing::ValuesIn(hostileCases()),
                         test::CaseName());

}  // namespace
}  // namespace sqm
