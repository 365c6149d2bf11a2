// Planning one object folder: every FITS image matched to its nearest reading and named, then
// (when folders are renamed) every folder that holds images with the mean of its images.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "plan/plan_records.h"

namespace sqm {

// The image items in file-system path order, then with renameFolders the folder items,
// deepest first and the object folder last. Uses plan.options and plan.measurements (never
// empty). Failures of one item are kept in that item; an error while listing the folder is
// thrown. progress (may be empty) gets filesBefore + images so far at every multiple of 50.
std::vector<PlanItem> buildFolderPlan(const Plan& plan, const std::filesystem::path& objectFolder,
                                      const std::function<void(std::uint64_t)>& progress,
                                      std::uint64_t filesBefore);

}  // namespace sqm
