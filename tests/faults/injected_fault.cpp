/*
 * Decides which disk call fails: injectFaultAt arms the choice and restarts the count,
 * injectedFault numbers each call and returns the code when the number matches, and lastFailedCall
 * names the kind it stored.
 */
#include "injected_fault.h"

namespace sqm::test {

namespace {

std::uint64_t counted = 0;
std::uint64_t failingCall = 0;
std::uint32_t failingCode = 0;
os::DiskCall failedKind = os::DiskCall::write;

}  // namespace

std::uint64_t injectFaultAt(std::uint64_t failing, std::uint32_t code) {
    const std::uint64_t before = counted;
    counted = 0;
    failingCall = failing;
    failingCode = code;
    return before;
}

std::string lastFailedCall() {
    switch (failedKind) {
        case os::DiskCall::write: return "write";
        case os::DiskCall::flush: return "flush";
        case os::DiskCall::flushFolder: return "folder flush";
        case os::DiskCall::rename: return "rename";
        case os::DiskCall::replace: return "replace";
        case os::DiskCall::setTimes: return "set times";
        case os::DiskCall::truncate: return "truncate";
    }
    return "?";
}

}  // namespace sqm::test

namespace sqm::os {

std::uint32_t injectedFault(DiskCall call) noexcept {
    using namespace sqm::test;
    // Counting comes before comparing, so the first call has number 1 and a failing number of 0
    // matches none.
    if (++counted != failingCall) return 0;
    failedKind = call;
    return failingCode;
}

}  // namespace sqm::os
