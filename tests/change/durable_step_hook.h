// A hook called after every durable step of the core (flushed write, replace, rename) in this
// test program. Empty unless a test sets it; a test that sets it clears it again.
#pragma once

#include <functional>

namespace sqm::test {

std::function<void()>& afterDurableStep();

}  // namespace sqm::test
