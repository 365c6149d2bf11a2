/*
 * Pins down the conversions between instants, held as a double of seconds since 1970 in UTC, and
 * calendar dates, typed timestamps and wall-clock text. Many expected instants come from utc(),
 * which rests on daysFromCivil, so that function is itself checked against plain numbers. Refusals
 * are checked by comparing the whole message that messageOf returns. The ends of the range, the
 * start of the local rule in 1996 and the two yearly clock changes are probed on both sides.
 */
#include "time/instant.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "support/messages.h"

namespace sqm {
namespace {

// The tests compare these texts in full, so a change of wording in the time code has to be made
// here too.
const std::string outOfRange = "Zeitpunkt ausserhalb des unterstuetzten Bereichs.";
const std::string invalidDate = "Ungueltiges Datum (unterstuetzt: 1970 bis 9999).";
const std::string before1996 = "MEZ/MESZ vor 1996: bitte festen UTC-Versatz waehlen.";
const std::string ambiguous = "Doppelte Ortszeit bei Winterzeit-Umstellung: UTC+1 oder UTC+2 waehlen.";
const std::string nonExistent = "Diese Ortszeit existiert bei der Sommerzeit-Umstellung nicht.";
const std::string badZone = "Ungueltiger Zeitzonenversatz.";

using test::messageOf;

// The instant of a UTC date and time.
double utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    // The cast comes first, so the product is formed in double; even the last second of 9999 is
    // far below 2^53 and stays exact. The clock fields are added unchecked.
    return static_cast<double>(daysFromCivil(year, month, day)) * 86400.0 + hour * 3600 + minute * 60 + second;
}

// parseTimestamp rewrites the string it is given, so the constant texts of the tables go in as a
// copy.
double parse(const std::string& text, TimeBase base) {
    std::string copy = text;
    return parseTimestamp(copy, base);
}

// The numbers can be checked by hand: 2000-03-01 is 30 years of 365 days, 7 leap days from 1972 to
// 1996, then 31 + 29 days, which makes 11017.
TEST(DaysFromCivil, CountsDaysSinceTheEpoch) {
    EXPECT_EQ(daysFromCivil(1970, 1, 1), 0);
    EXPECT_EQ(daysFromCivil(1970, 3, 1), 59);
    EXPECT_EQ(daysFromCivil(2000, 3, 1), 11017);  // 2000 is a leap year
    EXPECT_EQ(daysFromCivil(2024, 2, 29), 19782);
    EXPECT_EQ(daysFromCivil(9999, 12, 31), 2932896);
}

TEST(DaysFromCivil, RefusesDatesOutsideTheCalendar) {
    // One step beyond each limit: the years on both sides of the range, 29 February in common
    // years, and months and days that are zero or too large.
    const std::vector<std::array<int, 3>> cases = {
        {1969, 12, 31}, {10000, 1, 1}, {2023, 2, 29}, {2100, 2, 29},  // 2100 is no leap year
        {2024, 0, 1},   {2024, 13, 1}, {2024, 4, 31}, {2024, 1, 0},
    };
    for (const auto& [year, month, day] : cases) {
        EXPECT_EQ(messageOf([&] { daysFromCivil(year, month, day); }), invalidDate) << year << "-" << month << "-" << day;
    }
}

// The fraction .999 must not carry over into 1 March. Weekdays count from Sunday as 0 and yearDay
// starts at 0, so 29 February is 31 + 28 = 59.
TEST(UtcFields, BreaksDownAnInstantRoundedDown) {
    const UtcFields f = utcFields(utc(2024, 2, 29, 23, 59, 59) + 0.999);
    EXPECT_EQ(f.year, 2024);
    EXPECT_EQ(f.month, 2);
    EXPECT_EQ(f.day, 29);
    EXPECT_EQ(f.hour, 23);
    EXPECT_EQ(f.minute, 59);
    EXPECT_EQ(f.second, 59);
    EXPECT_EQ(f.weekday, 4);  // a Thursday
    EXPECT_EQ(f.yearDay, 59);
}

// Every day of the supported range maps back to the date it came from.
TEST(UtcFields, InvertsDaysFromCivilOnEveryDay) {
    // The expected date is carried forward by a small calendar of its own, so an error shared by
    // daysFromCivil and utcFields cannot cancel out.
    int year = 1970, month = 1, day = 1;
    for (std::int64_t days = 0; days <= daysFromCivil(9999, 12, 31); ++days) {
        const UtcFields f = utcFields(static_cast<double>(days) * 86400.0 + 43200.0);
        // Packs the date into one number, 2024-02-29 as 20240229. ASSERT stops at the first wrong
        // day instead of reporting up to 2932897 of them.
        ASSERT_EQ(f.year * 10000 + f.month * 100 + f.day, year * 10000 + month * 100 + day) << days;
        // Day 0, 1 January 1970, was a Thursday, hence the 4.
        ASSERT_EQ(f.weekday, (days + 4) % 7);
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int lengths[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (++day > lengths[month - 1]) {
            day = 1;
            if (++month > 12) month = 1, ++year;
        }
    }
}

TEST(UtcFields, RefusesInstantsOutsideTheRange) {
    // 253402300800 is the first second of the year 10000. -0.5 would pass if it were cut towards
    // zero before the check, and NaN would pass a check that only asks whether it is too small or
    // too large.
    for (const double instant : {-1.0, -0.5, 253402300800.0, std::nan(""), HUGE_VAL}) {
        EXPECT_EQ(messageOf([&] { utcFields(instant); }), outOfRange) << instant;
    }
}

TEST(FormatUtc, PrintsTheEndsOfTheRangeAndDropsFractions) {
    EXPECT_EQ(formatUtc(0), "1970-01-01 00:00:00");
    // The last second is 2932896 days times 86400 plus 86399.
    EXPECT_EQ(formatUtc(253402300799.0), "9999-12-31 23:59:59");
    EXPECT_EQ(formatUtc(utc(2024, 2, 1, 21) + 0.9999), "2024-02-01 21:00:00");
    EXPECT_EQ(messageOf([] { formatUtc(253402300800.0); }), outOfRange);
    EXPECT_EQ(messageOf([] { formatUtc(-1); }), outOfRange);
}

TEST(CentralEuropeanOffset, SwitchesAtOneOClockUtcOnTheLastSundays) {
    // Each change is probed one second before and exactly at 01:00 UTC; the fractions show that
    // part of a second does not bring the change forward.
    EXPECT_EQ(centralEuropeanOffset(utc(2024, 3, 31, 0, 59, 59)), 3600);
    EXPECT_EQ(centralEuropeanOffset(utc(2024, 3, 31, 0, 59, 59) + 0.5), 3600);
    EXPECT_EQ(centralEuropeanOffset(utc(2024, 3, 31, 1)), 7200);
    EXPECT_EQ(centralEuropeanOffset(utc(2024, 10, 27, 0, 59, 59) + 0.999), 7200);
    EXPECT_EQ(centralEuropeanOffset(utc(2024, 10, 27, 1)), 3600);
    EXPECT_EQ(centralEuropeanOffset(utc(2023, 3, 26, 1)), 7200);   // 31st falls on a Friday
    EXPECT_EQ(centralEuropeanOffset(utc(2020, 10, 25, 1)), 3600);  // last Sunday the 25th
    EXPECT_EQ(centralEuropeanOffset(utc(1996, 1, 1)), 3600);
    // The offset is still given here, although adding it would lead into the year 10000.
    EXPECT_EQ(centralEuropeanOffset(utc(9999, 12, 31, 23, 59, 59)), 3600);
}

TEST(CentralEuropeanOffset, RefusesYearsBefore1996) {
    EXPECT_EQ(messageOf([] { centralEuropeanOffset(utc(1995, 12, 31, 23, 59, 59)); }), before1996);
    // An instant before 1970 is also before 1996; the range message takes precedence.
    EXPECT_EQ(messageOf([] { centralEuropeanOffset(-1); }), outOfRange);
}

struct ParseCase {
    std::string text;
    TimeBase base;
    double expected;
};

TEST(ParseTimestamp, ReadsTheAcceptedForms) {
    const double evening = utc(2023, 12, 31, 21, 30);
    // A zone written in the text wins over the time base: 12:00:00,25 with +01:30 gives 10:30 UTC
    // plus 0.25 s even under Utc. Offsets up to 14:00 are accepted in both directions. The unknown
    // base 7 reads this winter time as UTC+1.
    const std::vector<ParseCase> cases = {
        {"31.12.2023 21:30:00", TimeBase::Utc, evening},
        {"2023-12-31 21:30:00", TimeBase::Utc, evening},
        {"2023-12-31T21:30:00Z", TimeBase::Local, evening},
        {"2023-12-31t21:30:00z", TimeBase::UtcPlus2, evening},
        {" \t2023-12-31T21:30:00\r\n", TimeBase::Utc, evening},
        {"31.12.2023T21:30:00", TimeBase::Utc, evening},
        {"31.12.2023 21:30:00", TimeBase::UtcPlus1, evening - 3600},
        {"31.12.2023 21:30:00", TimeBase::UtcPlus2, evening - 7200},
        {"31.12.2023 21:30:00", TimeBase::Local, evening - 3600},
        {"31.12.2023 21:30:00", static_cast<TimeBase>(7), evening - 3600},
        {"2024-01-01T12:00:00,25+01:30", TimeBase::Utc, utc(2024, 1, 1, 10, 30) + 0.25},
        {"2024-01-01T12:00:00.5-0230", TimeBase::Utc, utc(2024, 1, 1, 14, 30) + 0.5},
        {"2024-01-01T12:00:00+1400", TimeBase::Utc, utc(2023, 12, 31, 22)},
        {"2024-01-01T12:00:00-14:00", TimeBase::Local, utc(2024, 1, 2, 2)},
        {"2024-01-01T12:00:00+00:59", TimeBase::Utc, utc(2024, 1, 1, 11, 1)},
        {"1970-01-01 00:00:00", TimeBase::Utc, 0},
        {"1970-01-01 00:30:00", TimeBase::UtcPlus1, -1800},  // fails only when printed
        {"9999-12-31 23:59:59", TimeBase::Utc, 253402300799.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(parse(c.text, c.base), c.expected) << c.text;
    }
}

// Under the Central European rule around both changes of 2024.
TEST(ParseTimestamp, ReadsLocalTimeByTheCentralEuropeanRule) {
    // These two wall-clock times are neighbours: 01:59:59 at +01:00 and 03:00:00 at +02:00 lie one
    // second apart, because the hour between them is skipped.
    EXPECT_EQ(parse("2024-03-31 01:59:59", TimeBase::Local), utc(2024, 3, 31, 0, 59, 59));
    EXPECT_EQ(parse("2024-03-31 03:00:00", TimeBase::Local), utc(2024, 3, 31, 1));
    // In autumn the hour from 02:00 occurs twice, so the last clear time before it is read at
    // +02:00 and the first one after it at +01:00.
    EXPECT_EQ(parse("2024-10-27 01:59:59", TimeBase::Local), utc(2024, 10, 26, 23, 59, 59));
    EXPECT_EQ(parse("2024-10-27 03:00:00", TimeBase::Local), utc(2024, 10, 27, 2));
    EXPECT_EQ(parse("2024-07-01 14:00:00", TimeBase::Local), utc(2024, 7, 1, 12));
    // The earliest local time accepted: read at +02:00 it is 00:00 UTC, which is just inside 1996.
    // The Utc line below shows that the limit concerns local time only.
    EXPECT_EQ(parse("1996-01-01 02:00:00", TimeBase::Local), utc(1996, 1, 1, 1));
    EXPECT_EQ(parse("1996-01-01 00:30:00", TimeBase::Utc), utc(1996, 1, 1, 0, 30));
}

TEST(ParseTimestamp, RefusesWithTheMessageOfTheFault) {
    // The message quotes the text after trimming and after a German date was turned into ISO
    // order. The clock time is checked before the date, so 2023-02-29 24:00:00 complains about the
    // time. Zones fail above 14:00 or with 60 minutes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"31.12.2023", "Datum mit Uhrzeit erwartet: 2023-12-31"},
        {" 31.12.2023 21:30 ", "Datum mit Uhrzeit erwartet: 2023-12-31 21:30"},
        {"2023-12-31  21:30:00", "Datum mit Uhrzeit erwartet: 2023-12-31  21:30:00"},
        {"2023-12-31 21:30:00 Z", "Datum mit Uhrzeit erwartet: 2023-12-31 21:30:00 Z"},
        {"2023-12-31 21:30:00+01", "Datum mit Uhrzeit erwartet: 2023-12-31 21:30:00+01"},
        {"2023-12-31 21:30:00.", "Datum mit Uhrzeit erwartet: 2023-12-31 21:30:00."},
        {"2023-12-31 1:30:00", "Datum mit Uhrzeit erwartet: 2023-12-31 1:30:00"},
        {"", "Datum mit Uhrzeit erwartet: "},
        {"2024-06-30 23:59:60", "Ungueltige Uhrzeit (Schaltsekunden nicht unterstuetzt): 2024-06-30 23:59:60"},
        {"30.06.2024 24:00:00", "Ungueltige Uhrzeit (Schaltsekunden nicht unterstuetzt): 2024-06-30 24:00:00"},
        {"2024-06-30 12:60:00", "Ungueltige Uhrzeit (Schaltsekunden nicht unterstuetzt): 2024-06-30 12:60:00"},
        {"2023-02-29 24:00:00", "Ungueltige Uhrzeit (Schaltsekunden nicht unterstuetzt): 2023-02-29 24:00:00"},
        {"2023-02-29 12:00:00", invalidDate},
        {"1969-12-31 23:00:00Z", invalidDate},
        {"2024-00-10 12:00:00", invalidDate},
        {"2024-01-01T12:00:00+14:30", badZone},
        {"2024-01-01T12:00:00+15:00", badZone},
        {"2024-01-01T12:00:00-0060", badZone},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(messageOf([&] { parse(text, TimeBase::Utc); }), message) << text;
    }
}

TEST(ParseTimestamp, RefusesRepeatedSkippedAndEarlyLocalTimes) {
    // 02:30 on 27 October could be 00:30 or 01:30 UTC, so it is refused rather than guessed. 00:30
    // on 1 January 1970 lies before the epoch at either offset and therefore gets the range
    // message, not the one about 1996.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2024-03-31 02:30:00", nonExistent},
        {"2024-03-31 02:00:00", nonExistent},
        {"2024-10-27 02:30:00", ambiguous},
        {"2024-10-27 02:00:00", ambiguous},
        {"2024-10-27 02:59:59", ambiguous},
        {"1995-06-01 12:00:00", before1996},
        {"1996-01-01 00:59:59", before1996},
        // the summer reading of the second hour of 1996 still lies in 1995
        {"1996-01-01 01:59:59", before1996},
        {"1970-01-01 00:30:00", outOfRange},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(messageOf([&] { parse(text, TimeBase::Local); }), message) << text;
    }
}

TEST(ParseTimestamp, LeavesTheTrimmedIsoTextInTheCallersString) {
    std::string text = "  01.02.2024 21:00:00\t";
    parseTimestamp(text, TimeBase::Utc);
    EXPECT_EQ(text, "2024-02-01 21:00:00");
    // The string is rewritten before its form is judged, so a refused text is left trimmed and in
    // ISO order as well.
    std::string bad = "\t01.02.2024 x";
    EXPECT_EQ(messageOf([&] { parseTimestamp(bad, TimeBase::Utc); }), "Datum mit Uhrzeit erwartet: 2024-02-01 x");
    EXPECT_EQ(bad, "2024-02-01 x");
}

TEST(FormatInTimeBase, ShowsTheWallClockTimeWithItsSuffix) {
    EXPECT_EQ(formatInTimeBase(utc(2024, 7, 1, 12), TimeBase::Local), "2024-07-01 14:00:00 +02:00");
    EXPECT_EQ(formatInTimeBase(utc(2024, 1, 1, 12), TimeBase::Local), "2024-01-01 13:00:00 +01:00");
    EXPECT_EQ(formatInTimeBase(utc(2024, 7, 1, 12), TimeBase::Utc), "2024-07-01 12:00:00 UTC");
    EXPECT_EQ(formatInTimeBase(utc(2024, 1, 1, 0, 30), TimeBase::UtcPlus2), "2024-01-01 02:30:00 +02:00");
    EXPECT_EQ(formatInTimeBase(utc(2024, 1, 1, 0, 30), TimeBase::UtcPlus1), "2024-01-01 01:30:00 +01:00");
    EXPECT_EQ(formatInTimeBase(utc(2024, 1, 1, 0, 30), static_cast<TimeBase>(-1)), "2024-01-01 01:30:00 +01:00");
    // The last second of summer time. The wall clock shows 02:59:59 again an hour later, and only
    // the suffix tells the two apart.
    EXPECT_EQ(formatInTimeBase(utc(2024, 10, 27, 0, 59, 59) + 0.7, TimeBase::Local), "2024-10-27 02:59:59 +02:00");
}

TEST(FormatInTimeBase, RefusesWallClockTimesOutsideTheRange) {
    // The shifted time has to be in range, not the instant: -1800 + 3600 is 1800 and passes, -3601
    // + 3600 is -1 and fails. At the upper end the sum is 253402300800, one second too far.
    EXPECT_EQ(formatInTimeBase(-1800, TimeBase::UtcPlus1), "1970-01-01 00:30:00 +01:00");
    EXPECT_EQ(messageOf([] { formatInTimeBase(-3601, TimeBase::UtcPlus1); }), outOfRange);
    EXPECT_EQ(messageOf([] { formatInTimeBase(253402300799.0 - 3599, TimeBase::UtcPlus1); }), outOfRange);
    EXPECT_EQ(messageOf([] { formatInTimeBase(utc(1990, 1, 1), TimeBase::Local); }), before1996);
    EXPECT_EQ(messageOf([] { formatInTimeBase(std::nan(""), TimeBase::Utc); }), outOfRange);
}

// The exposure column and the chart ask for the wall clock of instants the time base may not
// be able to show; they get UTC with " UTC" instead, or nothing, never an exception.
TEST(WallClockText, ShowsTheTimeBaseOrElseUtc) {
    // An empty offset marks the fallback to UTC; the text is empty when UTC cannot show the
    // instant either, as for -1800 and NaN. A Utc base that works has offset 0 and no suffix.
    const struct {
        double instant;
        TimeBase base;
        std::optional<int> offset;
        const char* text;
    } cases[] = {
        {utc(2024, 7, 1, 12), TimeBase::Local, 7200, "2024-07-01 14:00:00"},
        {utc(2024, 1, 1, 12), static_cast<TimeBase>(7), 3600, "2024-01-01 13:00:00"},
        {utc(1996, 1, 1, 0, 0, 10), TimeBase::Local, 3600, "1996-01-01 01:00:10"},
        {utc(1995, 12, 31, 23, 59, 59), TimeBase::Local, std::nullopt, "1995-12-31 23:59:59 UTC"},
        {10.5, TimeBase::Local, std::nullopt, "1970-01-01 00:00:10 UTC"},
        {10, TimeBase::Utc, 0, "1970-01-01 00:00:10"},
        {10, TimeBase::UtcPlus2, 7200, "1970-01-01 02:00:10"},
        {-1800, TimeBase::UtcPlus1, 3600, "1970-01-01 00:30:00"},
        {-1800, TimeBase::Utc, std::nullopt, ""},
        {latestInstant, TimeBase::UtcPlus1, std::nullopt, "9999-12-31 23:59:59 UTC"},
        {std::nan(""), TimeBase::Local, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // Both functions are checked on the same row because they must agree on whether the time
        // base can show the instant.
        EXPECT_EQ(shownOffset(c.instant, c.base), c.offset) << c.text;
        EXPECT_EQ(wallClockText(c.instant, c.base), c.text);
    }
}

}  // namespace
}  // namespace sqm
