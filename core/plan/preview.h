// The preview job: turns the user's choices into a Plan without touching anything on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/ordered_reads.h"
#include "plan/plan_records.h"

namespace sqm {

// Called with the number of images listed so far, every 50 images, on the job's thread.
using ProgressCallback = std::function<void(std::uint64_t)>;

// Validates the options, reads and merges the logs, plans every object folder, marks folders
// that would take one name and computes where every item will be after the plan's renames.
// Throws sqm::Error for anything that concerns the whole run. readers: how many images are
// read at once (1 reads them one after the other; the plan is the same).
Plan buildPreview(const RunOptions& options, const ProgressCallback& progress, std::size_t readers = defaultReaders);

// Checks that every log still has the stamp it had when it was read; returns how many were
// checked. A plan without logs passes only when it reads header values. Also run by apply
// before anything changes.
std::size_t verifyCsvStamps(const Plan& plan);

// The object folders as canonical, existing, non-overlapping folders in input order.
std::vector<std::filesystem::path> validateObjectFolders(const RunOptions& options);

}  // namespace sqm
