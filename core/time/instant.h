// UTC instants: the civil calendar, the Central European zone rule, reading date-time texts
// under a time base and printing instants. An instant is a double holding seconds since
// 1970-01-01 00:00:00 UTC, possibly with a fraction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "time/time_base.h"

namespace sqm {

// The latest instant that can be converted or printed: 9999-12-31 23:59:59 UTC.
inline constexpr double latestInstant = 253402300799.0;

// The calendar fields of an instant rounded down to the whole second.
struct UtcFields {
    int year = 1970;
    int month = 1;     // 1..12
    int day = 1;       // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 4;   // 0 = Sunday
    int yearDay = 0;   // 0 = January 1
};

// Days since 1970-01-01 of a Gregorian date of the years 1970 to 9999.
std::int64_t daysFromCivil(int year, int month, int day);

UtcFields utcFields(double instant);

// Seconds east of UTC (3600 or 7200) in effect in Austria and Germany at a UTC instant of 1996
// or later.
int centralEuropeanOffset(double utc);

// Reads a date with time (ISO order or day.month.year) as a UTC instant. A zone designator in
// the text wins over the time base. The text is trimmed and a German date rewritten into ISO
// order in place; messages quote it in that state.
double parseTimestamp(std::string& text, TimeBase base);

// "YYYY-MM-DD hh:mm:ss" in UTC, fraction dropped.
std::string formatUtc(double instant);

// Seconds east of UTC with which the time base shows an instant: 0, 3600 or 7200 for the
// fixed bases, the Central European rule for Local and any other value (with its refusals).
// The preview list, the chart and formatInTimeBase all take their offset from here.
int timeBaseOffset(double utc, TimeBase base);

// The same offset, absent where the time base cannot show the instant: the Central European
// rule before 1996, or a wall-clock time outside 1970..9999. Never throws.
std::optional<int> shownOffset(double utc, TimeBase base) noexcept;

// The wall-clock time of the instant in the time base as "YYYY-MM-DD hh:mm:ss", without zone.
// Where the time base cannot show it (a camera whose clock went back to 1970 under the Central
// European rule), its UTC time followed by " UTC" instead; empty when not even UTC can show
// it. Never throws sqm::Error, so one odd image cannot stop a list.
std::string wallClockText(double utc, TimeBase base);

// The wall-clock time of the instant in the time base, followed by " UTC", " +01:00" or " +02:00".
std::string formatInTimeBase(double instant, TimeBase base);

}  // namespace sqm
