// Apply on generated nights: what it changes, what it journals and in which order, where the
// protocol goes, and how a change by another process after the preview fails only its item.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/utf8.h"
#include "change/apply.h"
#include "change/header_backup.h"
#include "change/protocol_reader.h"
#include "durable_step_hook.h"
#include "files/stamp.h"
#include "fits/primary_header.h"
#include "support/night_fixture.h"
#include "plan/naming.h"
#include "plan/paths.h"
#include "platform/platform.h"
#include "support/foreign_hold.h"
#include "support/messages.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::itemFor;
using test::Night;
using test::positionOf;
using test::readFile;
using test::writeFile;

using test::messageOf;

TEST(Apply, RenamesImagesAndFoldersWritesHeadersAndMovesTheListsAlong) {
    Night night;
    const Plan plan = night.preview();
    std::vector<std::uint64_t> progress;
    // The callback gets the running number of finished items, not of steps, so an image that has
    // its header written and its name changed moves it on by one.
    const ApplyResult result = applyPlan(plan, [&](std::uint64_t count) { progress.push_back(count); });

    EXPECT_EQ(result.stopMessage, "");
    EXPECT_EQ(result.failed, 0u);
    EXPECT_EQ(result.succeeded, 6u);  // three images (header and name count once) and three folders
    ASSERT_EQ(result.items.size(), 6u);
    for (const PlanItem& item : result.items) {
        EXPECT_EQ(item.status, ItemStatus::Updated) << item.source;
        // An image's currentPath has to follow the renames of the folders around it; the path from
        // its own rename alone no longer exists once they are done.
        EXPECT_TRUE(fs::exists(item.currentPath)) << item.currentPath;
        if (item.isFolder) continue;
        EXPECT_TRUE(item.headerWritten && item.renameDone);
        EXPECT_EQ(item.note, "Dateiname und FITS-Header aktualisiert; Bilddaten unveraendert.");
        EXPECT_TRUE(headerHasSqm(readPrimaryHeader(item.currentPath), item.sqm));
        EXPECT_EQ(item.stamp, fileStamp(item.currentPath));
    }
    EXPECT_EQ(progress, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));

    const PlanItem& object = itemFor(result.items, night.object());
    const PlanItem& red = itemFor(result.items, night.path("Red"));
    EXPECT_FALSE(fs::exists(night.object()));
    // The object folder's mean covers the images in its subfolders: two in Red and one in Blue
    // make 3.
    EXPECT_EQ(object.note, "Ordner umbenannt; Mittelwert aus 3 Aufnahme(n).");
    // Only the last part of Red's target is used, because the folder above it has a new name too.
    EXPECT_TRUE(fs::exists(object.target / red.target.filename() / "Red_0001_SQM_20.60.fits"));

    // The log inside the renamed filter folder is listed where it now is.
    const fs::path logNow = object.target / red.target.filename() / "log.csv";
    EXPECT_EQ(result.objectFolders, std::vector<fs::path>{object.target});
    EXPECT_EQ(result.objectFolder, object.target);
    EXPECT_EQ(result.csvFiles, std::vector<fs::path>{logNow});
    EXPECT_EQ(result.csvPath, logNow);
    for (const PlanItem& item : result.items) {
        // The image rows carry a log path of their own, which has to move along as the lists do.
        if (!item.isFolder) {
            EXPECT_EQ(item.csvFile, logNow) << item.source;
        }
    }
}

// With folder renames off the plan still lists the folders, but they do not count as successes, so
// 3 stands for the images alone.
TEST(Apply, WithoutFolderRenamesRenamesImagesAndWritesHeadersInTheirFolders) {
    Night night;
    RunOptions options = night.options();
    options.renameFolders = false;
    const Plan plan = night.preview(options);
    const ApplyResult result = applyPlan(plan);

    EXPECT_EQ(result.stopMessage, "");
    EXPECT_EQ(result.failed, 0u);
    EXPECT_EQ(result.succeeded, 3u);
    for (const PlanItem& item : result.items) {
        if (item.isFolder) {
            EXPECT_NE(item.status, ItemStatus::Updated) << item.source;
            EXPECT_TRUE(fs::is_directory(item.source)) << item.source;
            continue;
        }
        EXPECT_EQ(item.status, ItemStatus::Updated) << item.source;
        EXPECT_EQ(item.currentPath, item.target);
        EXPECT_EQ(item.currentPath.parent_path(), item.source.parent_path());
        EXPECT_FALSE(fs::exists(item.source)) << item.source;
        EXPECT_TRUE(headerHasSqm(readPrimaryHeader(item.currentPath), item.sqm));
        EXPECT_EQ(item.stamp, fileStamp(item.currentPath));
        EXPECT_EQ(item.csvFile, night.log());
    }
    EXPECT_EQ(result.objectFolders, std::vector<fs::path>{night.object()});
    EXPECT_EQ(result.csvFiles, std::vector<fs::path>{night.log()});
}

