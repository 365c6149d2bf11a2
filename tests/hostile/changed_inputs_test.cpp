// Inputs that only look unchanged or are too large: an image replaced between preview and
// apply by a file of the same size and time, and a log one byte above the 64 MiB limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/error.h"
#include "base/utf8.h"
#include "files/stamp.h"
#include "hostile_night.h"
#include "plan/paths.h"
#include "plan/preview.h"
#include "support/fits_builder.h"

namespace sqm::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t logLimit = 64u * 1024u * 1024u;

// Only the first 64 KiB tell the replacement apart: size and modification time are the
// preview's. Apply refuses the image (and, natively, the folders whose contents it belongs to)
// and leaves the replacement exactly as it was; everything else is applied and undone.
TEST(ReplacedImage, WithTheSameSizeAndTimeIsRefusedByApplyAndLeftUntouched) {
    const HostileNight night;
    const fs::path red1 = night.addImage("Obj/Red/Red_0001.fits", 1);
    const fs::path red2 = night.addImage("Obj/Red/Red_0002.fits", 2);
    night.addImage("Obj/Blue/Blue_0001.fits", 3);
    RunOptions options = night.options(night.at("Obj"));
    options.renameFolders = foldersRenamable();
    const Plan plan = buildPreview(options, {});
    ASSERT_EQ(failures(plan.items), "");

    const Stamp previewed = fileStamp(red2);
    const auto previewedTime = fs::last_write_time(red2);
    const std::string replacement = imageBytes(7);
    ASSERT_EQ(replacement.size(), previewed.size);
    writeFile(red2, replacement);
    fs::last_write_time(red2, previewedTime);
    const Stamp replaced = fileStamp(red2);
    ASSERT_EQ(replaced.size, previewed.size);
    ASSERT_EQ(replaced.modified, previewed.modified);
    ASSERT_NE(replaced.contentHash, previewed.contentHash);
    const Tree before = treeOf(night.root());

    const RoundTrip trip = applyThenUndo(plan, night.root());

    const PlanItem& refused = trip.applied.items[2];
    ASSERT_EQ(refused.source, red2);
    EXPECT_EQ(refused.status, ItemStatus::Failed);
    EXPECT_EQ(refused.note, "Datei oder Ordner wurde seit der Vorschau veraendert; bitte neu pruefen.");
    EXPECT_FALSE(refused.headerWritten);
    EXPECT_FALSE(refused.renameDone);
    EXPECT_EQ(trip.applied.items[0].source, night.at("Obj/Blue/Blue_0001.fits"));
    EXPECT_EQ(trip.applied.items[0].status, ItemStatus::Updated) << trip.applied.items[0].note;
    EXPECT_EQ(trip.applied.items[1].source, red1);
    EXPECT_EQ(trip.applied.items[1].status, ItemStatus::Updated) << trip.applied.items[1].note;
    if (foldersRenamable()) {
        const std::string contentsChanged =
            "FITS-Inhalt des Ordners wurde seit der Vorschau veraendert; Mittelwert bitte neu berechnen.";
        ASSERT_EQ(trip.applied.items.size(), 6u);
        EXPECT_EQ(trip.applied.items[3].source, night.at("Obj/Blue"));
        EXPECT_EQ(trip.applied.items[3].status, ItemStatus::Updated) << trip.applied.items[3].note;
        EXPECT_EQ(trip.applied.items[4].source, night.at("Obj/Red"));
        EXPECT_EQ(trip.applied.items[4].note, contentsChanged);
        EXPECT_EQ(trip.applied.items[5].source, night.at("Obj"));
        EXPECT_EQ(trip.applied.items[5].note, contentsChanged);
    }
    EXPECT_EQ(trip.applied.failed, foldersRenamable() ? 3u : 1u);
    EXPECT_EQ(trip.afterApply.at("Obj/Red/Red_0002.fits"), before.at("Obj/Red/Red_0002.fits"));

    EXPECT_EQ(failures(trip.undone.items), "");
    EXPECT_EQ(treeDifference(before, treeOf(night.root())), "");
}

// The log's size is checked before anything is read; the limit itself is still accepted.
TEST(OversizedLog, OneByteAboveTheLimitEndsThePreviewNamingTheFileAndTheLimitItselfIsRead) {
    const HostileNight night;
    night.addImage("Obj/Obj_0001.fits", 1);
    const fs::path log = night.log();
    std::string text = readFile(log);
    // Blank lines are no rows, so the log stays valid at any length.
    text.append(logLimit - text.size(), '\n');
    writeFile(log, text);
    ASSERT_EQ(fs::file_size(log), logLimit);
    const RunOptions options = night.options(night.at("Obj"));

    const Plan atLimit = buildPreview(options, {});
    EXPECT_EQ(atLimit.measurements.readings.size(), 11u);
    EXPECT_EQ(atLimit.items.front().status, ItemStatus::Ready) << atLimit.items.front().note;

    // One byte more; the file system keeps the rest of the file sparse where it can.
    fs::resize_file(log, logLimit + 1);
    const Tree before = treeOf(night.root());
    const std::string path = toUtf8(canonicalPath(log));
    std::string message = "(no error)";
    try {
        buildPreview(options, {});
    } catch (const Error& error) {
        message = error.what();
    }
    EXPECT_EQ(message, "CSV " + path + ": Datei zu gross (mehr als " + std::to_string(logLimit) + " Bytes): " + path);
    EXPECT_EQ(treeDifference(before, treeOf(night.root())), "");
}

}  // namespace
}  // namespace sqm::test
