// The sky background of every image of a preview, measured from a sample of its pixels by the
// concurrent readers, for the clock check's sky estimator. An image whose pixels cannot be read
// is left out with a note; it never stops the check.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "clock/clock_check.h"
#include "plan/plan_records.h"

namespace sqm {

struct BackgroundMeasurements {
    std::vector<ImageBackground> backgrounds;  // ascending by item
    std::vector<std::string> notes;            // German: each image left out, and why
};

// Measures the images of the plan that have a reference instant; none when the plan has no log
// readings, which the backgrounds would be compared with. `progress(done, total)` is
// called as images are finished; `cancelled()` is asked between images, and a cancelled run
// returns what it has so far.
BackgroundMeasurements measureBackgrounds(const Plan& plan,
                                          const std::function<void(std::size_t done, std::size_t total)>& progress,
                                          const std::function<bool()>& cancelled);

}  // namespace sqm
