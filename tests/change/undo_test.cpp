// Undo of applied nights: a full round trip back to the original bytes, names and times, the
// cases undo leaves out or refuses, and the protocol checks that keep a damaged or edited
// protocol from renaming anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "change/apply.h"
#include "change/header_backup.h"
#include "change/protocol_reader.h"
#include "change/protocol_writer.h"
#include "change/undo_execute.h"
#include "change/undo_plan.h"
#include "files/stamp.h"
#include "support/night_fixture.h"
#include "plan/naming.h"
#include "support/messages.h"
#include "support/fits_builder.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::itemFor;
using test::Night;
using test::positionOf;
using test::readFile;
using test::snapshot;
using test::writeFile;

using test::messageOf;

// The undo entry of one protocol id, or null when undo leaves the id out.
const PlanItem* entryWithId(const std::vector<PlanItem>& entries, std::uint64_t id) {
    // The pointer returned leads into the caller's vector, so that vector must outlive it and stay
    // unchanged. The tests therefore keep planUndo's result in a named local before they look
    // anything up in it.
    for (const PlanItem& entry : entries) {
        if (entry.actionId == id) return &entry;
    }
    return nullptr;
}

// A night, previewed (with the night's options, changed by adjust) and applied. Under Wine the
// folders keep their names (see wineFolderStampGap), so only the images' changes are undone.
struct AppliedNight {
    // By the time this body runs the member initializers have already built the night and taken
    // the original snapshot, so original shows the state before preview and apply. adjust is
    // called last and can override every option set here; an empty function is skipped.
    explicit AppliedNight(const std::function<void(RunOptions&)>& adjust = {}) {
        RunOptions options = night.options();
        options.renameFolders = foldersRenamed;
        if (adjust) adjust(options);
        plan = night.preview(options);
        applied = applyPlan(plan);
    }

    // The order of these members matters, because C++ initializes them as declared: folderChanges
    // and the constructor body read foldersRenamed.
    const bool foldersRenamed = !test::runningUnderWine();
    // The object folder and its filter folders Red and Blue.
    const std::uint64_t folderChanges = foldersRenamed ? 3 : 0;
    // Must stay above original, whose initializer takes a snapshot of this night's object folder.
    Night night;
    test::Snapshot original = snapshot(night.object());
    Plan plan;
    ApplyResult applied;

    // The protocol id of a rename is the item's position in the plan, and that of its header
    // rewrite is the same position plus the number of items. In a plan of 10 items, the image at
    // position 4 has rename id 4 and header id 14, so the two ranges cannot overlap.
    std::uint64_t renameId(const std::string& relative) const { return positionOf(plan.items, night.path(relative)); }
    std::uint64_t headerId(const std::string& relative) const { return plan.items.size() + renameId(relative); }
    // The files of the object folder, without the protocol and its header backup, which lie
    // inside it when the object folder keeps its name.
    test::Snapshot images() const {
        // Reads the object folder under its old name, so where folders are renamed this only works
        // once undo has put that name back. Erasing a key that is not in the snapshot does
        // nothing, which covers the case where the protocol lies outside the folder.
        test::Snapshot files = snapshot(night.object());
        for (const fs::path& written : {applied.protocolPath, headersPath(applied.protocolPath)}) {
            files.erase(fs::relative(written, night.object()).generic_string());
        }
        return files;
    }
    // Looks the image up by its path before apply and gives the path it has now, with renamed
    // folders included. Tests that tamper with a file between apply and undo need this path.
    fs::path nowAt(const std::string& relative) const {
        return itemFor(applied.items, night.path(relative)).currentPath;
    }
};

