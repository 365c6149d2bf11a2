// Entries a folder walk must survive: a subfolder that cannot be listed, links that loop or
// lead out of the object folder, a folder named like an image, and images of 0 and 100 bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/utf8.h"
#include "hostile_night.h"
#include "plan/preview.h"
#include "support/fits_builder.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace sqm::test {
namespace {

namespace fs = std::filesystem;

const PlanItem* itemWithSource(const std::vector<PlanItem>& items, const fs::path& source) {
    for (const PlanItem& item : items) {
        if (item.source == source) return &item;
    }
    return nullptr;
}

#ifndef _WIN32
// Runs the action without the rights that let the superuser list any folder: as root the
// effective user becomes "nobody" for the duration (the saved user id lets it come back).
// Returns false when the rights cannot be dropped.
template <typename Action>
bool withoutSuperuserRights(Action&& action) {
    if (geteuid() != 0) {
        action();
        return true;
    }
    constexpr uid_t nobody = 65534;
    if (seteuid(nobody) != 0) return false;
    try {
        action();
    } catch (...) {
        if (seteuid(0) != 0) std::abort();
        throw;
    }
    if (seteuid(0) != 0) std::abort();
    return true;
}
#endif

// The file-system error of the listing is not caught as a failure of one item: a half-listed
// folder would give wrong means, so the whole preview ends with the error's own text.
TEST(UnreadableSubfolder, EndsThePreviewWithTheListingErrorAndChangesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "Wine does not enforce a folder's access control list, and the Unix permissions it relies "
                    "on do not stop the superuser the tests run as";
#else
    const HostileNight night;
    night.addImage("Obj/Obj_0001.fits", 1);
    night.addImage("Obj/Gesperrt/G_0001.fits", 2);
    const fs::path locked = night.at("Obj/Gesperrt");
    const Tree before = treeOf(night.root());
    fs::permissions(locked, fs::perms::none);

    std::string message = "(no error)";
    std::size_t itemsWithoutSubfolders = 0;
    const bool ran = withoutSuperuserRights([&] {
        message = messageOf([&] { buildPreview(night.options(night.at("Obj")), {}); });
        RunOptions flat = night.options(night.at("Obj"));
        flat.includeSubfolders = false;
        itemsWithoutSubfolders = buildPreview(flat, {}).items.size();
    });
    fs::permissions(locked, fs::perms::owner_all);
    if (!ran) GTEST_SKIP() << "running as root, and the rights to list any folder cannot be dropped";

    EXPECT_NE(message.find(toUtf8(locked)), std::string::npos) << message;
    // The system's own words and the platform's error number, never the library's English.
    EXPECT_TRUE(message.starts_with("Ordner kann nicht gelesen werden (errno 13): ")) << message;
    // Without subfolders the locked folder is never opened: the image in Obj and Obj itself.
    EXPECT_EQ(itemsWithoutSubfolders, 2u);
    EXPECT_EQ(treeDifference(before, treeOf(night.root())), "");
#endif
}

// Links are neither listed nor entered: a link that points at itself, two links that point at
// each other, a link to the folder above (a cycle if it were followed), a link to an image, a
// dangling link with an image's name and a link to a folder of images outside the object folder.
// Apply renames the real images and folders around them and leaves every link as it was.
TEST(LinksInTheObjectFolder, AreNeitherListedNorFollowedAndSurviveApplyAndUndo) {
    if (runningUnderWine()) GTEST_SKIP() << wineHasNoLinks;
    const HostileNight night;
    const fs::path red1 = night.addImage("Obj/Red/Red_0001.fits", 1);
    const fs::path red2 = night.addImage("Obj/Red/Red_0002.fits", 3);
    night.addImage("Anderswo/Fremd_0001.fits", 2);
    fs::create_symlink("Selbst.fits", night.at("Obj/Red/Selbst.fits"));
    fs::create_symlink("Ring_b", night.at("Obj/Red/Ring_a"));
    fs::create_symlink("Ring_a", night.at("Obj/Red/Ring_b"));
    fs::create_directory_symlink("..", night.at("Obj/Red/Hinauf"));
    fs::create_symlink("Red_0001.fits", night.at("Obj/Red/Kopie.fits"));
    fs::create_symlink("Weg.fits", night.at("Obj/Red/Verloren.fits"));
    fs::create_directory_symlink("../Anderswo", night.at("Obj/Verknuepft"));
    const Tree before = treeOf(night.root());

    const Plan plan = buildPreview(night.options(night.at("Obj")), {});

    ASSERT_EQ(plan.items.size(), 2u + 2u) << failures(plan.items);
    EXPECT_EQ(plan.items[0].source, red1);
    EXPECT_EQ(plan.items[1].source, red2);
    EXPECT_EQ(plan.items[2].source, night.at("Obj/Red"));
    EXPECT_EQ(plan.items[3].source, night.at("Obj"));
    EXPECT_EQ(plan.items[3].note, "Hauptordner: Gesamt-Mittel aus 2 Aufnahme(n); 0 ohne gueltige Zuordnung.");

    const RoundTrip trip = applyThenUndo(plan, night.root());
    EXPECT_EQ(failures(trip.applied.items), "");
    EXPECT_EQ(trip.applied.succeeded, 4u);
    for (const char* link : {"Selbst.fits", "Ring_a", "Ring_b", "Hinauf", "Kopie.fits", "Verloren.fits"}) {
        const auto moved = trip.afterApply.find(std::string("Obj_SQM_20.70/Red_SQM_20.70/") + link);
        ASSERT_NE(moved, trip.afterApply.end()) << link;
        EXPECT_EQ(moved->second, before.at(std::string("Obj/Red/") + link)) << link;
    }
    EXPECT_EQ(trip.afterApply.at("Obj_SQM_20.70/Verknuepft"), before.at("Obj/Verknuepft"));
    EXPECT_EQ(trip.afterApply.at("Anderswo/Fremd_0001.fits"), before.at("Anderswo/Fremd_0001.fits"));
    EXPECT_EQ(failures(trip.undone.items), "");
    EXPECT_EQ(treeDifference(before, treeOf(night.root())), "");
}

// A folder named like an image is a folder: it is not listed as an image (and, holding no image,
// gets no folder item). Images of 0 and 100 bytes fail with the header reader's messages, count
// as images without a valid reading in the folder means, and are left as they are.
TEST(FitsNamesThatAreNoImages, AreLeftAloneWhileTheRealImageIsAppliedAndUndone) {
    const HostileNight night;
    const fs::path real = night.addImage("Obj/Red/Red_0001.fits", 1);
    writeFile(night.at("Obj/Red/Leer.fits"), "");
    writeFile(night.at("Obj/Red/Kurz.fits"), imageBytes(2).substr(0, 100));
    writeFile(night.at("Obj/Red/Ordner.fits/Notiz.txt"), "kein Bild");
    RunOptions options = night.options(night.at("Obj"));
    options.renameFolders = foldersRenamable();
    const Tree before = treeOf(night.root());

    const Plan plan = buildPreview(options, {});

    ASSERT_EQ(plan.items.size(), foldersRenamable() ? 3u + 2u : 3u) << failures(plan.items);
    EXPECT_EQ(itemWithSource(plan.items, night.at("Obj/Red/Ordner.fits")), nullptr);
    const PlanItem& empty = plan.items[1];
    EXPECT_EQ(empty.source, night.at("Obj/Red/Leer.fits"));
    EXPECT_EQ(empty.status, ItemStatus::Failed);
    EXPECT_EQ(empty.note, "Keine Aufnahmezeit im FITS-Header gefunden.");
    const PlanItem& cut = plan.items[0];
    EXPECT_EQ(cut.source, night.at("Obj/Red/Kurz.fits"));
    EXPECT_EQ(cut.status, ItemStatus::Failed);
    EXPECT_EQ(cut.note, "FITS-Header ist abgeschnitten (2880-Byte-Block fehlt).");
    EXPECT_EQ(plan.items[2].source, real);
    EXPECT_EQ(plan.items[2].status, ItemStatus::Ready) << plan.items[2].note;
    if (foldersRenamable()) {
        EXPECT_EQ(plan.items[3].note, "Ordner-Mittel aus 1 Aufnahme(n); 2 ohne gueltige Zuordnung.");
        EXPECT_EQ(plan.items[4].note, "Hauptordner: Gesamt-Mittel aus 1 Aufnahme(n); 2 ohne gueltige Zuordnung.");
    }

    const RoundTrip trip = applyThenUndo(plan, night.root());
    EXPECT_EQ(trip.applied.failed, 0u);
    EXPECT_EQ(trip.applied.succeeded, foldersRenamable() ? 3u : 1u);
    const std::string red = foldersRenamable() ? "Obj_SQM_20.60/Red_SQM_20.60/" : "Obj/Red/";
    for (const char* name : {"Leer.fits", "Kurz.fits", "Ordner.fits", "Ordner.fits/Notiz.txt"}) {
        const auto moved = trip.afterApply.find(red + name);
        ASSERT_NE(moved, trip.afterApply.end()) << name;
        EXPECT_EQ(moved->second, before.at(std::string("Obj/Red/") + name)) << name;
    }
    EXPECT_EQ(failures(trip.undone.items), "");
    EXPECT_EQ(treeDifference(before, treeOf(night.root())), "");
}

}  // namespace
}  // namespace sqm::test
