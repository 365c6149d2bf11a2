/*
 * Holds the plan records to a fixed shape: the order and width of their fields, the values a fresh
 * record starts with, and the number and German text of each status. The order and widths are
 * checked by the compiler, so a break there stops the build before a test runs. The tests then
 * check defaults and status values at run time.
 */
#include "plan/plan_records.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace sqm {
namespace {

// The records are written and read in their documented field order (protocols, exports); a
// designated initialiser only compiles when its designators follow the declaration order.
[[maybe_unused]] const RunOptions optionsInDocumentedOrder{
    .csvPath = {}, .objectFolder = {}, .csvTimeBase = TimeBase::Utc, .csvFiles = {},
    .fitsTimeBase = 2, .useExposureMid = false, .includeSubfolders = false, .renameFiles = false,
    .renameFolders = false, .writeHeader = false, .maxGapSeconds = 5, .clockCorrectionMinutes = 1,
    .objectFolders = {}};
// Designators may skip members, so a new field compiles without an entry here. Renaming a listed
// field, or moving it past another listed one, does not.
[[maybe_unused]] const PlanItem itemInDocumentedOrder{
    .source = {}, .target = {}, .status = ItemStatus::Ready, .stamp = {}, .exposureTime = 1,
    .readingTime = 2, .sqm = 3, .gap = 4, .hasReading = true, .isFolder = false,
    .includesSubfolders = false, .validCount = 1, .invalidCount = 2, .currentPath = {},
    .csvFile = {}, .timeSource = {}, .note = {}, .headerNeedsUpdate = true, .headerWritten = true,
    .renameDone = true, .isHeaderRow = true, .before = {}, .backupOffset = 5, .payloadHash = 6,
    .header = {}, .actionId = 0, .readingFromCommunityLog = false, .siteCards = {}};
// Nothing reads these constants; compiling them is the whole check, and maybe_unused keeps the
// compiler from warning about them.
[[maybe_unused]] const Plan planInDocumentedOrder{
    .options = {}, .measurements = {}, .csvStamps = {}, .items = {}};

// These widths are part of the records' form: a wider enum or counter would change the size of
// each stored value.
static_assert(std::is_same_v<std::underlying_type_t<ItemStatus>, std::int32_t>);
static_assert(std::is_same_v<decltype(RunOptions::fitsTimeBase), std::uint32_t>);
static_assert(sizeof(TimeBase) == 4);

TEST(RunOptions, DefaultHasEveryActionOnAThousandSecondGapAndNoInputs) {
    // A caller that sets nothing gets all of these, so turning a default off changes every run
    // that does not name the option.
    const RunOptions options;
    EXPECT_TRUE(options.csvPath.empty());
    EXPECT_TRUE(options.objectFolder.empty());
    EXPECT_EQ(options.csvTimeBase, TimeBase::Local);
    EXPECT_TRUE(options.csvFiles.empty());
    EXPECT_EQ(options.fitsTimeBase, 0u);
    EXPECT_TRUE(options.useExposureMid);
    EXPECT_TRUE(options.includeSubfolders);
    EXPECT_TRUE(options.renameFiles);
    EXPECT_TRUE(options.renameFolders);
    EXPECT_TRUE(options.writeHeader);
    // An exact comparison is fine here because 1000 and 0 have exact doubles.
    EXPECT_EQ(options.maxGapSeconds, 1000.0);
    EXPECT_EQ(options.clockCorrectionMinutes, 0.0);
    EXPECT_TRUE(options.objectFolders.empty());
}

TEST(PlanItem, FreshItemIsSkippedWithNothingDecided) {
    // Skipped is number 2 and not 0, so this default comes from the member's own initialiser. An
    // item that was merely zeroed would read as Ready.
    const PlanItem item;
    EXPECT_EQ(item.status, ItemStatus::Skipped);
    EXPECT_TRUE(item.source.empty());
    EXPECT_TRUE(item.target.empty());
    EXPECT_TRUE(item.currentPath.empty());
    EXPECT_TRUE(item.csvFile.empty());
    // Both stamps must equal a value-initialised one, which leaves a fresh item without any trace
    // of a file.
    EXPECT_EQ(item.stamp, Stamp{});
    EXPECT_EQ(item.before, Stamp{});
    EXPECT_EQ(item.exposureTime, 0.0);
    EXPECT_EQ(item.readingTime, 0.0);
    EXPECT_EQ(item.sqm, 0.0);
    EXPECT_EQ(item.gap, 0.0);
    EXPECT_EQ(item.validCount, 0u);
    EXPECT_EQ(item.invalidCount, 0u);
    EXPECT_EQ(item.backupOffset, 0u);
    EXPECT_EQ(item.payloadHash, 0u);
    EXPECT_FALSE(item.hasReading);
    EXPECT_FALSE(item.isFolder);
    EXPECT_FALSE(item.includesSubfolders);
    EXPECT_FALSE(item.headerNeedsUpdate);
    EXPECT_FALSE(item.headerWritten);
    EXPECT_FALSE(item.renameDone);
    EXPECT_FALSE(item.isHeaderRow);
    EXPECT_TRUE(item.timeSource.empty());
    EXPECT_TRUE(item.note.empty());
    EXPECT_TRUE(item.header.empty());
}

TEST(ItemStatus, NumbersAndTextsAreFixed) {
    struct Case {
        ItemStatus status;
        std::int32_t number;
        std::string_view text;
    };
    // The numbers are written out rather than taken from the enum, so inserting a status in the
    // middle fails here instead of silently shifting those after it.
    const Case cases[] = {
        {ItemStatus::Ready, 0, "Bereit"},
        {ItemStatus::AlreadyFine, 1, "Schon passend"},
        {ItemStatus::Skipped, 2, "Uebersprungen"},
        {ItemStatus::Failed, 3, "Fehler"},
        {ItemStatus::Updated, 4, "Aktualisiert"},
        {ItemStatus::Restored, 5, "Wiederhergestellt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<std::int32_t>(c.status), c.number);
        EXPECT_EQ(statusText(c.status), c.text);
    }
}

TEST(ItemStatus, ValueOutsideTheKnownOnesHasNoText) {
    // The enum has a fixed underlying type, so casting a number without a name is well defined. 6
    // lies just above the last status and -1 just below the first, and both must be answered
    // without reading past a table.
    EXPECT_EQ(statusText(static_cast<ItemStatus>(6)), "");
    EXPECT_EQ(statusText(static_cast<ItemStatus>(-1)), "");
}

}  // namespace
}  // namespace sqm
