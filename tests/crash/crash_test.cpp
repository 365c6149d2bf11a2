// Apply and undo are killed after every durable step in turn (each protocol row, backup record,
// temporary file, replace and rename): whatever the step, no image is lost or damaged, undo of
// the protocol brings back every file byte for byte under its old name with its old time, and
// a further undo finds nothing to do. The only traces a kill may leave are temporary files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "change/apply.h"
#include "change/header_backup.h"
#include "change/undo_execute.h"
#include "child_process.h"
#include "crash_night.h"
#include "crash_point.h"
#include "support/night_tree.h"
#include "plan/naming.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::Night;

using test::dataAfterHeader;
using Tree = test::NightTree;

bool isTemporary(const std::string& relative) { return test::isTemporaryFileName(relative); }

class CrashedNight {
public:
    CrashedNight() {
        test::completeCrashNight(night);
        original = test::treeOf(night.root());
    }

    std::vector<fs::path> journal() const {
        const fs::path protocol = test::protocolsBelow(night.root()).at(0);
        return {protocol, headersPath(protocol)};
    }

    // Right after the kill: every original file is still there, under its old or its new name,
    // the images with their data unchanged (their headers may be the old or the new one).
    void expectNothingLostOrDamaged(const std::string& when) const {
        std::multiset<std::string> dataBefore, dataNow, othersBefore, othersNow;
        for (const auto& [name, entry] : original) {
            if (entry.isFolder) continue;
            if (isFitsFile(fs::path(name))) {
                dataBefore.insert(dataAfterHeader(entry.bytes));
            } else {
                othersBefore.insert(fs::path(name).filename().string() + ":" + entry.bytes);
            }
        }
        const std::vector<fs::path> written = journal();
        for (const auto& [name, entry] : test::treeOf(night.root())) {
            if (entry.isFolder || isTemporary(name)) continue;
            if (std::find(written.begin(), written.end(), night.root() / name) != written.end()) continue;
            if (isFitsFile(fs::path(name))) {
                dataNow.insert(dataAfterHeader(entry.bytes));
            } else {
                othersNow.insert(fs::path(name).filename().string() + ":" + entry.bytes);
            }
        }
        EXPECT_TRUE(dataNow == dataBefore) << when << ": an image was lost, doubled or its data changed";
        EXPECT_TRUE(othersNow == othersBefore) << when << ": the log was lost or changed";
    }

    // After undo: the original tree again, plus the journal and the temporary files of a
    // kill, which are returned.
    std::vector<std::string> expectOriginalBack(const std::string& when) const {
        const Tree now = test::treeOf(night.root());
        for (const auto& [name, entry] : original) {
            const auto found = now.find(name);
            if (found == now.end()) {
                ADD_FAILURE() << when << ": " << name << " is not back under its old name";
            } else {
                EXPECT_TRUE(found->second == entry) << when << ": " << name << " differs from the original";
            }
        }
        std::vector<std::string> leftovers;
        const std::vector<fs::path> written = journal();
        for (const auto& [name, entry] : now) {
            if (original.count(name) != 0) continue;
            if (std::find(written.begin(), written.end(), night.root() / name) != written.end()) continue;
            if (isTemporary(name)) {
                leftovers.push_back(name);
            } else {
                ADD_FAILURE() << when << ": left behind " << name;
            }
        }
        return leftovers;
    }

    Night night;
    Tree original;
};

// Undo of the night's protocol, run to the end, then once more.
void expectUndoneAndNothingLeftToUndo(const CrashedNight& run, const std::string& when) {
    const fs::path protocol = run.journal().front();
    const ApplyResult undone = executeUndo(protocol);
    EXPECT_EQ(undone.failed, 0u) << when;
    EXPECT_EQ(undone.stopMessage, "") << when;
    for (const PlanItem& entry : undone.items) {
        EXPECT_EQ(entry.status, ItemStatus::Restored) << when << ": " << entry.source << ": " << entry.note;
    }
    const ApplyResult again = executeUndo(protocol);
    EXPECT_TRUE(again.items.empty()) << when << ": a second undo still finds " << again.items.size() << " entries";
    EXPECT_EQ(again.succeeded + again.failed, 0u) << when;
}

// Kills a child after step k = 1, 2, ... until one finishes before its step; returns the number
// of durable steps of the whole run. Every step is tried on both builds: under Wine, where each
// process start takes most of a second, the two tests together take a little over a minute.
template <typename AtStep>
std::uint64_t killAtEveryStep(const AtStep& atStep) {
    constexpr std::uint64_t enough = 1000;  // far more than a four-image night takes
    std::uint64_t k = 1;
    while (k < enough && atStep(k)) ++k;
    EXPECT_LT(k, enough) << "the run never finished";
    return k - 1;
}

void report(const std::string& run, std::uint64_t steps,
            const std::map<std::uint64_t, std::vector<std::string>>& leftovers) {
    std::cout << run << ": " << steps << " durable steps, " << leftovers.size()
              << " kills left temporary files\n";
    for (const auto& [k, names] : leftovers) {
        for (const std::string& name : names) std::cout << "  after step " << k << ": " << name << "\n";
    }
}

TEST(CrashSafety, ApplyKilledAfterAnyDurableStepIsUndoneToTheOriginalFiles) {
    std::map<std::uint64_t, std::vector<std::string>> leftovers;
    const std::uint64_t steps = killAtEveryStep([&](std::uint64_t k) {
        const std::string when = "apply killed after step " + std::to_string(k);
        CrashedNight run;
        const int exit = test::runThisProgram({"--crash-apply", run.night.root(), std::to_string(k)});
        EXPECT_TRUE(exit == test::crashExitCode || exit == 0) << when << ": the child ended with " << exit;
        run.expectNothingLostOrDamaged(when);
        expectUndoneAndNothingLeftToUndo(run, when);
        const std::vector<std::string> left = run.expectOriginalBack(when);
        if (!left.empty()) leftovers[k] = left;
        return exit == test::crashExitCode;
    });
    report("apply", steps, leftovers);
    EXPECT_GT(steps, 20u);
}

TEST(CrashSafety, UndoKilledAfterAnyDurableStepAndRunAgainRestoresTheOriginalFiles) {
    std::map<std::uint64_t, std::vector<std::string>> leftovers;
    const std::uint64_t steps = killAtEveryStep([&](std::uint64_t k) {
        const std::string when = "undo killed after step " + std::to_string(k);
        CrashedNight run;
        const ApplyResult applied = applyPlan(run.night.preview(test::crashNightOptions(run.night.root())));
        EXPECT_EQ(applied.failed, 0u);
        const int exit = test::runThisProgram({"--crash-undo", applied.protocolPath, std::to_string(k)});
        EXPECT_TRUE(exit == test::crashExitCode || exit == 0) << when << ": the child ended with " << exit;
        run.expectNothingLostOrDamaged(when);
        expectUndoneAndNothingLeftToUndo(run, when);
        const std::vector<std::string> left = run.expectOriginalBack(when);
        if (!left.empty()) leftovers[k] = left;
        return exit == test::crashExitCode;
    });
    report("undo", steps, leftovers);
    EXPECT_GT(steps, 20u);
}

}  // namespace
}  // namespace sqm
