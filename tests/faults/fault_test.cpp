// Every call that changes the disk (write, flush, folder flush, rename, replace, set times,
// truncate) is failed in turn during apply and during undo, as a failing disk would fail it.
// Whatever call fails, a further undo brings back every image byte for byte under its old name
// with its old time, and no undo reports success while a change stays. A folder flush that
// fails after a rename or replace leaves the change made: the disk decides, and the change is
// journalled as done with the error kept as a warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "base/error.h"
#include "change/apply.h"
#include "change/header_backup.h"
#include "change/undo_execute.h"
#include "files/rename.h"
#include "injected_fault.h"
#include "support/night_fixture.h"
#include "support/night_tree.h"
#include "plan/preview.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;

using Tree = test::NightTree;

// Every file and folder below root but the journal, which stays behind as the record.
Tree treeOf(const fs::path& root) {
    Tree tree = test::treeOf(root);
    std::erase_if(tree, [](const auto& entry) { return test::isJournalName(entry.first); });
    return tree;
}

std::string differences(const Tree& expected, const Tree& now) {
    std::string text;
    for (const auto& [name, entry] : expected) {
        const auto found = now.find(name);
        if (found == now.end()) {
            text += " missing " + name + ";";
        } else if (!(found->second == entry)) {
            text += " changed " + name + ";";
        }
    }
    for (const auto& [name, entry] : now) {
        if (expected.count(name) == 0) text += " left behind " + name + ";";
    }
    return text;
}

// The generated night with a second Blue image, a compressed image and two XISF images, one of
// them with a header that must grow; under Wine its folders keep their names
// (wineFolderStampGap), everything else is the same on both builds.
class FaultNight {
public:
    FaultNight() {
        night.addImage("Blue/Blue_0002.fits", 4);
        night.addCompressedImage("Red/Red_0003.fits.fz", 5);
        night.addXisfImage("Blue/Blue_0003.xisf", 6);
        night.addXisfImage("Red/Red_0004.xisf", 7, test::XisfLayout::PixInsight, test::Night::XisfRoom::HeaderMustGrow);
        original = treeOf(night.root());
    }

    Plan preview() const {
        RunOptions options = test::nightOptions(night.root());
        options.renameFolders = !test::runningUnderWine();
        return night.preview(options);
    }

    // Undoes every protocol the run left; true when every undo reported complete success.
    bool undoAll() const {
        bool allReportedDone = true;
        for (const fs::path& protocol : test::protocolsBelow(night.root())) {
            const ApplyResult undone = executeUndo(protocol);
            allReportedDone = allReportedDone && undone.failed == 0 && undone.stopMessage.empty();
        }
        return allReportedDone;
    }

    std::string changesLeft() const { return differences(original, treeOf(night.root())); }

    test::Night night;
    Tree original;
};

struct Outcome {
    ApplyResult result;
    std::string refused;  // the message when the run threw
    bool reportedDone() const { return refused.empty() && result.failed == 0 && result.stopMessage.empty(); }
};

template <typename Run>
Outcome withFaultAt(std::uint64_t call, const Run& run) {
    Outcome outcome;
    test::injectFaultAt(call);
    try {
        outcome.result = run();
    } catch (const Error& error) {
        outcome.refused = error.what();
    }
    test::injectFaultAt(0);
    return outcome;
}

// Whatever was warned about is a change that took place, so its item counts as done.
void expectWarnedItemsDone(const ApplyResult& result, ItemStatus done, const std::string& when) {
    for (const PlanItem& item : result.items) {
        if (item.note.find("Warnung: ") == std::string::npos) continue;
        EXPECT_EQ(item.status, done) << when << ": " << item.source << ": " << item.note;
    }
}

