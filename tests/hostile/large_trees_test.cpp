// Folders that are large in width and in depth: 20,000 images in one folder, and an image 30
// folders below its object folder, previewed, applied and undone through the whole core.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "hostile_night.h"
#include "plan/preview.h"
#include "support/fits_builder.h"

namespace sqm::test {
namespace {

namespace fs = std::filesystem;

// Under Wine every file operation passes through the wine server and costs about fifty times
// what it costs natively (4,000 images took 50 s); a thousand images still show that one folder
// rename carries every image along and that progress is reported every 50 images.
std::size_t manyImages() { return runningUnderWine() ? 1000 : 20000; }

std::string numbered(const char* prefix, std::size_t number, const char* suffix) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%05zu%s", prefix, number, suffix);
    return name;
}

TEST(LargeFolder, ThousandsOfImagesAreListedInOrderAndTheirFolderRenamedAndRestored) {
    const HostileNight night;
    const fs::path object = night.at("Gross");
    const std::size_t count = manyImages();
    // Readings 20.6 and 20.8 alternate, so the folder's mean is 20.70.
    const std::string early = imageBytes(1);
    const std::string late = imageBytes(3);
    for (std::size_t i = 0; i < count; ++i) writeFile(object / numbered("Bild_", i, ".fits"), i % 2 ? late : early);
    RunOptions options = night.options(object);
    // Only the folder is renamed: one change, journalled and undone, after the apply driver has
    // stamped every image of the folder once more.
    options.renameFiles = false;
    options.writeHeader = false;
    const Tree before = treeOf(night.root());

    std::vector<std::uint64_t> progress;
    const Plan plan = buildPreview(options, [&](std::uint64_t listed) { progress.push_back(listed); });

    ASSERT_EQ(plan.items.size(), count + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const PlanItem& item = plan.items[i];
        ASSERT_EQ(item.source, object / numbered("Bild_", i, ".fits")) << i;
        ASSERT_EQ(item.status, ItemStatus::AlreadyFine) << item.note;
        ASSERT_EQ(item.note, "Dateiname bleibt erhalten. CSV: log.csv");
    }
    ASSERT_EQ(progress.size(), count / 50);
    for (std::size_t i = 0; i < progress.size(); ++i) ASSERT_EQ(progress[i], 50 * (i + 1));
    const PlanItem& folder = plan.items.back();
    EXPECT_EQ(folder.status, ItemStatus::Ready);
    EXPECT_EQ(folder.target, night.at("Gross_SQM_20.70"));
    EXPECT_EQ(folder.note, "Hauptordner: Gesamt-Mittel aus " + std::to_string(count) +
                               " Aufnahme(n); 0 ohne gueltige Zuordnung.");

    const RoundTrip trip = applyThenUndo(plan, night.root());
    EXPECT_EQ(failures(trip.applied.items), "");
    EXPECT_EQ(trip.applied.succeeded, 1u);
    EXPECT_EQ(trip.applied.items.back().note, "Ordner umbenannt; Mittelwert aus " + std::to_string(count) +
                                                  " Aufnahme(n).");
    EXPECT_EQ(trip.afterApply.size(), before.size());
    EXPECT_TRUE(trip.afterApply.contains(numbered("Gross_SQM_20.70/Bild_", count - 1, ".fits")));
    EXPECT_EQ(failures(trip.undone.items), "");
    EXPECT_EQ(trip.undone.succeeded, 1u);
    EXPECT_EQ(treeDifference(before, treeOf(night.root())), "");
}

// Thirty levels below the object folder. The names are short so that the tree itself stays
// within the 260 characters of a classic Windows path, which Wine enforces for the test program
// (it has no long-path manifest); natively the renamed folders take the path well beyond that.
TEST(DeepFolder, AnImageThirtyLevelsDownAndEveryFolderAboveItAreRenamedAndRestored) {
    const HostileNight night;
    std::string relative = "Tief";
    for (int level = 1; level <= 30; ++level) {
        relative += '/';
        relative += 'E' + std::to_string(100 + level).substr(1);
    }
    const fs::path deepImage = night.addImage(relative + "/Tiefe_0001.fits", 4);
    night.addImage("Tief/Oben_0001.fits", 4);
    RunOptions options = night.options(night.at("Tief"));
    options.renameFolders = foldersRenamable();
    const Tree before = treeOf(night.root());

    const Plan plan = buildPreview(options, {});

    ASSERT_EQ(plan.items.size(), foldersRenamable() ? 2u + 31u : 2u) << failures(plan.items);
    EXPECT_EQ(plan.items[0].source, deepImage);  // "E01" sorts before "Oben_0001.fits"
    for (const PlanItem& item : plan.items) EXPECT_EQ(item.status, ItemStatus::Ready) << item.note;
    if (foldersRenamable()) {
        // Deepest first, the object folder last.
        EXPECT_EQ(plan.items[2].source, deepImage.parent_path());
        EXPECT_EQ(plan.items.back().source, night.at("Tief"));
        EXPECT_EQ(plan.items[0].currentPath.parent_path().filename(), u8path("E30_SQM_20.90"));
    }

    const RoundTrip trip = applyThenUndo(plan, night.root());
    EXPECT_EQ(failures(trip.applied.items), "");
    EXPECT_EQ(trip.applied.succeeded, plan.items.size());
    const fs::path deepNow = trip.applied.items[0].currentPath;
    if (foldersRenamable()) {
        EXPECT_GT(toUtf8(deepNow).size(), 260u);
    }
    const std::u8string deepName = deepNow.lexically_relative(night.root()).generic_u8string();
    EXPECT_TRUE(trip.afterApply.contains(std::string(deepName.begin(), deepName.end()))) << toUtf8(deepNow);
    EXPECT_EQ(failures(trip.undone.items), "");
    EXPECT_EQ(trip.undone.succeeded, foldersRenamable() ? 2u + 2u + 31u : 2u + 2u);
    EXPECT_EQ(treeDifference(before, treeOf(night.root())), "");
}

}  // namespace
}  // namespace sqm::test
