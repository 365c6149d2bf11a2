// What a run that changes files does before its first change: it holds the folders it works
// in against a second run, and clears away the temporary copies interrupted runs left there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "plan/plan_records.h"
#include "platform/platform.h"

namespace sqm {

// Holds every folder until the returned handles close. Throws sqm::Error when another run
// holds one of them; nothing has been changed then. A folder that cannot be opened is not
// held: the run's own checks refuse what it cannot reach.
std::vector<os::File> holdFolders(const std::vector<std::filesystem::path>& folders);

// Deletes the temporary files that interrupted runs left in the folders of these images (the
// folders where header rewrites happen), except those a running preparation holds open.
// Returns how many it deleted.
std::uint64_t removeLeftoversBeside(const std::vector<std::filesystem::path>& images);

}  // namespace sqm
