// The fault point of the crash test program: after the chosen number of durable steps of the
// core (flushed write, replace, rename) the process is killed on the spot, as a power cut or a
// killed task would leave it.
#pragma once

#include <cstdint>

namespace sqm::test {

// 0 (the default) never kills; k kills the process with exit code crashExitCode right after
// the k-th durable step.
void killAfterDurableStep(std::uint64_t step);

inline constexpr int crashExitCode = 77;

}  // namespace sqm::test
