// How a date-time text without zone designator is read and how an instant is shown.
#pragma once

#include <cstdint>

namespace sqm {

// Any value other than Utc, UtcPlus1 and UtcPlus2 behaves as Local.
enum class TimeBase : std::int32_t { Local = 0, Utc = 1, UtcPlus1 = 2, UtcPlus2 = 3 };

}  // namespace sqm
