// The SQM header writer: a prepared copy differs from the image only in its primary header,
// which carries exactly one numeric SQM card and valid checksums where the image had any.

#include "base/error.h"
#include "base/hash.h"
#include "base/text.h"
#include "files/stamp.h"
#include "fits/fits_header.h"
#include "fits/primary_header.h"
#include "fits/sqm_writer.h"
#include "sample_images.h"
#include "support/fits_builder.h"
#include "support/temp_folder.h"
#include "support/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace sqm::test {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in SampleImage's own
// namespace, outside the unnamed one. Without it a failing case would be printed as a dump of the
// object's bytes.
void PrintTo(const SampleImage& sample, std::ostream* out) { *out << sample.name; }

namespace {

namespace fs = std::filesystem;

using test::messageOf;

// Names parameterised cases by their name field.
struct CaseName {
    // A template because GoogleTest passes a different TestParamInfo type for each parameter type.
    // The name must be unique within its suite and hold just letters, digits and underscores.
    template <class ParamInfo>
    std::string operator()(const ParamInfo& caseInfo) const {
        return std::string(caseInfo.param.name);
    }
};

// Cuts the header into 80-character cards up to and including END. The blanks that pad the block
// behind END are left out, while blank cards before it are kept; a remainder shorter than a card
// is ignored.
std::vector<std::string> cardsOf(const std::string& header) {
    std::vector<std::string> cards;
    for (std::size_t offset = 0; offset + 80 <= header.size(); offset += 80) {
        cards.push_back(header.substr(offset, 80));
        if (header.compare(offset, 8, "END     ") == 0) break;
    }
    return cards;
}

std::string keywordOf(const std::string& card) { return trim(card.substr(0, 8)); }

std::vector<std::string> cardsWithKeyword(const std::string& header, const std::string& keyword) {
    std::vector<std::string> found;
    for (const std::string& card : cardsOf(header)) {
        if (keywordOf(card) == keyword) found.push_back(card);
    }
    return found;
}

// The cards a header keeps through the update: everything but SQM and the checksum cards.
std::vector<std::string> lastingCards(const std::string& header) {
    // Order is kept, so comparing two of these lists also shows a card that was moved, not just
    // one lost or altered.
    std::vector<std::string> kept;
    for (const std::string& card : cardsOf(header)) {
        const std::string keyword = keywordOf(card);
        if (keyword != "SQM" && keyword != "CHECKSUM" && keyword != "DATASUM") kept.push_back(card);
    }
    return kept;
}

// The 32-bit ones' complement sum of big-endian words, as FITS checksums define it; computed
// here independently of CFITSIO.
std::uint32_t onesComplementSum(const std::string& bytes, std::uint32_t start = 0) {
    // 64 bits leave room for the carry, which is added back in at the low end: 0xFFFFFFFF + 2 is
    // 0x100000001 and folds to 2. One fold per word is enough, since the largest possible sum,
    // 0x1FFFFFFFE, folds to 0xFFFFFFFF. Passing an earlier result as start continues that sum over
    // further bytes.
    std::uint64_t sum = start;
    // Up to three bytes at the end that fill no word would be skipped; headers and data units come
    // in blocks of 2880 bytes, a multiple of 4, so none are left over here.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        sum += (std::uint64_t{static_cast<unsigned char>(bytes[i])} << 24) |
               (std::uint64_t{static_cast<unsigned char>(bytes[i + 1])} << 16) |
               (std::uint64_t{static_cast<unsigned char>(bytes[i + 2])} << 8) |
               std::uint64_t{static_cast<unsigned char>(bytes[i + 3])};
        if (sum >> 32) sum = (sum & 0xFFFFFFFFu) + (sum >> 32);
    }
    return static_cast<std::uint32_t>(sum);
}

// Goes through the program's own card parser. An absent keyword yields a text no checksum can
// equal, so the comparison fails with a readable message instead of at() throwing.
std::string stringValue(const std::string& header, const std::string& keyword) {
    FitsHeader parsed;
    for (const std::string& card : cardsWithKeyword(header, keyword)) parseCard(parsed, card);
    return parsed.values.count(keyword) ? parsed.values.at(keyword) : std::string("(fehlt)");
}

// Rounds the data size up to whole blocks, fill included: 4800 bytes give 7679 / 2880 = 2 blocks,
// 5760 bytes, and no data gives 0.
std::uint64_t primaryDataUnitLength(const std::string& header) {
    FitsHeader parsed;
    for (const std::string& card : cardsOf(header)) parseCard(parsed, card);
    const std::uint64_t size = hduDataSize(parsed);
    return (size + 2879) / 2880 * 2880;
}

