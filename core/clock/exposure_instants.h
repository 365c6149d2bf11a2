// Where an image's exposure lies in time, from its reference instant (the middle or the start,
// as the run option chose) and its duration.
#pragma once

#include "plan/plan_records.h"

namespace sqm {

// The end of the exposure: when capture programs write the meter's last polled value into the
// header. The reference instant when the duration is unknown.
double exposureEnd(const PlanItem& image, const RunOptions& options);
// The middle of the exposure, where its sky background is best compared with the log.
double exposureMiddle(const PlanItem& image, const RunOptions& options);

}  // namespace sqm
