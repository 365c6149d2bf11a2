// The clock check as the one JSON object `velmora clock --json` prints: the suggestion or null,
// the reason there is none, the remark on what the offset looks like (both "" when there is
// nothing to say), and the three estimates in the order header, sky, twilight.
#pragma once

#include <string>
#include <string_view>

#include "clock/clock_check.h"

namespace sqm::cli {

// One JSON object and a line end. Numbers are written with '.' whatever the locale, and a
// value that is not finite as null; strings are escaped and stay UTF-8.
std::string clockCheckJson(const ClockCheck& check);

// A JSON string literal, quotes included.
std::string jsonString(std::string_view text);

}  // namespace sqm::cli
