// Angles and plain numbers as people and programs write a place: "48.2083", "+48 12 30",
// "48:12:30.5", "16d22m30s", "48.2 N". Read the same wherever a site comes from (the user's
// option, an image's header, a log's Position line).
#pragma once

#include <optional>
#include <string_view>

namespace sqm {

// One unsigned decimal field ("48", "30.5"): digits with at most one point, nothing else.
std::optional<double> unsignedDecimal(std::string_view text);

// An angle in degrees from a decimal number ("48.2083", "-16.5") or sexagesimal text
// ("+48 12 30", "48:12:30.5", "-0 30 00", "16d22m30s"), with an optional compass letter at
// its end. Absent when the text is not an angle or lies beyond +-limit. Never throws.
std::optional<double> parseAngle(std::string_view text, double limit);

}  // namespace sqm