// A directory is listed in no particular order, so callers compare whole lists just where one
// entry at most is expected, and otherwise the count.
std::vector<fs::path> folderEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path().filename());
    return entries;
}

// One image on disk, as the preview saw it.
struct PreviewedImage {
    // Must stay ahead of path, whose initializer uses it: members are initialized in the order of
    // their declaration.
    TempFolder folder;
    fs::path path = folder / "M42_Red_0001.fits";
    std::string original;
    Stamp stamp;
    std::string header;

    explicit PreviewedImage(const std::string& bytes) : original(bytes) {
        writeFile(path, bytes);
        preview();
    }
    // Takes stamp and header from the disk anew. Needed after a wanted change to the file, such as
    // a commit; the failure cases leave it out, so that the preview is out of date.
    void preview() {
        stamp = fileStamp(path);
        header = readPrimaryHeader(path);
    }
    // Returns the copy's bytes, read back from disk; prepared stays with the caller, who can still
    // examine its hash, stamp and path or commit it.
    std::string prepare(PreparedHeader& prepared, double value) {
        prepareSqm(prepared, path, stamp, header, value);
        return readFile(prepared.tempPath);
    }
};

class SampleTest : public testing::TestWithParam<SampleImage> {};

// Splits the copy at its new header length and compares the two parts by different rules: the
// header card by card, the rest byte for byte with what followed the old header.
TEST_P(SampleTest, NewHeaderCarriesOneSqmCardAndEverythingBehindItIsUnchanged) {
    const SampleImage& sample = GetParam();
    PreviewedImage image(sample.bytes);
    PreparedHeader prepared;
    const std::string written = image.prepare(prepared, 20.845);

    const std::uint64_t oldHeaderLength = image.header.size();
    const std::uint64_t newHeaderLength = primaryHeaderLength(written);
    const std::string newHeader = written.substr(0, newHeaderLength);
    // A header grows by whole blocks: one more card in a full block of 2880 bytes makes 5760, and
    // the file grows by the same amount.
    EXPECT_EQ(newHeaderLength, oldHeaderLength + (sample.headerGrows ? 2880u : 0u));
    EXPECT_EQ(written.size(), sample.bytes.size() + (sample.headerGrows ? 2880u : 0u));
    EXPECT_EQ(written.substr(newHeaderLength), sample.bytes.substr(oldHeaderLength));
    // The hash covers everything behind the primary header, so for the samples with extensions
    // those are included.
    EXPECT_EQ(prepared.payloadHash, fnv1a(sample.bytes.substr(oldHeaderLength)));

    const std::vector<std::string> sqmCards = cardsWithKeyword(newHeader, "SQM");
    // ASSERT rather than EXPECT, because the next line indexes the list.
    ASSERT_EQ(sqmCards.size(), 1u);
    EXPECT_EQ(sqmCards[0], fixedCard("SQM", "20.845", "[mag/arcsec^2] Sky brightness (Lumerix)"));
    EXPECT_TRUE(headerHasSqm(newHeader, 20.845));
    EXPECT_EQ(lastingCards(newHeader), lastingCards(image.header));
    // The image itself is never written by the preparation.
    EXPECT_EQ(readFile(image.path), sample.bytes);
    EXPECT_EQ(fileStamp(image.path), image.stamp);
    EXPECT_EQ(prepared.tempStamp, fileStamp(prepared.tempPath));
}

// Recomputes both sums from the written bytes, so it does not depend on the values in the samples'
// cards, nor on CFITSIO being right about its own.
TEST_P(SampleTest, ChecksumsAreValidWhereTheImageHadThemAndAbsentOtherwise) {
    const SampleImage& sample = GetParam();
    PreviewedImage image(sample.bytes);
    PreparedHeader prepared;
    const std::string written = image.prepare(prepared, 19.3);

    const std::string newHeader = written.substr(0, primaryHeaderLength(written));
    if (!sample.hasChecksums) {
        EXPECT_TRUE(cardsWithKeyword(newHeader, "CHECKSUM").empty());
        EXPECT_TRUE(cardsWithKeyword(newHeader, "DATASUM").empty());
        return;
    }
    ASSERT_EQ(cardsWithKeyword(newHeader, "CHECKSUM").size(), 1u);
    ASSERT_EQ(cardsWithKeyword(newHeader, "DATASUM").size(), 1u);
    // Takes the primary data unit alone, since DATASUM does not cover extensions: 32 x 16 values
    // of 16 bits are 1024 bytes, hence one block, though more units follow.
    const std::string data = written.substr(newHeader.size(), primaryDataUnitLength(newHeader));
    const std::uint32_t dataSum = onesComplementSum(data);
    EXPECT_EQ(stringValue(newHeader, "DATASUM"), std::to_string(dataSum));
    const std::uint32_t hduSum = onesComplementSum(newHeader, dataSum);
    // CHECKSUM is chosen so that header and data together sum to zero, and ones' complement has
    // two forms of it: all bits set and all bits clear.
    EXPECT_TRUE(hduSum == 0xFFFFFFFFu || hduSum == 0u) << "HDU sum " << hduSum;
}

