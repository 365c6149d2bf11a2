// The crash test program: run without the child arguments it is a GoogleTest program; with
// "--crash-apply <folder> <step>" or "--crash-undo <protocol> <step>" it is the child that one
// of its tests starts and that dies at that step.
#include <gtest/gtest.h>

#include <exception>
#include <iostream>
#include <string>

#include "change/apply.h"
#include "change/undo_execute.h"
#include "child_process.h"
#include "crash_night.h"
#include "crash_point.h"
#include "plan/preview.h"

namespace sqm::test {

bool crashRenamesFolders() { return !runningUnderWine(); }

void completeCrashNight(const Night& night) {
    night.addImage("Blue/Blue_0002.fits", 4);
    night.addCompressedImage("Red/Red_0003.fits.fz", 5);
    night.addXisfImage("Blue/Blue_0003.xisf", 6);
    night.addXisfImage("Red/Red_0004.xisf", 7, XisfLayout::PixInsight, Night::XisfRoom::HeaderMustGrow);
}

// The apply child and the undo test's own process both plan with these options, so the two runs
// agree on whether folders are renamed.
RunOptions crashNightOptions(const std::filesystem::path& root) {
    RunOptions options = nightOptions(root);
    options.renameFolders = crashRenamesFolders();
    return options;
}

int applyKilledAt(const std::filesystem::path& root, std::uint64_t step) {
    // Built before the kill is armed, so the count covers applyPlan alone.
    const Plan plan = buildPreview(crashNightOptions(root), {});
    killAfterDurableStep(step);
    const ApplyResult result = applyPlan(plan);
    // Reached only if the run took fewer than `step` durable steps: with 30 in all, step 31 gets
    // here, and the exit code 0 ends the test's loop.
    killAfterDurableStep(0);
    // A stop message counts as failure even when no item failed.
    return result.failed == 0 && result.stopMessage.empty() ? 0 : 1;
}

int undoKilledAt(const std::filesystem::path& protocol, std::uint64_t step) {
    killAfterDurableStep(step);
    const ApplyResult result = executeUndo(protocol);
    killAfterDurableStep(0);
    return result.failed == 0 && result.stopMessage.empty() ? 0 : 1;
}

}  // namespace sqm::test

int main(int argc, char** argv) {
    using namespace sqm::test;
    try {
        const std::vector<std::filesystem::path> arguments = programArguments(argc, argv);
        // The size is checked first, so arguments[0] is never read from an empty list.
        if (arguments.size() == 3 && arguments[0] == "--crash-apply") {
            return applyKilledAt(arguments[1], std::stoull(arguments[2].string()));
        }
        if (arguments.size() == 3 && arguments[0] == "--crash-undo") {
            return undoKilledAt(arguments[1], std::stoull(arguments[2].string()));
        }
    } catch (const std::exception& error) {
        std::cerr << "crash test child: " << error.what() << "\n";
        // Differs from 0 and crashExitCode, the only codes the tests accept.
        return 2;
    }
    // The kill stays unarmed here, so the tests' own applyPlan and executeUndo calls run to their
    // end.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
