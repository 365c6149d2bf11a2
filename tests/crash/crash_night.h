// The night the crash test applies and undoes, shared by the test and the child process it
// starts: the generated night with a second Blue image, so each filter folder holds two, plus a
// compressed image and two XISF images, one of them with a header that must grow (so its blocks
// move and the image is replaced by a copy).
#pragma once

#include <cstdint>
#include <filesystem>

#include "support/night_fixture.h"
#include "plan/plan_records.h"

namespace sqm::test {

// Under Wine the folders keep their names (see wineFolderStampGap); the images' renames and
// header rewrites are the same on both builds.
bool crashRenamesFolders();

// Adds the further images to a fresh night.
void completeCrashNight(const Night& night);

// The options of the night laid out below root.
RunOptions crashNightOptions(const std::filesystem::path& root);

// What the child does: the real apply of the night below root (preview first), or the real
// undo of protocol, killed after durable step `step`. Return the child's exit code: 0 when the
// run finished before that step with nothing failed, 1 when it finished with a failure.
int applyKilledAt(const std::filesystem::path& root, std::uint64_t step);
int undoKilledAt(const std::filesystem::path& protocol, std::uint64_t step);

}  // namespace sqm::test