// An image has two ids: its index i for the rename and n + i for the header, where n is the number
// of plan items. With six items, the image at index 0 journals its rename under 0 and its header
// under 6, so the two ranges cannot overlap.
TEST(Apply, JournalsHeaderThenRenameOfAnImageUnderItsTwoIds) {
    Night night;
    const Plan plan = night.preview();
    const ApplyResult result = applyPlan(plan);
    const std::uint64_t n = plan.items.size();
    const std::uint64_t i = positionOf(plan.items, night.path("Red/Red_0001.fits"));
    const PlanItem& before = plan.items[i];
    const PlanItem& after = result.items[i];

    std::vector<ProtocolEntry> rows;
    std::size_t firstRow = 0;
    const std::vector<ProtocolEntry> all = decodeProtocol(result.protocolPath);
    for (std::size_t r = 0; r < all.size(); ++r) {
        if (all[r].id != i && all[r].id != n + i) continue;
        if (rows.empty()) firstRow = r;
        rows.push_back(all[r]);
    }
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.back().line, all[firstRow].line + 3) << "the four lines of one image follow each other";
    // The header step is finished before the rename is even planned, so the rows show which of the
    // two was reached if a run breaks off between them. RENAMED marks the finished step for the
    // header as well.
    const std::vector<std::pair<std::uint64_t, std::string>> expected = {
        {n + i, "PLANNED"}, {n + i, "RENAMED"}, {i, "PLANNED"}, {i, "RENAMED"}};
    for (std::size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(rows[r].id, expected[r].first);
        EXPECT_EQ(rows[r].status, expected[r].second);
        EXPECT_EQ(rows[r].item.isHeaderRow, r < 2);
        EXPECT_EQ(rows[r].item.stamp, after.stamp) << "every line carries the stamp after the rewrite";
    }
    const PlanItem& header = rows[0].item;
    EXPECT_EQ(header.source, before.source);
    // The header is rewritten in place, so source and target are the same path; before keeps the
    // stamp from the preview, while stamp holds the new one.
    EXPECT_EQ(header.target, before.source);
    EXPECT_EQ(header.before, before.stamp);
    // The offset and hash in the journal row are enough to find the original header bytes in the
    // backup that belongs to this protocol.
    EXPECT_EQ(readHeaderBackup(result.protocolPath, header.backupOffset, header.payloadHash), before.header.unpack());
    EXPECT_EQ(rows[2].item.source, before.source);
    EXPECT_EQ(rows[2].item.target, before.target);
}

TEST(Apply, RefusesAPlanWithoutReadyItemsAndCreatesNoProtocol) {
    Night night;
    Plan plan = night.preview();
    const ItemStatus others[] = {ItemStatus::AlreadyFine, ItemStatus::Skipped, ItemStatus::Failed};
    // Spreads the other statuses over the items in turn, so that the refusal does not depend on a
    // single one: six items get each status twice.
    for (std::size_t k = 0; k < plan.items.size(); ++k) plan.items[k].status = others[k % 3];

    EXPECT_EQ(messageOf([&] { applyPlan(plan); }), "Keine Aenderungen vorhanden.");
    EXPECT_TRUE(test::protocolsBelow(night.root()).empty());
}

TEST(Apply, WritesTheProtocolOutsideTheObjectFolderOnlyWhenItIsRenamed) {
    for (const bool renameFolders : {true, false}) {
        Night night;
        RunOptions options = night.options();
        options.renameFolders = renameFolders;
        const ApplyResult result = applyPlan(night.preview(options));
        // A protocol inside the object folder would change its path when that folder is renamed
        // during the run, so in that case it goes to the root.
        EXPECT_EQ(result.protocolPath.parent_path(), renameFolders ? night.root() : night.object());
        EXPECT_TRUE(fs::is_regular_file(result.protocolPath));
        EXPECT_TRUE(fs::is_regular_file(headersPath(result.protocolPath)));
    }
}

// A change made by another process between preview and apply.
struct ConcurrentChange {
    std::string name;
    std::function<void(const Night&, const Plan&)> change;
    std::string failingItem;  // relative to the object folder; empty: nothing fails
    std::string note;
    // Only the rows named here are checked. Blue, for instance, is left out of the case that
    // creates a file under a target name inside it.
    std::vector<std::string> stillUpdated;  // "" is the object folder
};

