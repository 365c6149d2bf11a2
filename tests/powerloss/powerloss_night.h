// The night the power-loss test applies and undoes, shared by the test and the child process it
// starts: the generated night with a second Blue image, whose header a torn write can leave
// neither old nor new, and Red_0002 readable by its owner only, so a replacement that loses the
// image's mode shows.
#pragma once

#include <filesystem>

#include "support/night_fixture.h"
#include "plan/plan_records.h"

namespace sqm::test {

inline constexpr const char* privateImage = "Red/Red_0002.fits";

// Adds the further images to a fresh night (among them an XISF image whose header must grow)
// and makes the private one private.
void completePowerLossNight(const Night& night);

// The options of the night laid out below root: files and folders renamed, headers written.
RunOptions powerLossNightOptions(const std::filesystem::path& root);

// What the child does: the real apply of the night below root (preview first), or the real
// undo of protocol, until the file system cuts it off. Return 0 when the run finished with
// nothing failed, 1 when it finished with a failure.
int applyNight(const std::filesystem::path& root);
int undoNight(const std::filesystem::path& protocol);

}  // namespace sqm::test
