// How a date-time text without zone designator is read and how an instant is shown.
#pragma once

#include <cstdint>

namespace sqm {

// Any value other than Utc, UtcPlus1 and UtcPlus2 behaves as Local.
enum class TimeBase : std::int32_t { Local = 0, Utc = 1, UtcPlus1 = 2, UtcPlus2 = 3 };

// How FITS times without a zone are read. The numbers are the window's choice positions and
// stay fixed; any other value behaves as CentralEuropean.
enum class FitsTimeBase : std::uint32_t {
    Automatic = 0,        // from TIMESYS, UTC when it is missing
    CentralEuropean = 1,  // local time of Austria and Germany (CET/CEST)
    Utc = 2,
    UtcPlus1 = 3,
    UtcPlus2 = 4,
};

}  // namespace sqm
