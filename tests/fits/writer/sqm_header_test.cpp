// The fast header writer against the whole-image writer it replaces: for every image, the
// header composed from one read of the data, and the copy prepareSqm writes, are the bytes the
// whole file run through CFITSIO gives; refusals carry the same messages.

#include "base/error.h"
#include "base/hash.h"
#include "files/prepared_header.h"
#include "files/stamp.h"
#include "fits/primary_header.h"
#include "fits/sqm_header.h"
#include "fits/sqm_writer.h"
#include "sample_images.h"
#include "whole_image_writer.h"
#include "support/fits_builder.h"
#include "support/messages.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sqm::test {
namespace {

namespace fs = std::filesystem;

// The dates CFITSIO writes into the checksum comments; runs in different seconds differ there.
std::vector<std::string> checksumDates(const std::string& bytes) {
    std::vector<std::string> dates;
    const std::string header = bytes.substr(0, primaryHeaderLength(bytes));
    for (std::size_t at = header.find("updated "); at != std::string::npos; at = header.find("updated ", at + 1)) {
        dates.push_back(header.substr(at + 8, 19));
    }
    return dates;
}

struct Outputs {
    WholeImageResult wholeImage;
    SqmHeader composed;
    std::string copy;
    std::uint64_t copyHash = 0;
};

// All three writers on the same image, retried until all three wrote their checksum comments
// in the same second.
Outputs runAllWriters(const std::string& bytes, double value) {
    TempFolder folder;
    const fs::path path = folder / "image.fits";
    writeFile(path, bytes);
    const Stamp stamp = fileStamp(path);
    const std::string header = readPrimaryHeader(path);
    Outputs outputs;
    for (int attempt = 0; attempt < 5; ++attempt) {
        outputs.wholeImage = writeSqmThroughWholeImage(path, stamp, header, value);
        outputs.composed = composeSqmHeader(path, stamp, header, value);
        PreparedHeader prepared;
        prepareSqm(prepared, path, stamp, header, value);
        outputs.copy = readFile(prepared.tempPath);
        outputs.copyHash = prepared.payloadHash;
        const auto dates = checksumDates(outputs.wholeImage.file);
        if (dates == checksumDates(outputs.composed.header) && dates == checksumDates(outputs.copy)) break;
    }
    EXPECT_EQ(readFile(path), bytes) << "the image itself is never written";
    return outputs;
}

void expectSameAsWholeImage(const std::string& bytes, double value) {
    const Outputs outputs = runAllWriters(bytes, value);
    const std::string& expected = outputs.wholeImage.file;
    const std::size_t expectedHeader = static_cast<std::size_t>(primaryHeaderLength(expected));
    EXPECT_EQ(outputs.composed.header, expected.substr(0, expectedHeader));
    EXPECT_EQ(outputs.composed.payloadHash, outputs.wholeImage.payloadHash);
    EXPECT_TRUE(outputs.copy == expected) << "the copy differs from the whole-image writer's file";
    EXPECT_EQ(outputs.copyHash, outputs.wholeImage.payloadHash);
}

struct CaseName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& caseInfo) const {
        return std::string(caseInfo.param.name);
    }
};

class SameBytesAsWholeImage : public testing::TestWithParam<SampleImage> {};

TEST_P(SameBytesAsWholeImage, ComposedHeaderAndCopyEqualTheWholeImageWriters) {
    expectSameAsWholeImage(GetParam().bytes, 20.845);
}

INSTANTIATE_TEST_SUITE_P(Samples, SameBytesAsWholeImage, testing::ValuesIn(sampleImages()), CaseName());

// Generated images: every pixel type, data that ends inside a block and on a block's end,
// each way an image can carry checksum cards, and headers with room, with exactly no room
// for the new cards, and with extensions behind them.
enum class Checksums { none, both, datasumOnly, checksumOnly };

std::vector<std::string> checksumCards(Checksums checksums) {
    switch (checksums) {
    case Checksums::none: return {};
    case Checksums::both: return {fixedCard("CHECKSUM", "'ZZZZZZZZZZZZZZZZ'", "stale"), fixedCard("DATASUM", "'12345'")};
    case Checksums::datasumOnly: return {fixedCard("DATASUM", "'0'")};
    case Checksums::checksumOnly: return {fixedCard("CHECKSUM", "'0000000000000000'")};
    }
    return {};
}

const char* checksumName(Checksums checksums) {
    switch (checksums) {
    case Checksums::none: return "none";
    case Checksums::both: return "both";
    case Checksums::datasumOnly: return "datasum";
    case Checksums::checksumOnly: return "checksum";
    }
    return "";
}

