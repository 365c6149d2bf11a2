// The two shapes of date-time text the system reads, matched by hand: the patterns
//   German: ^(\d{2})\.(\d{2})\.(\d{4})(.*)$
//   ISO:    ^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})([.,]\d+)?([Zz]|[+-]\d{2}:?\d{2})?$
// with ECMAScript meaning ("." is any byte but CR and LF, \d is 0-9). A regular-expression
// engine costs microseconds per text, too slow for logs of a million rows; a test holds these
// matchers to exactly what the patterns accept.
#pragma once

#include <optional>
#include <string_view>

namespace sqm {

struct GermanDateParts {
    std::string_view day, month, year, rest;
};

struct IsoTimestampParts {
    std::string_view year, month, day, hour, minute, second;
    std::string_view fraction;  // with its "." or ","; empty when absent
    std::string_view zone;      // "Z", "z", "+hh:mm", "-hhmm"; empty when absent
};

std::optional<GermanDateParts> matchGermanDate(std::string_view text) noexcept;
std::optional<IsoTimestampParts> matchIsoTimestamp(std::string_view text) noexcept;

}  // namespace sqm
