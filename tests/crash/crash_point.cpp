#include "crash_point.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/platform.h"

namespace sqm::test {

namespace {

std::uint64_t killAt = 0;
std::uint64_t stepsDone = 0;

// No destructors, no buffered output, no handles closed by the program: what is on disk now
// is all that survives.
[[noreturn]] void killThisProcess() {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), crashExitCode);
#endif
    _exit(crashExitCode);
}

}  // namespace

void killAfterDurableStep(std::uint64_t step) {
    killAt = step;
    stepsDone = 0;
}

}  // namespace sqm::test

namespace sqm::os {

void durableStepDone() noexcept {
    if (test::killAt != 0 && ++test::stepsDone == test::killAt) test::killThisProcess();
}

}  // namespace sqm::os
