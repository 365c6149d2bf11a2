// Which controls of the main window can be used in a given state. While a job runs every input
// and command is disabled, so the job's inputs cannot change under it.
#pragma once

#include <cstddef>
#include <vector>

#include "plan/plan_records.h"

namespace sqm::ui {

struct CommandFacts {
    bool busy = false;
    bool previewCurrent = false;
    std::size_t csvFiles = 0;       // entries of the CSV list
    std::size_t objectFolders = 0;  // entries of the folder list
    std::size_t csvRows = 0;        // rows of the CSV list view
    std::size_t folderRows = 0;     // rows of the folder list view
    std::size_t csvSelected = 0;    // selected rows of the CSV list view
    std::size_t folderSelected = 0; // selected rows of the folder list view
    bool hasPreview = false;        // a preview is held, current or stale
    bool headerValues = false;      // the images' own header values stand in for a log
};

struct CommandState {
    int id = 0;
    bool enabled = false;
    bool operator==(const CommandState&) const = default;
};

// The enabled state of every control whose state depends on the window's state.
std::vector<CommandState> commandStates(const CommandFacts& facts, const std::vector<PlanItem>& planRows);

}  // namespace sqm::ui
