// The product's fault point does nothing. This file holds only this function so that a crash
// test can link its own definition, which ends the process at a chosen durable step, in place
// of this one.
#include "platform/platform.h"

namespace sqm::os {

void durableStepDone() noexcept {}

}  // namespace sqm::os
