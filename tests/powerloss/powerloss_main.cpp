// The power-loss test program: run without the child arguments it is a GoogleTest program; with
// "--apply <folder>" or "--undo <protocol>" it is the child that one of its tests starts and
// that the file system kills at a chosen durability call.
#include <gtest/gtest.h>

#include <exception>
#include <iostream>
#include <string>

#include "change/apply.h"
#include "change/undo_execute.h"
#include "child_process.h"
#include "plan/preview.h"
#include "powerloss_night.h"

namespace sqm::test {

namespace fs = std::filesystem;

void completePowerLossNight(const Night& night) {
    night.addImageWithChecksum("Blue/Blue_0002.fits", 4);
    night.addCompressedImage("Red/Red_0003.fits.fz", 5);
    night.addXisfImage("Blue/Blue_0003.xisf", 6);
    night.addXisfImage("Red/Red_0004.xisf", 7, XisfLayout::PixInsight, Night::XisfRoom::HeaderMustGrow);
    fs::permissions(night.path(privateImage), fs::perms::owner_read | fs::perms::owner_write);
}

RunOptions powerLossNightOptions(const fs::path& root) {
    RunOptions options = nightOptions(root);
    options.renameFolders = true;
    return options;
}

int applyNight(const fs::path& root) {
    const ApplyResult result = applyPlan(buildPreview(powerLossNightOptions(root), {}));
    return result.failed == 0 && result.stopMessage.empty() ? 0 : 1;
}

int undoNight(const fs::path& protocol) {
    const ApplyResult result = executeUndo(protocol);
    return result.failed == 0 && result.stopMessage.empty() ? 0 : 1;
}

}  // namespace sqm::test

int main(int argc, char** argv) {
    using namespace sqm::test;
    try {
        const std::vector<std::filesystem::path> arguments = programArguments(argc, argv);
        if (arguments.size() == 2 && arguments[0] == "--apply") return applyNight(arguments[1]);
        if (arguments.size() == 2 && arguments[0] == "--undo") return undoNight(arguments[1]);
    } catch (const std::exception& error) {
        std::cerr << "power-loss test child: " << error.what() << "\n";
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