TEST(DiskFaults, ApplyWithAnyCallFailingIsUndoneToTheOriginalFiles) {
    std::uint64_t calls = 0;
    {
        FaultNight run;
        const Plan plan = run.preview();
        test::injectFaultAt(0);
        ASSERT_EQ(applyPlan(plan).failed, 0u);
        calls = test::injectFaultAt(0);
    }
    ASSERT_GT(calls, 20u);

    std::uint64_t warned = 0;
    for (std::uint64_t call = 1; call <= calls; ++call) {
        FaultNight run;
        const Plan plan = run.preview();
        const Outcome applied = withFaultAt(call, [&] { return applyPlan(plan); });
        const std::string when = "apply with call " + std::to_string(call) + " (" + test::lastFailedCall() + ") failing";
        if (!applied.result.warnings.empty()) ++warned;
        expectWarnedItemsDone(applied.result, ItemStatus::Updated, when);
        EXPECT_TRUE(run.undoAll()) << when << ": the undo after it reported a failure";
        EXPECT_EQ(run.changesLeft(), "") << when;
    }
    std::cout << "apply: " << calls << " calls that change the disk, " << warned
              << " failures came after the change and were kept as warnings\n";
    EXPECT_GT(warned, 0u) << "no failure was reported after its change took place";
}

TEST(DiskFaults, UndoWithAnyCallFailingNeverReportsSuccessWhileAChangeStays) {
    std::uint64_t calls = 0;
    {
        FaultNight run;
        ASSERT_EQ(applyPlan(run.preview()).failed, 0u);
        const fs::path protocol = test::protocolsBelow(run.night.root()).at(0);
        test::injectFaultAt(0);
        ASSERT_EQ(executeUndo(protocol).failed, 0u);
        calls = test::injectFaultAt(0);
    }
    ASSERT_GT(calls, 10u);

    std::uint64_t warned = 0;
    for (std::uint64_t call = 1; call <= calls; ++call) {
        FaultNight run;
        ASSERT_EQ(applyPlan(run.preview()).failed, 0u);
        const fs::path protocol = test::protocolsBelow(run.night.root()).at(0);
        const Outcome undone = withFaultAt(call, [&] { return executeUndo(protocol); });
        const std::string when = "undo with call " + std::to_string(call) + " (" + test::lastFailedCall() + ") failing";
        if (!undone.result.warnings.empty()) ++warned;
        expectWarnedItemsDone(undone.result, ItemStatus::Restored, when);
        if (undone.reportedDone()) {
            EXPECT_EQ(run.changesLeft(), "") << when << " reported success";
        }
        EXPECT_TRUE(run.undoAll()) << when << ": the further undo reported a failure";
        EXPECT_EQ(run.changesLeft(), "") << when << ", then undone again";
    }
    std::cout << "undo: " << calls << " calls that change the disk, " << warned
              << " failures came after the change and were kept as warnings\n";
    EXPECT_GT(warned, 0u) << "no failure was reported after its change took place";
}

// A file system without an exclusive rename (the call answers "not supported") still gets
// files renamed without replacing: linked under the new name, then unlinked under the old one.
// A folder has no such way and is refused.
TEST(DiskFaults, WithoutAnExclusiveRenameFilesAreLinkedThenUnlinkedAndNothingIsReplaced) {
    if (os::pathsIgnoreCase()) GTEST_SKIP() << "the link fallback is the POSIX rename's";
    constexpr std::uint32_t notSupported = 22;  // EINVAL, as renameat2 answers on such file systems
    test::TempFolder folder;
    test::writeFile(folder / "a.fits", "image");
    test::writeFile(folder / "taken.fits", "another image");
    fs::create_directories(folder / "Red");

    test::injectFaultAt(1, notSupported);
    renameNoReplace(folder / "a.fits", folder / "b.fits");
    test::injectFaultAt(0);
    EXPECT_FALSE(fs::exists(folder / "a.fits"));
    EXPECT_EQ(test::readFile(folder / "b.fits"), "image");

    test::injectFaultAt(1, notSupported);
    EXPECT_THROW(renameNoReplace(folder / "b.fits", folder / "taken.fits"), Error);
    test::injectFaultAt(0);
    EXPECT_EQ(test::readFile(folder / "b.fits"), "image");
    EXPECT_EQ(test::readFile(folder / "taken.fits"), "another image");

    test::injectFaultAt(1, notSupported);
    EXPECT_THROW(renameNoReplace(folder / "Red", folder / "Red_SQM_20.85"), Error);
    test::injectFaultAt(0);
    EXPECT_TRUE(fs::is_directory(folder / "Red"));
    EXPECT_FALSE(fs::exists(folder / "Red_SQM_20.85"));
}

}  // namespace
}  // namespace sqm