class ApplyAfterAChange : public testing::TestWithParam<ConcurrentChange> {};

TEST_P(ApplyAfterAChange, FailsOnlyWhatChangedWithItsMessage) {
    const ConcurrentChange& c = GetParam();
    Night night;
    const Plan plan = night.preview();
    // The plan is already made; the change reaches only the disk, so apply has to notice it by
    // itself.
    c.change(night, plan);
    const ApplyResult result = applyPlan(plan);

    // A failing item must not end the run: the stop message stays empty and the rows below still
    // go through.
    EXPECT_EQ(result.stopMessage, "");
    if (c.failingItem.empty()) {
        EXPECT_EQ(result.failed, 0u);
    } else {
        const PlanItem& failing = itemFor(result.items, night.path(c.failingItem));
        EXPECT_EQ(failing.status, ItemStatus::Failed);
        EXPECT_EQ(failing.note, c.note);
    }
    for (const std::string& relative : c.stillUpdated) {
        const fs::path source = relative.empty() ? night.object() : night.path(relative);
        EXPECT_EQ(itemFor(result.items, source).status, ItemStatus::Updated) << source;
    }
}

// The cases differ in how far a change reaches. When a FITS file is added to or removed from Red,
// the folder fails because its mean no longer fits its content, yet the images still there are
// updated. A text file does not count as content, so in the last case nothing fails.
INSTANTIATE_TEST_SUITE_P(
    Apply, ApplyAfterAChange,
    testing::Values(
        ConcurrentChange{"ImageEdited",
                         [](const Night& night, const Plan&) {
                             const fs::path image = night.path("Red/Red_0001.fits");
                             writeFile(image, readFile(image) + "x");
                         },
                         "Red/Red_0001.fits",
                         "Datei oder Ordner wurde seit der Vorschau veraendert; bitte neu pruefen.",
                         {"Red/Red_0002.fits", "Blue/Blue_0001.fits", "Blue"}},
        ConcurrentChange{"FileCreatedUnderTargetName",
                         [](const Night& night, const Plan& plan) {
                             writeFile(itemFor(plan.items, night.path("Blue/Blue_0001.fits")).target, "mine");
                         },
                         "Blue/Blue_0001.fits", "Zielname existiert inzwischen; kein Ueberschreiben.",
                         {"Red/Red_0001.fits", "Red/Red_0002.fits", "Red"}},
        ConcurrentChange{"FitsFileAddedToFilterFolder",
                         [](const Night& night, const Plan&) { night.addImage("Red/Red_0003.fits", 4); }, "Red",
                         "FITS-Inhalt des Ordners wurde seit der Vorschau veraendert; Mittelwert bitte neu berechnen.",
                         {"Red/Red_0001.fits", "Red/Red_0002.fits", "Blue/Blue_0001.fits", "Blue"}},
        ConcurrentChange{"FitsFileRemovedFromFilterFolder",
                         [](const Night& night, const Plan&) { fs::remove(night.path("Red/Red_0002.fits")); }, "Red",
                         "FITS-Dateien fehlen seit der Vorschau; Mittelwert bitte neu berechnen.",
                         {"Red/Red_0001.fits", "Blue/Blue_0001.fits", "Blue"}},
        ConcurrentChange{"OtherFileAddedIsIgnored",
                         [](const Night& night, const Plan&) { writeFile(night.path("Red/notes.txt"), "clouds"); },
                         "",
                         "",
                         {"Red/Red_0001.fits", "Red/Red_0002.fits", "Blue/Blue_0001.fits", "Red", "Blue", ""}}),
    [](const testing::TestParamInfo<ConcurrentChange>& testInfo) { return testInfo.param.name; });