// Undo must give back the whole snapshot, and it works on the same protocol that apply wrote: its
// own rows are added there, which the second half of the test reads back.
TEST(Undo, RestoresEveryFileByteForByteWithItsNameAndTimeAndJournalsEachReversal) {
    AppliedNight run;
    ASSERT_EQ(run.applied.failed, 0u);
    // The old object folder is gone exactly when folders are renamed. Without this check the final
    // comparison could pass on a night that apply had left alone.
    ASSERT_NE(fs::exists(run.night.object()), run.foldersRenamed);

    const ApplyResult undone = executeUndo(run.applied.protocolPath);

    EXPECT_EQ(undone.stopMessage, "");
    EXPECT_EQ(undone.failed, 0u);
    EXPECT_EQ(undone.succeeded, 6u + run.folderChanges);  // three headers, three images, the folders
    EXPECT_EQ(undone.protocolPath, run.applied.protocolPath);
    EXPECT_TRUE(undone.objectFolders.empty() && undone.csvFiles.empty());
    for (const PlanItem& entry : undone.items) EXPECT_EQ(entry.status, ItemStatus::Restored) << entry.source;
    // The front() call below needs at least one item, so an empty result has to end the test here.
    ASSERT_FALSE(undone.items.empty());
    fs::path newest;  // the source of the plan's last change
    for (const PlanItem& item : run.plan.items) {
        // Each Ready item overwrites the one before, so the last one in plan order remains. With
        // folder renames that is the object folder itself, otherwise it is something inside it.
        if (item.status == ItemStatus::Ready) newest = item.source;
    }
    EXPECT_EQ(newest == run.night.object(), run.foldersRenamed);
    // Reversing from the newest action back means that each step finds the tree as its own action
    // left it. A file inside a renamed folder is reached only after the folder has its old name
    // again.
    EXPECT_EQ(undone.items.front().source, newest) << "the newest action is reversed first";
    EXPECT_EQ(run.images(), run.original);

    // Every reversed id ends with "UNDO_PLANNED" followed by "UNDONE".
    std::map<std::uint64_t, std::vector<std::string>> statuses;
    // Rows are grouped by id in the order they stand in the protocol, so the end of each list is
    // the latest state of that change.
    for (const ProtocolEntry& row : decodeProtocol(run.applied.protocolPath)) statuses[row.id].push_back(row.status);
    EXPECT_EQ(statuses.size(), 6u + run.folderChanges);
    for (const auto& [id, list] : statuses) {
        // Two rows from undo must follow at least two earlier ones. The check also keeps the index
        // list.size() - 2 below from wrapping around on a short list.
        ASSERT_GE(list.size(), 4u) << id;
        EXPECT_EQ(list[list.size() - 2], "UNDO_PLANNED") << id;
        EXPECT_EQ(list.back(), "UNDONE") << id;
    }
}

// What has been undone is recorded in the protocol, so a second run finds no entry left to
// reverse.
TEST(Undo, RunTwiceChangesNothingTheSecondTime) {
    AppliedNight run;
    executeUndo(run.applied.protocolPath);
    // Read after the first undo, so that the comparison below shows the second run adding not even
    // a row to the protocol.
    const std::string protocol = readFile(run.applied.protocolPath);

    const ApplyResult again = executeUndo(run.applied.protocolPath);

    EXPECT_EQ(again.succeeded, 0u);
    EXPECT_EQ(again.failed, 0u);
    EXPECT_TRUE(again.items.empty());
    EXPECT_EQ(readFile(run.applied.protocolPath), protocol);
    EXPECT_EQ(run.images(), run.original);
}

TEST(Undo, LeavesOutAnImageRenamedBackByHand) {
    AppliedNight run;
    const fs::path now = run.nowAt("Red/Red_0001.fits");
    // Only the file name goes back; the folder around it may still carry its new name. The header
    // also keeps the value written by apply, so a header reversal remains to be done for this
    // image.
    fs::rename(now, now.parent_path() / "Red_0001.fits");

    const std::vector<PlanItem> entries = planUndo(run.applied.protocolPath);
    // A change that is already reversed is left out of the plan altogether, unlike a refused one,
    // which stays in it as Failed.
    EXPECT_EQ(entryWithId(entries, run.renameId("Red/Red_0001.fits")), nullptr);
    const ApplyResult undone = executeUndo(run.applied.protocolPath);

    EXPECT_EQ(undone.failed, 0u);
    // Three headers and two image names are left, the third name being back already. With the
    // folders that makes 5 + 3 = 8. The full comparison below also shows that the header was
    // restored in the image renamed by hand.
    EXPECT_EQ(undone.succeeded, 5u + run.folderChanges);
    EXPECT_EQ(run.images(), run.original);
}