std::vector<SampleImage> generatedImages() {
    std::vector<SampleImage> images;
    unsigned seed = 100;
    for (const int bitpix : {8, 16, 32, 64, -32, -64}) {
        // 90 values of 16 bits fill no block; 1440 fill one exactly.
        for (const std::vector<std::uint64_t>& axes :
             {std::vector<std::uint64_t>{9, 10}, std::vector<std::uint64_t>{static_cast<std::uint64_t>(1440 * 16 / (bitpix < 0 ? -bitpix : bitpix)), 1},
              std::vector<std::uint64_t>{37, 41, 3}}) {
            for (const Checksums checksums :
                 {Checksums::none, Checksums::both, Checksums::datasumOnly, Checksums::checksumOnly}) {
                for (const int freeCards : {20, 0, 1, 2}) {
                    std::vector<std::string> cards = primaryCards(bitpix, axes);
                    cards.push_back(fixedCard("DATE-OBS", "'2024-03-09T21:14:05'"));
                    const std::vector<std::string> sums = checksumCards(checksums);
                    // 36 cards a block, END among them: freeCards blank slots stay before END.
                    while (cards.size() + sums.size() + 1 + static_cast<std::size_t>(freeCards) < 72) {
                        cards.push_back(fixedCard("FILL" + std::to_string(cards.size()), std::to_string(seed)));
                    }
                    cards = concat(cards, sums);
                    std::string name = "bitpix" + std::to_string(bitpix < 0 ? -bitpix : bitpix) +
                                       (bitpix < 0 ? "f" : "") + "_axes" + std::to_string(axes.size()) + "_" +
                                       std::to_string(axes[0]) + "_" + checksumName(checksums) + "_free" +
                                       std::to_string(freeCards);
                    images.push_back({name, fitsFile({{cards, imageData(bitpix, axes, seed++)}}),
                                      checksums != Checksums::none, false});
                }
            }
        }
    }
    // Extensions behind a primary header with checksum cards and an exactly full block.
    std::vector<std::string> primary = concat(primaryCards(16, {30, 7}), {fixedCard("EXTEND", "T")});
    while (primary.size() < 33) primary.push_back(fixedCard("FILL" + std::to_string(primary.size()), "1"));
    primary = concat(primary, checksumCards(Checksums::both));
    images.push_back({"extensions_full_block_checksums",
                      fitsFile({{primary, imageData(16, {30, 7}, 3)},
                                {extensionCards("IMAGE", -32, {11, 13}), imageData(-32, {11, 13}, 4)},
                                {extensionCards("IMAGE", 8, {5}), imageData(8, {5}, 5)}}),
                      true, true});
    // Random groups, which CFITSIO sizes by rules of its own (NAXIS1 = 0): 5 groups of 2
    // parameters and 3 x 2 values of 32 bits.
    images.push_back({"random_groups_checksums",
                      fitsFile({{concat({fixedCard("SIMPLE", "T"), fixedCard("BITPIX", "-32"), fixedCard("NAXIS", "3"),
                                         fixedCard("NAXIS1", "0"), fixedCard("NAXIS2", "3"), fixedCard("NAXIS3", "2"),
                                         fixedCard("GROUPS", "T"), fixedCard("PCOUNT", "2"), fixedCard("GCOUNT", "5")},
                                        checksumCards(Checksums::both)),
                                 imageData(-32, {40}, 6)}}),
                      true, false});
    return images;
}

INSTANTIATE_TEST_SUITE_P(Generated, SameBytesAsWholeImage, testing::ValuesIn(generatedImages()), CaseName());

TEST(SameBytesAsWholeImage, ChecksumsThatAlreadyHoldAreKeptOrRefreshedAsCfitsioDoes) {
    // An image CFITSIO already gave valid checksums: its DATASUM is right (kept as it is), and
    // with the same value again its CHECKSUM still holds (kept with its comment).
    for (const SampleImage& sample : sampleImages()) {
        if (!sample.hasChecksums) continue;
        const std::string once = runAllWriters(sample.bytes, 20.5).wholeImage.file;
        SCOPED_TRACE(sample.name);
        expectSameAsWholeImage(once, 20.5);
        expectSameAsWholeImage(once, 21.25);
    }
}

// Refusals: the same message from all three writers, and nothing written.

struct RefusalCase {
    const char* name;
    std::function<void(const fs::path& image, Stamp& stamp, std::string& header)> change;
    const char* message;
};

class SameRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(SameRefusals, ComposeRefusesAsTheWholeImageWriterDoes) {
    TempFolder folder;
    const fs::path path = folder / "image.fits";
    std::string bytes = sampleImages().at(1).bytes;
    writeFile(path, bytes);
    Stamp stamp = fileStamp(path);
    std::string header = readPrimaryHeader(path);
    GetParam().change(path, stamp, header);
    EXPECT_EQ(messageOf([&] { writeSqmThroughWholeImage(path, stamp, header, 20.5); }), GetParam().message);
    EXPECT_EQ(messageOf([&] { composeSqmHeader(path, stamp, header, 20.5); }), GetParam().message);
    PreparedHeader prepared;
    EXPECT_EQ(messageOf([&] { prepareSqm(prepared, path, stamp, header, 20.5); }), GetParam().message);
    EXPECT_TRUE(prepared.tempPath.empty());
}

const char* const changed = "FITS-Datei wurde seit der Vorschau veraendert.";
const char* const dataCheck = "Bilddatenpruefung fehlgeschlagen; Original bleibt erhalten.";

// Writes the image again with one byte changed and takes the stamp and header anew.
void changeByteAndPreview(const fs::path& path, Stamp& stamp, std::string& header, std::size_t fromEnd) {
    std::string bytes = readFile(path);
    bytes[bytes.size() - fromEnd] = '\x5a';
    writeFile(path, bytes);
    stamp = fileStamp(path);
    header = readPrimaryHeader(path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SameRefusals,
    testing::Values(
        RefusalCase{"appended",
                    [](const fs::path& path, Stamp&, std::string&) {
                        writeFile(path, readFile(path) + std::string(2880, '\0'));
                    },
                    changed},
        RefusalCase{"header_differs",
                    [](const fs::path&, Stamp&, std::string& header) { header[300] ^= 1; }, changed},
        RefusalCase{"gone", [](const fs::path& path, Stamp&, std::string&) { fs::remove(path); }, changed},
        RefusalCase{"fill_not_zero",
                    [](const fs::path& path, Stamp& stamp, std::string& header) {
                        changeByteAndPreview(path, stamp, header, 1);
                    },
                    dataCheck},
        RefusalCase{"first_fill_byte_not_zero",
                    // 40 x 30 values of 32 bits end 1920 bytes into their last block.
                    [](const fs::path& path, Stamp& stamp, std::string& header) {
                        changeByteAndPreview(path, stamp, header, 2880 - 1920);
                    },
                    dataCheck}),
    CaseName());

TEST(SameBytesAsWholeImage, ImageCutInsideItsDataCountsTheMissingBytesAsZero) {
    // CFITSIO reads a data unit that the file does not hold to its end as zeros, in the data
    // sum as well; cut inside a block, inside a word and by more than a block.
    for (const SampleImage& sample : sampleImages()) {
        if (sample.name == "no_data") continue;
        for (const std::size_t cut : {std::size_t{100}, std::size_t{2001}, std::size_t{2880 + 100}}) {
            if (cut >= sample.bytes.size() - primaryHeaderLength(sample.bytes)) continue;
            SCOPED_TRACE(sample.name + " cut by " + std::to_string(cut));
            expectSameAsWholeImage(sample.bytes.substr(0, sample.bytes.size() - cut), 20.5);
        }
    }
}

TEST(SameRefusals, ChangedPixelBeforeTheFillIsNoRefusal) {
    std::string bytes = sampleImages().at(1).bytes;
    bytes[bytes.size() - 2880 + 1919] = '\x5a';  // the last data byte
    expectSameAsWholeImage(bytes, 20.5);
}

// A header this program does not size itself (random groups) goes to CFITSIO as it is, and
// CFITSIO would enlarge its memory file to the whole declared data unit and zero it: here 20 GB.
TEST(SameRefusals, AHugeDataUnitCfitsioSizesTakesNoMemoryForIt) {
    const std::string header = headerUnit({card("SIMPLE", "T"), card("BITPIX", "16"), card("NAXIS", "2"),
                                           card("NAXIS1", "0"), card("NAXIS2", "100000"), card("GROUPS", "T"),
                                           card("PCOUNT", "0"), card("GCOUNT", "100000")});
    const std::string message = messageOf([&] { draftSqmHeader(header, 20.5); });
    EXPECT_EQ(message.rfind("FITS-Header: ", 0), 0u) << message;
}

}  // namespace
}  // namespace sqm::test