// An image another program holds without sharing: its row names that program as the cause,
// and the folders that stay because of it say that a file inside is the reason.
TEST(Apply, AnImageHeldByAnotherProgramAndTheFoldersAboveItSayWhy) {
    if (!test::ExclusiveHold::available()) GTEST_SKIP() << "no lock refuses readers on this platform";
    Night night;
    const Plan plan = night.preview();
    const fs::path held = night.path("Red/Red_0001.fits");
    // Declared outside the block so that the hold lasts for the whole apply and is released before
    // the results are checked.
    ApplyResult result;
    {
        test::ExclusiveHold hold(held);
        result = applyPlan(plan);
    }
    const PlanItem& image = itemFor(result.items, held);
    EXPECT_EQ(image.status, ItemStatus::Failed);
    EXPECT_EQ(image.note, "Datei ist in einem anderen Programm geoeffnet und kann nicht gelesen werden (" +
                              os::errorLabel(32) + "): " + toUtf8(held));
    // Both levels fail, although the held file lies directly in Red, and their rows repeat the
    // image's own message in full.
    for (const fs::path& folder : {night.path("Red"), night.object()}) {
        const PlanItem& row = itemFor(result.items, folder);
        EXPECT_EQ(row.status, ItemStatus::Failed) << folder;
        EXPECT_EQ(row.note, "Ordner nicht umbenannt, weil eine Datei darin nicht lesbar ist: " + image.note) << folder;
    }
    EXPECT_EQ(itemFor(result.items, night.path("Blue")).status, ItemStatus::Updated);
    // The three are the image, Red and the object folder; Red_0002 does not fail with them.
    EXPECT_EQ(result.failed, 3u);
}

