// The folder rows of one object folder's plan: every folder that holds images, with the mean of
// its images (of its subfolders' too, when they are included), its target and whether that
// target is free, in the order their renames must run.
#pragma once

#include <filesystem>
#include <vector>

#include "plan/plan_records.h"

namespace sqm {

// The folder items for the planned images of objectFolder: a folder whose target another folder
// would take fails with it; inner folders come before the folders that contain them and the
// object folder last.
std::vector<PlanItem> planFolders(const std::vector<PlanItem>& images, const std::filesystem::path& objectFolder,
                                  const RunOptions& options);

}  // namespace sqm
