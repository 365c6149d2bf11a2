// Which reading an image takes: the log's reading nearest its reference instant, or the value
// its capture program wrote into its own header.
#pragma once

#include "plan/plan_records.h"

namespace sqm {

// Sets the item's reading to the log reading nearest its exposure time (a tie goes to the
// earlier one), with the gap, the log file and whether that log is a community log.
// plan.measurements.readings must not be empty.
void matchLogReading(PlanItem& item, const Plan& plan);

// The image's own header value as its reading: measured as the image was saved, so it stands
// at the image's reference instant, and it is never offered to any other image.
void takeHeaderValue(PlanItem& item);

}  // namespace sqm