// A write-protected image: neither its header nor its name changes, and its row says both and
// why; the other images go on.
TEST(Apply, AWriteProtectedImageIsNeitherChangedNorRenamedAndItsRowSaysWhy) {
    Night night;
    const Plan plan = night.preview();
    const fs::path image = night.path("Blue/Blue_0001.fits");
    const std::string before = readFile(image);
    fs::permissions(image, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const ApplyResult result = applyPlan(plan);
    // Where the image is now: its folders were renamed around it.
    fs::path now = image;
    // Replays the folder renames on the image's path. The inner folder has to come first: with the
    // object folder's part already replaced, the path would no longer begin with Blue's old path.
    for (const PlanItem& item : result.items) {
        if (item.isFolder && item.status == ItemStatus::Updated) now = remapPath(now, item.source, item.target);
    }
    ASSERT_EQ(now.filename(), image.filename()) << "not renamed";
    ASSERT_TRUE(fs::exists(now)) << now;
    // Gives the write bit back so that the file can be deleted later, which Windows refuses for a
    // read-only file.
    fs::permissions(now, fs::perms::owner_write, fs::perm_options::add);

    const PlanItem& row = itemFor(result.items, image);
    EXPECT_EQ(row.status, ItemStatus::Failed);
    EXPECT_EQ(row.note, "Datei ist schreibgeschuetzt; FITS-Header bleibt unveraendert. Die Datei wurde auch nicht "
                        "umbenannt, damit Name und FITS-Header zusammenpassen.");
    EXPECT_EQ(readFile(now), before);
    EXPECT_EQ(itemFor(result.items, night.path("Red/Red_0001.fits")).status, ItemStatus::Updated);
}

// The filter folder's stamp as the preview took it, changed in one way: a creation time that
// moved (as where it follows the folder's last change) or another folder under the same name.
struct FolderStampDrift {
    std::string name;
    // Alters the plan's copy of the stamp and not the folder, which then no longer matches what
    // the preview is said to have seen. This way even another volume can be tried without a second
    // disk.
    std::function<void(Stamp&)> drift;
    bool imageAdded;  // a FITS file added to the folder after the preview as well
    std::string note;  // empty: the folder is renamed
};

// A folder is recognised by its volume and file index, and a moved creation time is not held
// against it. An added image still fails the rename through the check of the FITS content, so a
// moved creation time does not hide a real change.
TEST(Apply, AMovedCreationTimeAloneDoesNotStopAFolderRenameButAnotherFolderOrContentDoes) {
    // Creation times count in steps of 100 nanoseconds: 10,000,000 make one second, and 3600 times
    // that moves the time back by an hour.
    const std::int64_t oneSecond = 10'000'000;
    const FolderStampDrift cases[] = {
        {"creation time moved", [&](Stamp& s) { s.created += oneSecond; }, false, ""},
        {"creation time moved back", [&](Stamp& s) { s.created -= 3600 * oneSecond; }, false, ""},
        {"creation time moved and an image added", [&](Stamp& s) { s.created += oneSecond; }, true,
         "FITS-Inhalt des Ordners wurde seit der Vorschau veraendert; Mittelwert bitte neu berechnen."},
        {"another file index", [](Stamp& s) { s.fileIndex += 1; }, false,
         "Datei oder Ordner wurde seit der Vorschau veraendert; bitte neu pruefen."},
        {"another volume", [](Stamp& s) { s.volume += 1; }, false,
         "Datei oder Ordner wurde seit der Vorschau veraendert; bitte neu pruefen."},
    };
    for (const FolderStampDrift& c : cases) {
        SCOPED_TRACE(c.name);
        Night night;
        Plan plan = night.preview();
        PlanItem& red = plan.items[positionOf(plan.items, night.path("Red"))];
        c.drift(red.stamp);
        if (c.imageAdded) night.addImage("Red/Red_0003.fits", 4);
        const ApplyResult result = applyPlan(plan);

        const PlanItem& after = itemFor(result.items, night.path("Red"));
        EXPECT_EQ(result.stopMessage, "");
        // The images in Red are updated in all five cases, whether or not the folder itself is
        // renamed.
        EXPECT_EQ(itemFor(result.items, night.path("Red/Red_0001.fits")).status, ItemStatus::Updated);
        if (c.note.empty()) {
            EXPECT_EQ(after.status, ItemStatus::Updated);
            EXPECT_EQ(after.note, "Ordner umbenannt; Mittelwert aus 2 Aufnahme(n).");
            EXPECT_TRUE(sameFolderObject(after.stamp, red.stamp));
            EXPECT_EQ(after.currentPath.filename(), red.target.filename());
            EXPECT_TRUE(fs::is_directory(after.currentPath));
        } else {
            EXPECT_EQ(after.status, ItemStatus::Failed);
            EXPECT_EQ(after.note, c.note);
            EXPECT_EQ(after.currentPath.filename(), "Red");
            EXPECT_TRUE(fs::is_directory(after.currentPath));
        }
    }
}

TEST(Apply, LeavesTheFileCreatedUnderATargetNameUntouched) {
    Night night;
    const Plan plan = night.preview();
    const fs::path taken = itemFor(plan.items, night.path("Blue/Blue_0001.fits")).target;
    writeFile(taken, "mine");
    applyPlan(plan);
    // Blue itself is not renamed: the extra FITS name makes its content differ from the preview.
    EXPECT_EQ(readFile(taken), "mine");
}

// Resets the durable-step hook however the test ends.
struct HookGuard {
    // The hook set in the test below captures local variables by reference. Left in place after a
    // failed ASSERT returns early, it would run in a later test on variables that no longer exist.
    ~HookGuard() { test::afterDurableStep() = nullptr; }
};

TEST(Apply, AHeaderThatCannotBeCommittedLeavesTheImageUnrenamedAndItsRenameUnjournalled) {
    Night night;
    const Plan plan = night.preview();
    const std::size_t i = positionOf(plan.items, night.path("Blue/Blue_0001.fits"));
    // The hook reacts to the first header backup that appears, which belongs to item 0. If this
    // image came later in the plan, it would be touched before its own check and fail at another
    // point.
    ASSERT_EQ(i, 0u) << "the first header rewrite of the run";
    const fs::path image = plan.items[i].source;

    // Another process touches the image once its original header is backed up, i.e. after the
    // check before the rewrite and before the rewrite itself.
    HookGuard guard;
    bool touched = false;
    test::afterDurableStep() = [&] {
        // The hook can run after many steps, so without this flag the image would be touched again
        // while the backup file is there.
        if (touched) return;
        // The plan renames the object folder, so the protocol and its backup lie in the root.
        for (const auto& entry : fs::directory_iterator(night.root())) {
            if (entry.path().extension() != ".headers") continue;
            touched = true;
            setModificationTime(image, fileStamp(image).modified + 5'000'000'000);
        }
    };
    const ApplyResult result = applyPlan(plan);
    test::afterDurableStep() = nullptr;

    ASSERT_TRUE(touched);
    const PlanItem& item = result.items[i];
    EXPECT_EQ(item.status, ItemStatus::Failed);
    EXPECT_FALSE(item.headerWritten);
    // A failed header also holds back the rename, so that name and header do not disagree.
    EXPECT_FALSE(item.renameDone);
    // The image is found at its old full path, so neither Blue nor the object folder was renamed
    // around it.
    EXPECT_TRUE(fs::exists(image));
    EXPECT_EQ(result.stopMessage, "");

    std::vector<std::string> statuses;
    for (const ProtocolEntry& row : decodeProtocol(result.protocolPath)) {
        // With six items and i = 0 the header lines carry id 6, and FAILED closes the step that
        // PLANNED opened.
        if (row.id == plan.items.size() + i) statuses.push_back(row.status);
        EXPECT_NE(row.id, i) << "no rename line for the image";
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"PLANNED", "FAILED"}));
    EXPECT_EQ(itemFor(result.items, night.path("Red/Red_0001.fits")).status, ItemStatus::Updated);
}

}  // namespace
}  // namespace sqm
