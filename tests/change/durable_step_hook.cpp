// Replaces the product's no-op fault point for this test program, so a test can act at the
// moment one durable step has finished (for example change an image between the journal line
// that announces its header rewrite and the rewrite itself).
#include "durable_step_hook.h"

#include "platform/platform.h"

namespace sqm::test {

std::function<void()>& afterDurableStep() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace sqm::test

namespace sqm::os {

void durableStepDone() noexcept {
    if (auto& hook = test::afterDurableStep()) hook();
}

}  // namespace sqm::os
