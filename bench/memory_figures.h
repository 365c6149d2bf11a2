// The process's memory figures for the benchmarks, read from /proc (0 where the system has no
// such figures).
#pragma once

#include <cstring>
#include <fstream>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sqm::bench {

// Peak and current resident memory from /proc (0 where the system has no such figures).
inline double statusMegabytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0) return std::stod(line.substr(length)) / 1024.0;
    }
    return 0;
}
inline double peakResidentMegabytes() { return statusMegabytes("VmHWM:"); }
inline double residentMegabytes() { return statusMegabytes("VmRSS:"); }

// Starts a new peak at the current resident size, so one case's peak is not an earlier one's.
inline bool resetPeakResident() {
#if defined(__GLIBC__)
    malloc_trim(0);  // memory freed by an earlier case would otherwise hide part of this one's
#endif
    std::ofstream clear("/proc/self/clear_refs");
    if (!clear) return false;
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

}  // namespace sqm::bench
