// Tile-compressed images through the whole road: previewed from their table's header, SQM
// written into that header (in place where its blocks hold, else as a new file), the
// compressed data untouched, every checksum valid, and undo giving back every byte.
#include <gtest/gtest.h>

#include <string>

#include "change/apply.h"
#include "change/header_backup.h"
#include "change/undo_execute.h"
#include "image/image_header.h"
#include "support/night_fixture.h"
#include "support/compressed_fits.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::itemFor;
using test::Night;
using test::readFile;
using test::snapshot;

struct CompressedCase {
    const char* name;
    const char* file;
    bool checksums;
    const char* target;  // the name apply gives it
};

class CompressedImages : public testing::TestWithParam<CompressedCase> {};

TEST_P(CompressedImages, GetSqmInTheirOwnHeaderWithDataAndChecksumsIntactAndUndoRestoresEveryByte) {
    const CompressedCase& c = GetParam();
    Night night;
    night.addCompressedImage(c.file, 4, c.checksums);  // the log reads 20.9 at 21:04
    const std::string original = readFile(night.path(c.file));
    const test::Snapshot before = snapshot(night.object());

    RunOptions options = night.options();
    options.renameFolders = false;  // the folders' renames are not this test's subject
    const Plan plan = night.preview(options);
    const PlanItem& planned = itemFor(plan.items, night.path(c.file));
    ASSERT_EQ(planned.status, ItemStatus::Ready) << planned.note;
    EXPECT_TRUE(planned.notPlainFits);
    EXPECT_EQ(planned.target.filename(), fs::path(c.target));
    EXPECT_EQ(planned.timeKeyword, "DATE-OBS + EXPTIME/2 (HDU 1)");

    const ApplyResult applied = applyPlan(plan);
    ASSERT_EQ(applied.failed, 0u);
    const std::string written = readFile(night.path(c.file).parent_path() / c.target);
    EXPECT_EQ(std::stod(test::keywordOf(written, 2, "SQM")), 20.9);
    EXPECT_EQ(test::keywordOf(written, 1, "SQM"), "") << "the empty primary header stays as it was";
    // The compressed data are the same bytes behind the new header.
    EXPECT_EQ(written.substr(imageHeaderLength(written)), original.substr(imageHeaderLength(original)));
    EXPECT_EQ(test::decompressedPixels(written), test::testPixels(64, 48));
    const test::ChecksumVerdicts verdicts = test::checksumVerdicts(written);
    const int expected = c.checksums ? 1 : 0;
    EXPECT_EQ(verdicts.tableHeader, 1);
    EXPECT_EQ(verdicts.tableData, 1);
    EXPECT_EQ(verdicts.restoredHeader, expected) << "ZHECKSUM covers the header funpack restores";
    EXPECT_EQ(verdicts.restoredData, expected);
    // A release that knows only plain FITS must refuse this protocol, not misread its backup.
    EXPECT_EQ(readFile(applied.protocolPath).substr(0, 15), "\xEF\xBB\xBF\"VELMORA_V4\"");

    const ApplyResult undone = executeUndo(applied.protocolPath);
    EXPECT_EQ(undone.failed, 0u) << undone.stopMessage;
    EXPECT_EQ(test::withoutJournals(snapshot(night.object()), night.object(), applied.protocolPath), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CompressedImages,
    testing::Values(CompressedCase{"PackedWithChecksums", "Red/Red_0003.fits.fz", true, "Red_0003_SQM_20.90.fits.fz"},
                    CompressedCase{"NamedFitsWithoutChecksums", "Blue/Blue_0002.fits", false,
                                   "Blue_0002_SQM_20.90.fits"},
                    CompressedCase{"ShortExtension", "Red/Red_0004.fz", true, "Red_0004_SQM_20.90.fz"}),
    [](const testing::TestParamInfo<CompressedCase>& param) { return std::string(param.param.name); });

TEST(CompressedImages, APlainFitsRunKeepsWritingTheCurrentProtocolVersion) {
    Night night;
    RunOptions options = night.options();
    options.renameFolders = false;
    const ApplyResult applied = applyPlan(night.preview(options));
    EXPECT_EQ(readFile(applied.protocolPath).substr(0, 15), "\xEF\xBB\xBF\"VELMORA_V3\"");
}

}  // namespace
}  // namespace sqm
