/*
 * Adds images to a folder's running count and sum, then divides: readings 21.00 and 21.50 beside
 * one unmatched image give 21.25, not 14.17.
 */
#include "plan/folder_tally.h"

namespace sqm {

void countImage(FolderTally& tally, const PlanItem& image, double maxGapSeconds) noexcept {
    ++tally.all;
    addImageFormat(tally.formats, image);
    if (image.hasReading && withinMaxGap(image.gap, maxGapSeconds)) {
        ++tally.valid;
        tally.sum += static_cast<long double>(image.sqm);
    }
}

double folderMean(const FolderTally& tally) noexcept {
    return tally.valid > 0 ? static_cast<double>(tally.sum / static_cast<long double>(tally.valid)) : 0;
}

}  // namespace sqm
