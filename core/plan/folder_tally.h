// How a folder's images make its mean: every image counts in the folder, and each one with a
// reading within the maximum gap adds that reading once, unweighted. The plan's folder rows and
// the night chart's folder means both count here, so they cannot disagree in any decimal.
#pragma once

#include <cstdint>

#include "plan/plan_records.h"

namespace sqm {

struct FolderTally {
    std::uint64_t all = 0;
    std::uint64_t valid = 0;
    // Extended precision so that the mean of 100,000 readings does not drift in the second
    // decimal that ends up in the folder name.
    long double sum = 0;
    ImageFormats formats;  // of all its images, for the texts that name them
};

// Counts one image into the tally.
void countImage(FolderTally& tally, const PlanItem& image, double maxGapSeconds) noexcept;

// The mean of the valid readings; 0 when there are none.
double folderMean(const FolderTally& tally) noexcept;

}  // namespace sqm
