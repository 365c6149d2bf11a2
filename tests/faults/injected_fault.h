// The fault point of this test program: counts the calls that change the disk and fails the
// one a test chose, as a failing disk would.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace sqm::test {

// Counts from now on, failing call number `failing` (1-based) with the platform error `code`;
// 0 fails none. Returns the number of calls counted since the previous call.
std::uint64_t injectFaultAt(std::uint64_t failing, std::uint32_t code = 5);

// The kind of the call that was failed last, for messages.
std::string lastFailedCall();

}  // namespace sqm::test
