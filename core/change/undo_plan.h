// Turns an undo protocol into the list of reversals, newest action first, after checking every
// row and every object it names.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "base/ordered_reads.h"
#include "plan/plan_records.h"

namespace sqm {

// One entry per action id that still needs reversing, newest first. An entry is a PlanItem with
// the logged paths, kind, stamps and version-3 values, the id in actionId (which its hint column shows), header
// rows carrying their original header bytes, and status Ready or Failed (reason in note).
// Throws sqm::Error when the protocol as a whole cannot be trusted. The disk is read for up to
// `readers` entries at once; the entries do not depend on it.
std::vector<PlanItem> planUndo(const std::filesystem::path& protocolPath, std::size_t readers = defaultReaders);

}  // namespace sqm
