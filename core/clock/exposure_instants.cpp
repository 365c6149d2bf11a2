/*
 * Derives the end and middle of an exposure from its reference instant; an unknown duration counts
 * as zero, so both then equal that instant.
 */
#include "clock/exposure_instants.h"

namespace sqm {

double exposureEnd(const PlanItem& image, const RunOptions& options) {
    const double duration = image.exposureSeconds.value_or(0);
    return image.exposureTime + (options.useExposureMid ? duration / 2 : duration);
}

double exposureMiddle(const PlanItem& image, const RunOptions& options) {
    const double duration = image.exposureSeconds.value_or(0);
    return image.exposureTime + (options.useExposureMid ? 0 : duration / 2);
}

}  // namespace sqm
