/*
 * Converts between UTC seconds since 1970, calendar fields and text, in fixed offsets or in
 * Central European time. Reading runs from parseTimestamp through the pattern matchers and
 * daysFromCivil to seconds; writing runs from an instant through wholeSeconds and fieldsOfSeconds
 * to formatSeconds. Both directions share centralEuropeanOffset: formatting asks it once, parsing
 * asks it about two candidate readings. Unusable input is thrown as Error, except that shownOffset
 * and wallClockText answer with nothing or a fallback.
 */
#include "time/instant.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/text.h"
#include "time/timestamp_pattern.h"

namespace sqm {
namespace {

constexpr const char* outOfRangeMessage = "Zeitpunkt ausserhalb des unterstuetzten Bereichs.";
constexpr const char* invalidDateMessage = "Ungueltiges Datum (unterstuetzt: 1970 bis 9999).";
// The Central European rule holds in its present form from this year on.
constexpr int firstCentralEuropeanYear = 1996;

bool isLeapYear(int year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be 1 to 12, since it indexes the table unchecked.
int monthLength(int year, int month) noexcept {
    static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

bool isShowable(double instant) noexcept { return std::isfinite(instant) && instant >= 0 && instant <= latestInstant; }

// The whole seconds of an instant that may be converted, refused otherwise.
std::int64_t wholeSeconds(double instant) {
    if (!isShowable(instant)) throw Error(outOfRangeMessage);
    // Rounding down keeps 59.9 in second 59, so a shown time never runs ahead of the instant.
    return static_cast<std::int64_t>(std::floor(instant));
}

// Our own calendar routine instead of gmtime: identical on every platform and never failing
// inside the supported range.
UtcFields fieldsOfSeconds(std::int64_t seconds) {
    // Seconds must not be negative: division and remainder truncate toward zero and would give a
    // negative second of the day.
    const std::int64_t days = seconds / 86400;
    const std::int64_t secondOfDay = seconds % 86400;
    // Days since 0000-03-01, so that the leap day ends each 400-year era's year.
    const std::int64_t shifted = days + 719468;
    const std::int64_t era = shifted / 146097;
    const std::int64_t dayOfEra = shifted - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 gives whole years. For
    // 1970-01-01 the day of the era is 135080: (135080 - 92 + 3 - 0) / 365 gives year 369 of era
    // 4, and day 306 counted from 1 March.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // March to July last 153 days, and the month lengths repeat from August, so this integer line
    // finds the month without a table. Day 306 gives 1532 / 153 = 10, which is January.
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;

    UtcFields fields;
    // January and February close a year that began in March, so they belong to the next calendar
    // year: 369 + 1600 + 1 = 1970.
    fields.year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    fields.month = static_cast<int>(month);
    fields.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    fields.hour = static_cast<int>(secondOfDay / 3600);
    fields.minute = static_cast<int>(secondOfDay / 60 % 60);
    fields.second = static_cast<int>(secondOfDay % 60);
    // Day 0 was a Thursday, hence the 4; Sunday counts as 0.
    fields.weekday = static_cast<int>((days + 4) % 7);
    fields.yearDay = static_cast<int>(days - daysFromCivil(fields.year, 1, 1));
    return fields;
}

std::string formatSeconds(std::int64_t seconds) {
    const UtcFields f = fieldsOfSeconds(seconds);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                  f.minute, f.second);
    return buffer;
}

// Expects nothing but digits, and few enough to fit an int; an empty view gives 0.
int decimal(std::string_view digits) noexcept {
    int value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
}

// The trim rule of the CSV cells, without a copy.
void trimInPlace(std::string& text) {
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    if (last == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(last + 1);
    // A character to keep was found above, so this search cannot come back empty-handed.
    text.erase(0, text.find_first_not_of(" \t\r\n"));
}

// The instant at 01:00 UTC on the last Sunday of a month with 31 days.
double lastSundayOneOClock(int year, int month) {
    const std::int64_t lastDay = daysFromCivil(year, month, 31);
    // The remainder is the weekday of the 31st, with Sunday as 0, and so the number of days to
    // step back. 31 October 2024 is a Thursday (4), which leads to the 27th.
    const std::int64_t sunday = lastDay - (lastDay + 4) % 7;
    return static_cast<double>(sunday) * 86400.0 + 3600.0;
}

}  // namespace

std::int64_t daysFromCivil(int year, int month, int day) {
    // The month is tested before monthLength is called, which keeps the table index in range.
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > monthLength(year, month)) {
        throw Error(invalidDateMessage);
    }
    const std::int64_t y = year - 1;
    // Counts the days of all full years before this one, with their leap days. For 1970-01-01 that
    // is 718685 + 492 - 19 + 4 + 1 - 719163 = 0.
    std::int64_t days = 365 * y + y / 4 - y / 100 + y / 400 + day - 719163;
    for (int m = 1; m < month; ++m) days += monthLength(year, m);
    return days;
}

UtcFields utcFields(double instant) { return fieldsOfSeconds(wholeSeconds(instant)); }

int centralEuropeanOffset(double utc) {
    const int year = utcFields(utc).year;
    if (year < firstCentralEuropeanYear) throw Error("MEZ/MESZ vor 1996: bitte festen UTC-Versatz waehlen.");
    if (year > 9999) throw Error(invalidDateMessage);
    const double summerStart = lastSundayOneOClock(year, 3);
    const double summerEnd = lastSundayOneOClock(year, 10);
    // The start belongs to summer time and the end already to winter time, so each changeover
    // instant has exactly one offset.
    return utc >= summerStart && utc < summerEnd ? 7200 : 3600;
}

// A zone written in the text wins over base, which is used only when there is none. The text stays
// changed even when an Error is thrown, and the messages quote that changed form.
double parseTimestamp(std::string& text, TimeBase base) {
    // In place: the caller's text carries the trimmed, reordered form, and a log of a million
    // rows should not pay an allocation for it.
    trimInPlace(text);
    if (const auto german = matchGermanDate(text)) {
        // "dd.mm.yyyy" and "yyyy-mm-dd" have the same length, so the rest stays where it is.
        const char reordered[10] = {german->year[0],  german->year[1], german->year[2], german->year[3], '-',
                                    german->month[0], german->month[1], '-',           german->day[0],  german->day[1]};
        std::copy(reordered, reordered + 10, text.begin());
    }
    const auto parts = matchIsoTimestamp(text);
    if (!parts) throw Error("Datum mit Uhrzeit erwartet: " + text);

    const int hour = decimal(parts->hour);
    const int minute = decimal(parts->minute);
    const int second = decimal(parts->second);
    if (hour > 23 || minute > 59 || second > 59) {
        throw Error("Ungueltige Uhrzeit (Schaltsekunden nicht unterstuetzt): " + text);
    }
    const std::int64_t days = daysFromCivil(decimal(parts->year), decimal(parts->month), decimal(parts->day));
    double t = static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;

    if (!parts->fraction.empty()) {
        std::string fraction = "0";
        fraction.append(parts->fraction);
        t += parseNumber(fraction);
    }

    if (!parts->zone.empty()) {
        const char sign = parts->zone[0];
        if (sign == 'Z' || sign == 'z') return t;
        std::string digits;
        for (const char c : parts->zone.substr(1)) {
            if (c != ':') digits.push_back(c);
        }
        const int zoneHours = decimal(std::string_view(digits).substr(0, 2));
        // With the colon dropped, +05:30 and +0530 read alike; without minute digits the view is
        // empty and counts as 0.
        const int zoneMinutes = decimal(std::string_view(digits).substr(2, 2));
        if (zoneHours >= 15 || zoneMinutes >= 60 || (zoneHours == 14 && zoneMinutes != 0)) {
            throw Error("Ungueltiger Zeitzonenversatz.");
        }
        const double offset = zoneHours * 3600.0 + zoneMinutes * 60.0;
        // The offset is what local time is ahead of UTC, so it is taken off: 12:00 at +02:00 is
        // 10:00 UTC.
        return sign == '-' ? t + offset : t - offset;
    }

    switch (base) {
        case TimeBase::Utc: return t;
        case TimeBase::UtcPlus1: return t - 3600;
        case TimeBase::UtcPlus2: return t - 7200;
        default: break;
    }
    // A local time is read as winter time and as summer time; the rule must confirm exactly one
    // reading, else the hour is repeated (October) or skipped (March).
    const double winter = t - 3600;
    const double summer = t - 7200;
    const int winterOffset = centralEuropeanOffset(winter);
    const int summerOffset = centralEuropeanOffset(summer);
    // On 27 October 2024, 02:30 reads as 01:30 UTC in winter time and 00:30 UTC in summer time,
    // and the rule confirms both. On 31 March 2024 the same clock time gives the same two UTC
    // times, but the rule confirms neither, which ends in the refusal further down.
    if (summerOffset == 7200 && winterOffset == 3600) {
        throw Error("Doppelte Ortszeit bei Winterzeit-Umstellung: UTC+1 oder UTC+2 waehlen.");
    }
    if (winterOffset == 3600) return winter;
    if (summerOffset != 7200) throw Error("Diese Ortszeit existiert bei der Sommerzeit-Umstellung nicht.");
    return summer;
}

std::string formatUtc(double instant) { return formatSeconds(wholeSeconds(instant)); }

int timeBaseOffset(double utc, TimeBase base) {
    switch (base) {
        case TimeBase::Utc: return 0;
        case TimeBase::UtcPlus1: return 3600;
        case TimeBase::UtcPlus2: return 7200;
        default: return centralEuropeanOffset(utc);
    }
}

std::optional<int> shownOffset(double utc, TimeBase base) noexcept {
    const bool centralEuropean = base != TimeBase::Utc && base != TimeBase::UtcPlus1 && base != TimeBase::UtcPlus2;
    // Asked before the rule, so that the refusal of the years up to 1995 costs no exception.
    if (centralEuropean &&
        (!isShowable(utc) || fieldsOfSeconds(static_cast<std::int64_t>(std::floor(utc))).year < firstCentralEuropeanYear)) {
        return std::nullopt;
    }
    try {
        const int offset = timeBaseOffset(utc, base);
        // The shifted instant has to be showable too, as it is the one that gets formatted. With a
        // fixed base it is the only one tested: -1800 in UtcPlus1 lands on 1800 and is accepted.
        if (!isShowable(utc + offset)) return std::nullopt;
        return offset;
    } catch (...) {
        return std::nullopt;
    }
}

std::string wallClockText(double utc, TimeBase base) {
    if (const auto offset = shownOffset(utc, base)) return formatSeconds(static_cast<std::int64_t>(std::floor(utc + *offset)));
    // Without a usable offset the time is shown in UTC and marked so; the text is empty only if
    // UTC cannot be shown either.
    if (isShowable(utc)) return formatUtc(utc) + " UTC";
    return {};
}

std::string formatInTimeBase(double instant, TimeBase base) {
    // The offset is looked up for the unshifted UTC instant, then used for both the suffix and the
    // shift, so the two always agree. Unlike wallClockText, this throws when the rule or the range
    // refuses.
    const int offset = timeBaseOffset(instant, base);
    const char* suffix = base == TimeBase::Utc ? " UTC" : offset == 3600 ? " +01:00" : " +02:00";
    return formatSeconds(wholeSeconds(instant + offset)) + suffix;
}

}  // namespace sqm