INSTANTIATE_TEST_SUITE_P(Images, SampleTest, testing::ValuesIn(sampleImages()),
                         CaseName());

// valueField is the number's text without padding; fixedCard aligns it when the expected card is
// built.
struct ValueCase {
    const char* name;
    double value;
    const char* valueField;
};

class ValueFormTest : public testing::TestWithParam<ValueCase> {};

// Fifteen digits can lose the end of a double: 18.123456789012345 is written as 18.1234567890123.
// headerHasSqm is then asked for the unrounded value and has to accept the rounded card.
TEST_P(ValueFormTest, ValueIsWrittenAsANumberWithFifteenSignificantDigitsAndReadsBack) {
    PreviewedImage image(fitsImage({card("DATE-OBS", "'2024-03-09T21:14:05'")}));
    PreparedHeader prepared;
    const std::string written = image.prepare(prepared, GetParam().value);
    const std::string header = written.substr(0, primaryHeaderLength(written));
    const auto sqmCards = cardsWithKeyword(header, "SQM");
    ASSERT_EQ(sqmCards.size(), 1u);
    EXPECT_EQ(sqmCards[0], fixedCard("SQM", GetParam().valueField, "[mag/arcsec^2] Sky brightness (Lumerix)"));
    EXPECT_TRUE(headerHasSqm(header, GetParam().value));
}

INSTANTIATE_TEST_SUITE_P(
    Values, ValueFormTest,
    testing::Values(
        ValueCase{"whole", 21.0, "21."}, ValueCase{"three_decimals", 20.845, "20.845"},
        ValueCase{"full_precision", 18.123456789012345, "18.1234567890123"},
        ValueCase{"small", 0.000123456789, "0.000123456789"}),
    CaseName());

TEST(PrepareSqm, SqmCardIsTheLastKeywordBeforeEnd) {
    PreviewedImage image(sampleImages().at(0).bytes);
    PreparedHeader prepared;
    const std::string written = image.prepare(prepared, 20.5);
    std::vector<std::string> keywords;
    for (const std::string& c : cardsOf(written.substr(0, primaryHeaderLength(written)))) {
        // Blank cards may stand between the last keyword and END, as unused slots of the block,
        // and would otherwise take the place the test looks at.
        if (!isBlank(c)) keywords.push_back(keywordOf(c));
    }
    ASSERT_GE(keywords.size(), 2u);
    EXPECT_EQ(keywords[keywords.size() - 2], "SQM");
    EXPECT_EQ(keywords.back(), "END");
}

// Runs the whole cycle of prepare, commit, preview and prepare. The second preview is required:
// the commit changed the file, so the first stamp and header no longer describe it. The size stays
// that of the original because this sample's ten cards and END leave room for SQM in the block.
TEST(PrepareSqm, CommittedImageCanBePreparedAgainAndKeepsOneCard) {
    PreviewedImage image(sampleImages().at(1).bytes);
    {
        PreparedHeader first;
        image.prepare(first, 20.1);
        first.commit(image.path, image.stamp);
    }
    image.preview();
    PreparedHeader second;
    const std::string written = image.prepare(second, 21.7);
    const std::string header = written.substr(0, primaryHeaderLength(written));
    EXPECT_EQ(cardsWithKeyword(header, "SQM").size(), 1u);
    EXPECT_TRUE(headerHasSqm(header, 21.7));
    EXPECT_EQ(written.size(), image.original.size());
}