TEST(Undo, RefusesToRenameOntoAFileCreatedUnderTheOldName) {
    AppliedNight run;
    const fs::path image = run.nowAt("Red/Red_0001.fits");
    // Placed in the folder as it is called now, directly beside the renamed image, so that it
    // occupies the name undo would need.
    const fs::path intruder = image.parent_path() / "Red_0001.fits";
    writeFile(intruder, "someone else's file");

    const std::vector<PlanItem> entries = planUndo(run.applied.protocolPath);
    const PlanItem* entry = entryWithId(entries, run.renameId("Red/Red_0001.fits"));
    // The entry must be there: a blocked rename is reported with its reason and not silently left
    // out.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->status, ItemStatus::Failed);
    EXPECT_EQ(entry->note, "Originalname ist bereits belegt; kein Ueberschreiben.");

    const ApplyResult undone = executeUndo(run.applied.protocolPath);
    // The folders go back to their old names; the image keeps its new one beside the intruder.
    EXPECT_EQ(readFile(run.night.path("Red/Red_0001.fits")), "someone else's file");
    // The path joins the old folder name with the new file name, which is the state after the
    // folders went back and this one image did not.
    EXPECT_TRUE(fs::exists(run.night.path("Red") / image.filename()));
    // The neighbour in the same folder gets its old name back, so one refused entry does not stop
    // the others.
    EXPECT_EQ(run.images().count("Red/Red_0002.fits"), 1u);
    EXPECT_GE(undone.failed, 1u);
}

