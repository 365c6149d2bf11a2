// What an apply run (and, partly filled, an undo run) hands back to the window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plan/plan_records.h"
#include "plan/preview.h"

namespace sqm {

// Progress of apply and undo goes through the preview's ProgressCallback: a running count,
// reported on the worker's thread; it must be cheap and must not block.

struct ApplyResult {
    std::filesystem::path protocolPath;
    // The run's object folder and log, moved along with every folder the run renamed, so the
    // window's lists keep naming what is on disk. Empty after undo.
    std::filesystem::path objectFolder;
    std::filesystem::path csvPath;
    std::vector<std::filesystem::path> csvFiles;
    std::vector<std::filesystem::path> objectFolders;
    std::uint64_t succeeded = 0;
    std::uint64_t failed = 0;
    std::vector<PlanItem> items;
    std::string stopMessage;  // UTF-8; empty unless the journal failed and the run stopped early
    // Changes that took place although the platform reported an error (a folder flush that
    // failed after the rename): each "path: message", UTF-8. The change is journalled as done.
    std::vector<std::string> warnings;
    // Temporary files that interrupted runs had left beside the images, deleted by this run.
    std::uint64_t leftoversRemoved = 0;
};

}  // namespace sqm