// With no data and no extensions nothing is fed into the hash, and FNV-1a over no bytes is its
// start value.
TEST(PrepareSqm, HeaderOnlyFileHashesToTheOffsetBasis) {
    PreviewedImage image(fitsFile({{primaryCards(16, {}), {}}}));
    PreparedHeader prepared;
    image.prepare(prepared, 20.0);
    EXPECT_EQ(prepared.payloadHash, fnvOffsetBasis);
}

// Failures: each leaves the image as it was and nothing beside it.

struct FailureCase {
    const char* name;
    // May alter the file on disk, or the stamp or header the preview is said to have seen; either
    // way the two stop matching.
    std::function<void(PreviewedImage&)> change;  // after the preview, before the preparation
    const char* message;
};

class FailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, RefusesWithItsMessageAndWritesNothing) {
    PreviewedImage image(sampleImages().at(1).bytes);
    GetParam().change(image);
    // Read after the change, so the test holds the file to its changed state, not to the original;
    // a removed file counts as empty.
    const std::string onDisk = fs::exists(image.path) ? readFile(image.path) : std::string();
    PreparedHeader prepared;
    EXPECT_EQ(messageOf([&] { prepareSqm(prepared, image.path, image.stamp, image.header, 20.5); }),
              GetParam().message);
    EXPECT_TRUE(prepared.tempPath.empty());
    EXPECT_EQ(prepared.payloadHash, 0u);
    // Discarding a preparation that produced no file must do no harm: the folder is listed
    // afterwards and has to hold the image alone, or nothing if the image was removed.
    prepared.discard();
    const std::vector<fs::path> expected =
        fs::exists(image.path) ? std::vector<fs::path>{image.path.filename()} : std::vector<fs::path>{};
    EXPECT_EQ(folderEntries(image.folder.path()), expected);
    if (fs::exists(image.path)) {
        EXPECT_EQ(readFile(image.path), onDisk);
    }
}

const char* const changed = "FITS-Datei wurde seit der Vorschau veraendert.";

// The sample is a 2880-byte header and 5760 bytes of data, so cutting it to 5760 drops the last
// block. Where size and time still match, as with the altered header byte, the header comparison
// has to notice.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTest,
    testing::Values(
        FailureCase{"appended_after_preview",
                    [](PreviewedImage& image) { writeFile(image.path, image.original + std::string(2880, '\0')); },
                    changed},
        FailureCase{"cut_after_preview",
                    [](PreviewedImage& image) { writeFile(image.path, image.original.substr(0, 5760)); }, changed},
        FailureCase{"touched_after_preview",
                    [](PreviewedImage& image) {
                        // One hour back, in nanoseconds. Size and content stay the same, so the
                        // time is all that gives the change away.
                        setModificationTime(image.path, image.stamp.modified - 3600 * std::int64_t{1000000000});
                    },
                    changed},
        FailureCase{"header_differs_from_preview",
                    [](PreviewedImage& image) { image.header[200] = image.header[200] == 'X' ? 'Y' : 'X'; },
                    changed},
        FailureCase{"preview_header_longer_than_file",
                    [](PreviewedImage& image) { image.header += image.original + std::string(2880, ' '); }, changed},
        FailureCase{"image_gone", [](PreviewedImage& image) { fs::remove(image.path); }, changed},
        FailureCase{"size_beyond_signed_64_bits",
                    [](PreviewedImage& image) { image.stamp.size = std::uint64_t{1} << 63; },
                    "FITS-Datei ist fuer den Arbeitsspeicher zu gross."}),
    CaseName());

TEST(PrepareSqm, ImageLargerThanMemoryIsNeverHeldWholeAndRefusedOnlyByItsStamp) {
    // The image streams through a piece buffer, so its size asks for no memory; a stamped size
    // of 2^62 bytes is simply not the image's.
    PreviewedImage image(sampleImages().at(0).bytes);
    // Still within signed 64 bits, unlike the 2^63 among the failure cases, which is refused with
    // the message about memory.
    image.stamp.size = std::uint64_t{1} << 62;
    PreparedHeader prepared;
    EXPECT_EQ(messageOf([&] { prepareSqm(prepared, image.path, image.stamp, image.header, 20.5); }),
              "FITS-Datei wurde seit der Vorschau veraendert.");
    EXPECT_TRUE(prepared.tempPath.empty());
}

