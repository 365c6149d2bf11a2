// Planning one object folder: every FITS image matched to its nearest reading and named, then
// (when folders are renamed) every folder that holds images with the mean of its images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/ordered_reads.h"
#include "plan/image_listing.h"
#include "plan/plan_records.h"

namespace sqm {

// The image items in file-system path order, then with renameFolders the folder items,
// deepest first and the object folder last. Uses plan.options and plan.measurements (empty
// when only header values are read). Failures of one item are kept in that item; an error while listing the folder is
// thrown. progress (may be empty) gets filesBefore + images so far at every multiple of 50.
// Up to `readers` images are read at once (1 reads them one after the other); the result does
// not depend on it.
// Image files the listing passes over are counted into `unsupported` when it is given.
std::vector<PlanItem> buildFolderPlan(const Plan& plan, const std::filesystem::path& objectFolder,
                                      const std::function<void(std::uint64_t)>& progress,
                                      std::uint64_t filesBefore, std::size_t readers = defaultReaders,
                                      UnsupportedImages* unsupported = nullptr);

// The same for images listed before: the image list in path order, as buildFolderPlan lists
// it. An image that has gone since it was listed fails like any unreadable image.
std::vector<PlanItem> planListedImages(const Plan& plan, const std::filesystem::path& objectFolder,
                                       const std::vector<std::filesystem::path>& images,
                                       const std::function<void(std::uint64_t)>& progress,
                                       std::uint64_t filesBefore, std::size_t readers = defaultReaders);

}  // namespace sqm
