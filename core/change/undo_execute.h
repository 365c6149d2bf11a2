// Carries out an undo protocol: plans it afresh and reverses every ready entry, journalling
// each reversal before and after it in the same protocol.
#pragma once

#include <filesystem>

#include "change/apply_result.h"

namespace sqm {

// Only protocolPath, succeeded, failed, items (the undo entries with status Restored, Failed or,
// after a stop, Ready) and stopMessage are filled. Throws sqm::Error when the protocol cannot be
// planned or opened for appending; nothing has changed then.
ApplyResult executeUndo(const std::filesystem::path& protocolPath, const ProgressCallback& progress = {});

}  // namespace sqm