TEST(PrepareSqm, HeaderCfitsioCannotReadFailsWithItsStatusText) {
    // Readable for the own header reader, but without the BITPIX that CFITSIO requires.
    PreviewedImage image(fitsFile({{{card("SIMPLE", "T"), card("NAXIS", "0"), card("DATE-OBS", "'2024-01-01'")}, {}}}));
    PreparedHeader prepared;
    const std::string message =
        messageOf([&] { prepareSqm(prepared, image.path, image.stamp, image.header, 20.5); });
    // rfind with position 0 can match just at the start, so this tests the prefix; the text behind
    // it must not be empty, but its wording is left open.
    EXPECT_EQ(message.rfind("FITS-Header: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("FITS-Header: ").size());
    EXPECT_TRUE(prepared.tempPath.empty());
    EXPECT_EQ(folderEntries(image.folder.path()), std::vector<fs::path>{image.path.filename()});
}

TEST(PrepareSqm, DataThatWouldNotComeOutIdenticalIsRefused) {
    // Non-zero bytes in the fill behind the image data: CFITSIO resets them, so the copy would
    // differ from the image behind its header.
    std::string bytes = fitsImage({card("DATE-OBS", "'2024-01-01'")}, {8, 4});
    // Changed before the preview is taken, so stamp and header agree with the file and the refusal
    // has to come from the data check.
    bytes.back() = '\x5a';
    PreviewedImage image(bytes);
    PreparedHeader prepared;
    EXPECT_EQ(messageOf([&] { prepareSqm(prepared, image.path, image.stamp, image.header, 20.5); }),
              "Bilddatenpruefung fehlgeschlagen; Original bleibt erhalten.");
    EXPECT_TRUE(prepared.tempPath.empty());
    EXPECT_EQ(folderEntries(image.folder.path()), std::vector<fs::path>{image.path.filename()});
    EXPECT_EQ(readFile(image.path), bytes);
}

// Modification time of the temporary file.

TEST(PrepareSqm, CopyWrittenInTheImagesSecondIsMovedOneSecondLater) {
    // The file system's clock decides; retry until image, copy and a later probe all fell into
    // one second, which is the case the shift exists for.
    for (int attempt = 0; attempt < 20; ++attempt) {
        PreviewedImage image(sampleImages().at(0).bytes);
        PreparedHeader prepared;
        prepareSqm(prepared, image.path, image.stamp, image.header, 20.5);
        writeFile(image.folder / "probe", "x");
        // The probe is written after the copy. If its time equals the image's, the copy was
        // written at that same time too, and the exact shift below can be expected; otherwise a
        // fresh image is tried.
        if (fileStamp(image.folder / "probe").modified != image.stamp.modified) continue;
        EXPECT_EQ(prepared.tempStamp.modified, image.stamp.modified + 1000000000);
        // The recorded stamp must be taken after the shift, or it would not match the file on
        // disk.
        EXPECT_EQ(prepared.tempStamp, fileStamp(prepared.tempPath));
        return;
    }
    // Skipped, not failed: a slow machine says nothing about the writer.
    GTEST_SKIP() << "no attempt stayed within one second of the file clock";
}

TEST(PrepareSqm, CopyOfAnOlderImageKeepsItsOwnTime) {
    PreviewedImage image(sampleImages().at(0).bytes);
    // Unix seconds for the start of 2020, moved to the file clock's epoch and scaled to
    // nanoseconds, the unit of Stamp::modified.
    const std::int64_t year2020 = (1577836800 - fileClockEpochOffset) * std::int64_t{1000000000};
    setModificationTime(image.path, year2020);
    image.preview();
    PreparedHeader prepared;
    prepareSqm(prepared, image.path, image.stamp, image.header, 20.5);
    // Rules out both the image's time and that time plus the one-second shift, so the copy has
    // neither inherited nor been moved from it.
    EXPECT_NE(prepared.tempStamp.modified, year2020);
    EXPECT_NE(prepared.tempStamp.modified, year2020 + 1000000000);
    EXPECT_EQ(prepared.tempStamp, fileStamp(prepared.tempPath));
}

TEST(PrepareSqm, TemporaryFileLiesBesideTheImageAndDiscardRemovesIt) {
    PreviewedImage image(sampleImages().at(0).bytes);
    PreparedHeader prepared;
    prepareSqm(prepared, image.path, image.stamp, image.header, 20.5);
    EXPECT_EQ(prepared.tempPath.parent_path(), image.path.parent_path());
    EXPECT_EQ(folderEntries(image.folder.path()).size(), 2u);
    prepared.discard();
    EXPECT_EQ(folderEntries(image.folder.path()), std::vector<fs::path>{image.path.filename()});
}

}  // namespace
}  // namespace sqm::test