// An image whose header was rewritten and which was then edited again: its header is not put
// back, while the folders around it are.
TEST(Undo, KeepsAHeaderEditedAfterApply) {
    // With file renames off, each image has just its header change, so the single edited image
    // accounts for exactly one failure.
    AppliedNight run([](RunOptions& o) { o.renameFiles = false; });
    const fs::path image = run.nowAt("Red/Red_0001.fits");
    // Only the modification time moves, the bytes stay as apply left them. A stamp that no longer
    // matches is enough for undo to treat the file as edited.
    setModificationTime(image, fileStamp(image).modified + 5'000'000'000);
    // These bytes contain the header written by apply, and they are what must still be there after
    // undo.
    const std::string edited = readFile(image);

    const std::vector<PlanItem> entries = planUndo(run.applied.protocolPath);
    const PlanItem* header = entryWithId(entries, run.headerId("Red/Red_0001.fits"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->status, ItemStatus::Failed);
    EXPECT_EQ(header->note, "FITS-Datei fehlt oder wurde inzwischen veraendert.");

    const ApplyResult undone = executeUndo(run.applied.protocolPath);
    EXPECT_EQ(undone.failed, 1u);
    // Of three header changes one is refused, so 2 remain, or 5 with the three folders.
    EXPECT_EQ(undone.succeeded, 2u + run.folderChanges);  // two headers and the folders
    const test::Snapshot now = run.images();
    EXPECT_EQ(now.at("Red/Red_0001.fits").bytes, edited);
    EXPECT_EQ(now.at("Red/Red_0002.fits"), run.original.at("Red/Red_0002.fits"));
    EXPECT_EQ(now.at("Blue/Blue_0001.fits"), run.original.at("Blue/Blue_0001.fits"));
}

// The rename row carries the stamp after the header rewrite too, so an image edited after
// apply keeps its new name as well as its header; everything else is reversed.
TEST(Undo, LeavesAnImageEditedAfterApplyAsItIs) {
    // Here the options stay as they are, so the image has both a header change and a rename, and
    // the one changed stamp must block both.
    AppliedNight run;
    const fs::path image = run.nowAt("Red/Red_0001.fits");
    setModificationTime(image, fileStamp(image).modified + 5'000'000'000);
    const std::string edited = readFile(image);

    const std::vector<PlanItem> entries = planUndo(run.applied.protocolPath);
    const PlanItem* header = entryWithId(entries, run.headerId("Red/Red_0001.fits"));
    const PlanItem* rename = entryWithId(entries, run.renameId("Red/Red_0001.fits"));
    ASSERT_NE(header, nullptr);
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(header->status, ItemStatus::Failed);
    EXPECT_EQ(rename->status, ItemStatus::Failed);
    EXPECT_EQ(rename->note, "Datei oder Ordner fehlt oder wurde inzwischen veraendert.");

    const ApplyResult undone = executeUndo(run.applied.protocolPath);
    EXPECT_EQ(undone.failed, 2u);
    // Six image changes less the two refused leave 4, or 7 with the three folders.
    EXPECT_EQ(undone.succeeded, 4u + run.folderChanges);
    // The folder is back under its old name while the file inside keeps its new one, so the path
    // is put together from both.
    EXPECT_EQ(readFile(run.night.path("Red") / image.filename()), edited);
    const test::Snapshot now = run.images();
    EXPECT_EQ(now.at("Red/Red_0002.fits"), run.original.at("Red/Red_0002.fits"));
    EXPECT_EQ(now.at("Blue/Blue_0001.fits"), run.original.at("Blue/Blue_0001.fits"));
}

TEST(Undo, WithoutTheHeaderBackupRestoresNamesButNoHeaders) {
    AppliedNight run;
    // The original headers lie in this file and not in the protocol. Names can be reversed from
    // the protocol alone, headers cannot.
    fs::remove(headersPath(run.applied.protocolPath));

    const std::vector<PlanItem> entries = planUndo(run.applied.protocolPath);
    for (const std::string image : {"Red/Red_0001.fits", "Red/Red_0002.fits", "Blue/Blue_0001.fits"}) {
        const PlanItem* header = entryWithId(entries, run.headerId(image));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->status, ItemStatus::Failed);
        EXPECT_EQ(header->note, "Die zugehoerige .headers-Sicherung fehlt.");
    }

    const ApplyResult undone = executeUndo(run.applied.protocolPath);
    // The three image names go back and the three headers fail, so with the three folders 6
    // changes succeed.
    EXPECT_EQ(undone.succeeded, 3u + run.folderChanges);
    EXPECT_EQ(undone.failed, 3u);
    const test::Snapshot now = run.images();
    for (const auto& [name, state] : run.original) {
        ASSERT_EQ(now.count(name), 1u) << name;
        if (name.find(".fits") != std::string::npos) {
            // The bytes must still differ from the original, since the written header stays in
            // place. For files without .fits in their names only the presence is checked.
            EXPECT_NE(now.at(name).bytes, state.bytes) << name;
        }
    }
}

// A protocol written by hand, row by row, as a v3 protocol.
struct Row {
    // Kept as plain text so that a test can also write a status the reader does not know, such as
    // "DONE" below.
    std::string status;
    std::uint64_t id;
    PlanItem item;
};

// The file name is fixed, so a folder holds one such protocol at a time. The rows are written as
// given, without a check, which lets the tests below produce contradictory or impossible ones.
fs::path writeProtocol(const fs::path& folder, const std::vector<Row>& rows) {
    const fs::path path = folder / "Velmora_2024-06-10-22-00-00.csv";
    ProtocolWriter writer;
    writer.open(path, true, 3);
    for (const Row& row : rows) writer.writeRow(row.status, row.id, row.item, "");
    writer.close();
    return path;
}

TEST(Undo, LeavesOutAHeaderRewriteThatWasAnnouncedButNeverHappened) {
    Night night;
    const fs::path image = night.path("Red/Red_0001.fits");
    PlanItem header;
    header.source = image;
    header.target = image;
    header.isHeaderRow = true;
    // The image on disk still has exactly this stamp, while the stamp set on the next line
    // describes the file as it would be after the rewrite. Together with a lone PLANNED row this
    // shows that the rewrite did not take place.
    header.before = fileStamp(image);
    header.stamp = Stamp{header.before.size + 2880, 1, header.before.modified + 1'000'000'000};
    header.backupOffset = 8;
    header.payloadHash = 42;
    const fs::path protocol = writeProtocol(night.root(), {{"PLANNED", 3, header}});

    // There is nothing to put back, so the id is left out and not reported as a failure, although
    // no header backup exists either.
    EXPECT_TRUE(planUndo(protocol).empty());
    const ApplyResult undone = executeUndo(protocol);
    EXPECT_EQ(undone.succeeded + undone.failed, 0u);
}

// Takes the target from the program's own naming function, so a row is consistent from the start
// and each case below can spoil a single thing. No file is created for it.
PlanItem fileRow(const fs::path& source, double sqm) {
    PlanItem item;
    item.source = source;
    item.target = fileTargetPath(source, sqm);
    item.sqm = sqm;
    return item;
}

struct DamagedProtocol {
    std::string name;
    // A function and not a finished list, because the rows need absolute paths inside a temporary
    // folder that exists only once the test runs.
    std::function<std::vector<Row>(const fs::path& folder)> rows;
    std::string message;
};

class UndoOfADamagedProtocol : public testing::TestWithParam<DamagedProtocol> {};

TEST_P(UndoOfADamagedProtocol, IsRefusedNamingTheRow) {
    test::TempFolder folder;
    const fs::path protocol = writeProtocol(folder.path(), GetParam().rows(folder.path()));
    // Taken after the protocol is written, so the last comparison also covers the protocol itself:
    // a refused undo may neither touch a file nor add a row.
    const test::Snapshot before = snapshot(folder.path());
    EXPECT_EQ(messageOf([&] { planUndo(protocol); }), GetParam().message);
    // executeUndo has to refuse with the same message as planUndo, so that a caller who skips the
    // preview is stopped at the same row.
    EXPECT_EQ(messageOf([&] { executeUndo(protocol); }), GetParam().message);
    EXPECT_EQ(snapshot(folder.path()), before);
}

const std::string badPaths = "Ungueltige Datei- oder Ordnerpfade im Protokoll.";

// A valid first row, so that the bad one is row 3.
std::vector<Row> afterValidRow(const fs::path& folder, PlanItem bad, std::string status = "RENAMED") {
    // The heading is row 1 and the good row is row 2. The two ids differ, so the bad row is
    // refused for its own fault and not for a clash with the first.
    return {{"RENAMED", 0, fileRow(folder / "ok.fits", 20.6)}, {std::move(status), 1, std::move(bad)}};
}

// Works on a copy and replaces only the target, leaving source and logged value as they were.
PlanItem withTarget(PlanItem item, fs::path target) {
    item.target = std::move(target);
    return item;
}

// The target comes from the caller, unlike in fileRow, because a folder has more than one accepted
// name for the same value.
PlanItem folderRow(const fs::path& source, fs::path target, double sqm) {
    PlanItem item;
    item.source = source;
    item.target = std::move(target);
    item.sqm = sqm;
    item.isFolder = true;
    return item;
}

// The function at the end turns each case's name into part of the test name, so these names must
// be unique and consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Undo, UndoOfADamagedProtocol,
    testing::Values(
        DamagedProtocol{"NameNotFollowingTheLoggedValue",
                        [](const fs::path& f) {
                            // The logged 20.6 leads to a_SQM_20.60.fits. The row claims 20.90, so
                            // its target cannot come from its own value.
                            return afterValidRow(f, withTarget(fileRow(f / "a.fits", 20.6), f / "a_SQM_20.90.fits"));
                        },
                        "Protokollzeile 3: " + badPaths},
        DamagedProtocol{"RelativePath",
                        [](const fs::path& f) { return afterValidRow(f, fileRow("Red/a.fits", 20.6)); },
                        "Protokollzeile 3: " + badPaths},
        DamagedProtocol{"DotDotElement",
                        [](const fs::path& f) { return afterValidRow(f, fileRow(f / "x" / ".." / "a.fits", 20.6)); },
                        "Protokollzeile 3: " + badPaths},
        DamagedProtocol{"DoubledSeparator",
                        [](const fs::path& f) {
                            // Built as text because the path operator / adds at most one
                            // separator. The result already ends in one, so appending a.fits adds
                            // none and exactly two remain.
                            fs::path::string_type text = f.native();
                            text += fs::path::preferred_separator;
                            text += fs::path::preferred_separator;
                            return afterValidRow(f, fileRow(fs::path(text) / "a.fits", 20.6));
                        },
                        "Protokollzeile 3: " + badPaths},
        DamagedProtocol{"TargetInAnotherFolder",
                        [](const fs::path& f) {
                            // The file name is the right one for 20.6; only the folder differs. A
                            // rename stays within its folder, so such a row would move a file.
                            return afterValidRow(f, withTarget(fileRow(f / "a.fits", 20.6), f / "x" / "a_SQM_20.60.fits"));
                        },
                        "Protokollzeile 3: " + badPaths},
        DamagedProtocol{"FileRowThatRenamesNothing",
                        [](const fs::path& f) { return afterValidRow(f, fileRow(f / "a_SQM_20.60.fits", 20.6)); },
                        "Protokollzeile 3: " + badPaths},
        DamagedProtocol{"NotAFitsFile",
                        [](const fs::path& f) { return afterValidRow(f, fileRow(f / "a.txt", 20.6)); },
                        "Protokollzeile 3: " + badPaths},
        DamagedProtocol{"HeaderRowWithTwoPaths",
                        [](const fs::path& f) {
                            // fileRow sets a target that differs from the source, but a header
                            // rewrite happens in place and needs the same path in both fields.
                            PlanItem header = fileRow(f / "a.fits", 20.6);
                            header.isHeaderRow = true;
                            return afterValidRow(f, header);
                        },
                        "Protokollzeile 3: " + badPaths},
        DamagedProtocol{"FolderNameNotFollowingTheLoggedValue",
                        [](const fs::path& f) { return afterValidRow(f, folderRow(f / "Red", f / "Red_SQM_21.00", 20.6)); },
                        "Protokollzeile 3: " + badPaths},
        DamagedProtocol{"RootFolder",
                        [](const fs::path& f) {
                            // The root has no name of its own that could be changed, so even a
                            // target made by the program's own function is refused.
                            const fs::path root = f.root_path();
                            return afterValidRow(f, folderRow(root, folderTargetPath(root, 20.6, 2), 20.6));
                        },
                        "Protokollzeile 3: " + badPaths},
        DamagedProtocol{"UnknownStatus",
                        [](const fs::path& f) { return afterValidRow(f, fileRow(f / "a.fits", 20.6), "DONE"); },
                        "Protokollzeile 3: Unbekannter Protokollstatus."},
        DamagedProtocol{"OneIdWithTwoStamps",
                        [](const fs::path& f) {
                            PlanItem first = fileRow(f / "a.fits", 20.6);
                            PlanItem second = first;
                            // The two rows are alike except for this size. Rows of one id describe
                            // one change and must agree on its stamp.
                            second.stamp.size = 1;
                            return std::vector<Row>{{"PLANNED", 7, first}, {"RENAMED", 7, second}};
                        },
                        "Protokollzeile 3: Widerspruechliche Protokollzeilen."},
        DamagedProtocol{"OneIdForTwoObjects",
                        [](const fs::path& f) {
                            // Each row is valid alone, so the contradiction shows only when they
                            // are compared through their shared id. It is reported at the second
                            // one, which is row 3 after the heading.
                            return std::vector<Row>{{"PLANNED", 7, fileRow(f / "a.fits", 20.6)},
                                                    {"RENAMED", 7, fileRow(f / "b.fits", 20.6)}};
                        },
                        "Protokollzeile 3: Widerspruechliche Protokollzeilen."}),
    [](const testing::TestParamInfo<DamagedProtocol>& testInfo) { return testInfo.param.name; });

TEST(Undo, AcceptsEveryFolderNameApplyEverGave) {
    test::TempFolder folder;
    const fs::path red = folder / "Red";
    // The same value is named in three ways: by folderTargetPath with 2 and with 1, and by the
    // legacy function. Dropping one from the accepted names would make protocols that contain it
    // impossible to undo.
    for (const fs::path& target : {folderTargetPath(red, 20.65, 2), folderTargetPath(red, 20.65, 1),
                                   legacyFolderTargetPath(red, 20.65)}) {
        const fs::path protocol = writeProtocol(folder.path(), {{"RENAMED", 0, folderRow(red, target, 20.65)}});
        // Nothing of it exists: accepted as a row, failed as an entry.
        const std::vector<PlanItem> entries = planUndo(protocol);
        ASSERT_EQ(entries.size(), 1u) << target;
        EXPECT_EQ(entries[0].status, ItemStatus::Failed);
        // writeProtocol uses the same file name in every round, so the old protocol is removed
        // before the next is written.
        fs::remove(protocol);
    }
}

}  // namespace
}  // namespace sqm
