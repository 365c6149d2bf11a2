/*
 * Checks how the instant of an exposure is worked out from FITS header cards, first on headers
 * built in memory, then on whole files. Two tables drive the first part: one pairs cards and
 * options with an expected instant and the formula behind it, the other with the exact error
 * message. Between them and the file tests, a few tests look up one timestamp keyword on its own.
 * The file tests write an image to a temporary folder, stamp it, hand the stamped bytes to the
 * reader and check which HDU gave the result. The expected values lean on t0 and on the cards
 * dateObs and exptime300, so a change to one of these shifts results across the groups.
 */
#include "fits/exposure_time.h"
#include "files/stamp.h"
#include "fits_test_support.h"
#include "image/image_time.h"
#include "support/fits_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sqm {
namespace {

using test::card;
using test::concat;
using test::messageOf;
using test::extensionCards;
using test::fitsFile;
using test::fitsString;
using test::primaryCards;
using test::rawCard;

// Expected instants are seconds since 1970 in UTC, mostly written as an offset from this one, so a
// case shows its shift directly: t0 + 150 is half of a 300 second exposure later.
constexpr double t0 = 1709328600;  // 2024-03-01 21:30:00 UTC

// The second value picks the reference point: true asks for the middle of the exposure, false for
// its start. The first says how a time without a zone of its own is read. Automatic takes it as
// UTC, but only after TIMESYS has been checked; the other bases pass over TIMESYS, which is why a
// TT header works under them.
constexpr ExposureOptions automaticMid{FitsTimeBase::Automatic, true};
constexpr ExposureOptions automaticStart{FitsTimeBase::Automatic, false};
// This base follows daylight saving: 22:30 on 1 March is 21:30 UTC, while 14:00 on 1 July is 12:00
// UTC. It is therefore the one under which a local time can be missing or ambiguous.
constexpr ExposureOptions localStart{FitsTimeBase::CentralEuropean, false};
constexpr ExposureOptions utcMid{FitsTimeBase::Utc, true};
constexpr ExposureOptions utcStart{FitsTimeBase::Utc, false};
// With a fixed offset each local time has exactly one instant, so these two are what the message
// for a doubled autumn hour tells the user to choose. A zone written in the timestamp still wins:
// a text ending in Z stays UTC under UTC+2.
constexpr ExposureOptions plusOneStart{FitsTimeBase::UtcPlus1, false};
constexpr ExposureOptions plusTwoStart{FitsTimeBase::UtcPlus2, false};

// Feeds the cards one by one to the card parser, with no structural cards, END or block padding,
// so a case holds just the cards that matter to it. Nothing is inherited from another HDU here;
// merged headers are the file tests' subject.
FitsHeader headerFrom(const std::vector<std::string>& cards) {
    FitsHeader header;
    for (const std::string& c : cards) parseCard(header, c);
    return header;
}

// Quotes the value as a FITS string. The comment is part of the input and not decoration:
// "mid-exposure" or "end of exposure" behind a date changes which point of the exposure that date
// stands for.
std::string text(const char* keyword, const char* value, const char* comment = "") {
    return card(keyword, fitsString(value), comment);
}

// Leaves the value unquoted, and takes it as text so that a case can also give a malformed number
// such as 300s or a form such as 1E9.
std::string number(const char* keyword, const char* value) { return card(keyword, value); }

// Together with the next card this is the usual starting point: an exposure that begins at t0 and
// lasts 300 seconds. Its middle is t0 + 150. If a comment calls the same date the middle, the
// start is t0 - 150; if it calls it the end, the start is t0 - 300.
const std::string dateObs = text("DATE-OBS", "2024-03-01T21:30:00");
const std::string exptime300 = number("EXPTIME", "300");

// One header that must yield an instant. The order of the cards carries no meaning for the result:
// EXPTIME wins over EXPOSURE even where EXPOSURE comes first.
struct TimeCase {
    const char* name;
    std::vector<std::string> cards;
    ExposureOptions options;
    double instant;
    // The formula shown for the instant: the date keyword, then the shift, if there was one.
    // EXPTIME stands here for a duration taken from EXPOSURE too, while EXP appears under its own
    // name. A date used as it stands has no shift, even when an exposure time is present.
    const char* sourceText;
};

class ExposureTime : public ::testing::TestWithParam<TimeCase> {};

// Checks the formula along with the instant, because two different keywords or shifts could lead
// to the same number.
TEST_P(ExposureTime, DerivesInstantAndSource) {
    const TimeCase& c = GetParam();
    const ReferenceTime found = exposureTimeFromHeader(headerFrom(c.cards), c.options);
    // Allows four steps of a double, about a microsecond at this magnitude, since Julian days and
    // half exposures pass through floating-point arithmetic.
    EXPECT_DOUBLE_EQ(found.instant, c.instant);
    EXPECT_EQ(found.sourceText, c.sourceText);
    // A single header does not know its place in a file, so the index stays 0 here.
    EXPECT_EQ(found.hdu, 0);
}

// For a start, DATE-BEG goes before DATE-OBS, Julian dates before DATE-AVG, and DATE-AVG before
// DATE-END; for a middle, DATE-AVG goes before DATE-OBS. A bare date needs a companion time
// keyword, or the search moves on. Julian values count days: MJD 60000.5 lies 19413.5 days after
// 1970 began at MJD 40587, and times 86400 that is 1677326400. JD 2460000.5 equals MJD 60000, half
// a day or 43200 seconds earlier. Durations from 0 to 604800 seconds, both ends included, are
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Header, ExposureTime,
    ::testing::Values(
        // Reference point and keyword kinds.
        TimeCase{"StartPlusHalfExposure", {dateObs, exptime300}, automaticMid, t0 + 150, "DATE-OBS + EXPTIME/2"},
        TimeCase{"StartUnchanged", {dateObs, exptime300}, automaticStart, t0, "DATE-OBS"},
        TimeCase{"StartWithoutExposureTime", {dateObs}, automaticStart, t0, "DATE-OBS"},
        TimeCase{"ZeroExposureAccepted", {dateObs, number("EXPTIME", "0")}, automaticMid, t0, "DATE-OBS + EXPTIME/2"},
        TimeCase{"SevenDaysAccepted", {dateObs, number("EXPTIME", "604800")}, automaticMid, t0 + 302400,
                 "DATE-OBS + EXPTIME/2"},
        TimeCase{"ExposureKeywordWhenExptimeAbsent", {dateObs, number("EXPOSURE", "120")}, automaticMid, t0 + 60,
                 "DATE-OBS + EXPTIME/2"},
        TimeCase{"ExposureKeywordWhenExptimeEmpty", {dateObs, number("EXPTIME", ""), number("EXPOSURE", "120")},
                 automaticMid, t0 + 60, "DATE-OBS + EXPTIME/2"},
        TimeCase{"ExptimeBeforeExposure", {dateObs, number("EXPOSURE", "120"), exptime300}, automaticMid, t0 + 150,
                 "DATE-OBS + EXPTIME/2"},
        // DWARF smart telescopes write only EXP.
        TimeCase{"ExpWhenTheStandardKeywordsAreAbsent", {dateObs, number("EXP", "15.")}, automaticMid, t0 + 7.5,
                 "DATE-OBS + EXP/2"},
        TimeCase{"ExpMovesAMidTimeBack", {text("DATE-OBS", "2024-03-01T21:30:00", "MID-EXPOSURE"), number("EXP", "30")},
                 automaticStart, t0 - 15, "DATE-OBS - EXP/2"},
        TimeCase{"ExposureBeforeExp", {dateObs, number("EXP", "15"), number("EXPOSURE", "120")}, automaticMid, t0 + 60,
                 "DATE-OBS + EXPTIME/2"},
        TimeCase{"MidCommentKeptForMid", {text("DATE-OBS", "2024-03-01T21:30:00", "Mid-Exposure time"), exptime300},
                 automaticMid, t0, "DATE-OBS"},
        TimeCase{"MidCommentMovedBackForStart",
                 {text("DATE-OBS", "2024-03-01T21:30:00", "MID-EXPOSURE"), exptime300}, automaticStart, t0 - 150,
                 "DATE-OBS - EXPTIME/2"},
        TimeCase{"MiddleOfComment", {text("DATE-OBS", "2024-03-01T21:30:00", "Middle of exposure"), exptime300},
                 automaticStart, t0 - 150, "DATE-OBS - EXPTIME/2"},
        TimeCase{"MidpointComment", {text("DATE-OBS", "2024-03-01T21:30:00", "exposure MIDPOINT"), exptime300},
                 automaticStart, t0 - 150, "DATE-OBS - EXPTIME/2"},
        TimeCase{"EndOfCommentForMid", {text("DATE-OBS", "2024-03-01T21:30:00", "END OF exposure"), exptime300},
                 automaticMid, t0 - 150, "DATE-OBS - EXPTIME/2"},
        TimeCase{"EndOfCommentForStart", {text("DATE-OBS", "2024-03-01T21:30:00", "end of exposure"), exptime300},
                 automaticStart, t0 - 300, "DATE-OBS - EXPTIME"},
        TimeCase{"MiddleWinsOverEndInComment",
                 {text("DATE-OBS", "2024-03-01T21:30:00", "midpoint, not end of exposure"), exptime300}, automaticMid,
                 t0, "DATE-OBS"},
        TimeCase{"FractionKept", {text("DATE-OBS", "2024-03-01T21:30:00.25")}, automaticStart, t0 + 0.25, "DATE-OBS"},
        // Search order.
        TimeCase{"DateAvgWinsForMid", {text("DATE-AVG", "2024-03-01T21:30:00"), text("DATE-OBS", "2024-03-01T21:00:00"), exptime300},
                 automaticMid, t0, "DATE-AVG"},
        TimeCase{"DateObsWinsForStart", {text("DATE-AVG", "2024-03-01T21:30:00"), text("DATE-OBS", "2024-03-01T21:00:00"), exptime300},
                 automaticStart, t0 - 1800, "DATE-OBS"},
        TimeCase{"DateBegBeforeDateObs", {text("DATE-OBS", "2024-03-01T21:00:00"), text("DATE-BEG", "2024-03-01T21:30:00")},
                 automaticStart, t0, "DATE-BEG"},
        TimeCase{"DateAvgAloneForStart", {text("DATE-AVG", "2024-03-01T21:30:00"), exptime300}, automaticStart, t0 - 150,
                 "DATE-AVG - EXPTIME/2"},
        TimeCase{"DateEndForStart", {text("DATE-END", "2024-03-01T21:30:00"), exptime300}, automaticStart, t0 - 300,
                 "DATE-END - EXPTIME"},
        TimeCase{"DateEndForMid", {text("DATE-END", "2024-03-01T21:30:00"), exptime300}, automaticMid, t0 - 150,
                 "DATE-END - EXPTIME/2"},
        TimeCase{"DateAvgBeforeDateEnd",
                 {text("DATE-END", "2024-03-01T21:00:00"), text("DATE-AVG", "2024-03-01T21:30:00"), exptime300},
                 automaticStart, t0 - 150, "DATE-AVG - EXPTIME/2"},
        TimeCase{"JulianBeforeDateAvg", {text("DATE-AVG", "2024-03-01T21:30:00"), number("MJD-OBS", "60000.5")},
                 automaticStart, 1677326400, "MJD-OBS"},
        // Bare dates and their companion time keywords.
        TimeCase{"DateWithTimeObs", {text("DATE-OBS", "2024-03-01"), text("TIME-OBS", "21:30:00")}, automaticStart, t0,
                 "DATE-OBS"},
        TimeCase{"BareDateSkippedForJulian", {text("DATE-OBS", "2024-03-01"), number("MJD-OBS", "60000.5")},
                 automaticStart, 1677326400, "MJD-OBS"},
        TimeCase{"BareDateSkippedForDateEnd",
                 {text("DATE-OBS", "2024-03-01"), text("DATE-END", "2024-03-01T21:30:00"), exptime300}, automaticStart,
                 t0 - 300, "DATE-END - EXPTIME"},
        TimeCase{"DateBegWithTimeBeg",
                 {text("DATE-BEG", "2024-03-01"), text("TIME-BEG", "21:30:00"), text("TIME-OBS", "10:00:00")},
                 automaticStart, t0, "DATE-BEG"},
        TimeCase{"DateBegFallsBackToTimeObs", {text("DATE-BEG", "2024-03-01"), text("TIME-OBS", "21:30:00")},
                 automaticStart, t0, "DATE-BEG"},
        TimeCase{"DateEndWithTimeEnd",
                 {text("DATE-END", "2024-03-01"), text("TIME-END", "21:30:00"), text("TIME-OBS", "10:00:00"), exptime300},
                 automaticStart, t0 - 300, "DATE-END - EXPTIME"},
        TimeCase{"DateAvgWithTimeObs", {text("DATE-AVG", "2024-03-01"), text("TIME-OBS", "21:30:00")}, automaticMid, t0,
                 "DATE-AVG"},
        // Julian dates.
        TimeCase{"ModifiedJulian", {number("MJD-OBS", "60000.5")}, automaticStart, 1677326400, "MJD-OBS"},
        TimeCase{"Julian", {number("JD-OBS", "2460000.5")}, automaticStart, 1677283200, "JD-OBS"},
        TimeCase{"JulianUnderForcedUtc", {number("JD-OBS", "2460000.5")}, utcStart, 1677283200, "JD-OBS"},
        TimeCase{"JulianForMid", {number("MJD-OBS", "60000.5"), number("EXPTIME", "60")}, automaticMid, 1677326430,
                 "MJD-OBS + EXPTIME/2"},
        TimeCase{"JulianOrder",
                 {number("JD-OBS", "2460000.5"), number("JD-BEG", "2460000.5"), number("MJD-OBS", "60001"),
                  number("MJD-BEG", "60000.5")},
                 automaticStart, 1677326400, "MJD-BEG"},
        TimeCase{"EmptyJulianSkipped", {number("MJD-BEG", ""), number("JD-BEG", "2460000.5")}, automaticStart, 1677283200,
                 "JD-BEG"},
        // Time bases.
        TimeCase{"TimesysUtc", {text("TIMESYS", "UTC"), dateObs}, automaticStart, t0, "DATE-OBS"},
        TimeCase{"TimesysUt", {text("TIMESYS", "ut"), dateObs}, automaticStart, t0, "DATE-OBS"},
        TimeCase{"TimesysGmt", {text("TIMESYS", "Gmt"), dateObs}, automaticStart, t0, "DATE-OBS"},
        TimeCase{"TimesysEmpty", {text("TIMESYS", ""), dateObs}, automaticStart, t0, "DATE-OBS"},
        TimeCase{"TimesysIgnoredWhenUtcForced", {text("TIMESYS", "TT"), dateObs}, utcStart, t0, "DATE-OBS"},
        TimeCase{"LocalWinterTime", {text("TIMESYS", "TT"), text("DATE-OBS", "2024-03-01T22:30:00")}, localStart, t0,
                 "DATE-OBS"},
        TimeCase{"LocalSummerTime", {text("DATE-OBS", "2024-07-01T14:00:00")}, localStart, 1719835200, "DATE-OBS"},
        TimeCase{"FixedPlusOne", {text("TIMESYS", "TT"), text("DATE-OBS", "2024-03-01T22:30:00")}, plusOneStart, t0,
                 "DATE-OBS"},
        TimeCase{"FixedPlusTwo", {text("DATE-OBS", "2024-03-01T23:30:00")}, plusTwoStart, t0, "DATE-OBS"},
        TimeCase{"ZoneInTextWinsOverUtc", {text("DATE-OBS", "2024-03-01T22:30:00+01:00")}, utcStart, t0, "DATE-OBS"},
        TimeCase{"ZuluWinsOverFixedOffset", {text("DATE-OBS", "2024-03-01T21:30:00Z")}, plusTwoStart, t0, "DATE-OBS"},
        TimeCase{"UtcForcedForMid", {dateObs, exptime300}, utcMid, t0 + 150, "DATE-OBS + EXPTIME/2"}),
    test::CaseName());

// One header that must be refused. The message is compared as a whole, so rewording one in the
// program means changing it here as well.
struct FailureCase {
    const char* name;
    std::vector<std::string> cards;
    ExposureOptions options;
    const char* message;
};

class ExposureTimeFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ExposureTimeFailure, FailsWithItsMessage) {
    // Parsed outside the lambda on purpose: an error from parsing a card would fail the test
    // instead of passing for the message of the evaluation.
    const FitsHeader header = headerFrom(GetParam().cards);
    EXPECT_EQ(messageOf([&] { exposureTimeFromHeader(header, GetParam().options); }), GetParam().message);
}

// Also the answer to a date without a time of day: DATE-OBS with only TIME-BEG beside it counts as
// no timestamp, because TIME-BEG does not complete DATE-OBS.
constexpr const char* noTime = "Keine vollstaendige Aufnahmezeit im FITS-Header (DATE-OBS/DATE-BEG) gefunden.";
// Julian dates are taken as UTC, so a local or fixed-offset base contradicts them and is refused
// instead of being ignored.
constexpr const char* julianNeedsUtc = "Julianische Zeit: bitte FITS-Zeitbasis Automatisch/UTC waehlen.";
// Stands for a duration below 0 or above 604800 seconds: 604800 passes, 604800.5 does not. It is
// raised even when a start is asked for and DATE-OBS alone would have been enough.
constexpr const char* implausible = "Unplausible Belichtungsdauer.";
// An end can be turned into neither a middle nor a start without a duration. The same message
// serves a DATE-OBS whose comment says it marks the end.
constexpr const char* endWithoutExposure = "DATE-END ohne EXPTIME/EXPOSURE.";

// Failures differ in what they stop. TIMESYS is checked before a date is looked for, and a date
// that cannot be parsed ends the search even if a good DATE-END follows, unlike a bare date, which
// is skipped. The range 1970 to 9999 holds for the shifted result too: one second into 1970 minus
// half of 10 seconds is -4. MJD 40586 is the day before 1970. At the clock changes, 02:30 on 31
// March 2024 does not exist and 02:30 on 27 October 2024 occurs twice.
INSTANTIATE_TEST_SUITE_P(
    Header, ExposureTimeFailure,
    ::testing::Values(
        FailureCase{"TimesysTT", {text("TIMESYS", "TT"), dateObs}, automaticStart,
                    "TIMESYS='tt' wird nicht automatisch umgerechnet. FITS-Zeitbasis pruefen."},
        FailureCase{"TimesysLoweredInAscii", {text("TIMESYS", "TAI-Ü"), dateObs}, automaticStart,
                    "TIMESYS='tai-Ü' wird nicht automatisch umgerechnet. FITS-Zeitbasis pruefen."},
        FailureCase{"TimesysCheckedBeforeAnythingElse", {text("TIMESYS", "local")}, automaticStart,
                    "TIMESYS='local' wird nicht automatisch umgerechnet. FITS-Zeitbasis pruefen."},
        FailureCase{"ExposureAboveSevenDays", {dateObs, number("EXPTIME", "604800.5")}, automaticMid, implausible},
        FailureCase{"NegativeExposure", {dateObs, number("EXPTIME", "-1")}, automaticMid, implausible},
        FailureCase{"ImplausibleExposureEvenWhenUnused", {dateObs, number("EXPTIME", "-1")}, automaticStart, implausible},
        FailureCase{"ImplausibleExposureKeyword", {dateObs, number("EXPOSURE", "1E9")}, automaticStart, implausible},
        FailureCase{"MalformedExposure", {dateObs, number("EXPTIME", "300s")}, automaticStart, "Ungueltige Zahl: 300s"},
        FailureCase{"NoTimestamp", {exptime300}, automaticMid, noTime},
        FailureCase{"BareDateOnly", {text("DATE-OBS", "2024-03-01"), text("TIME-BEG", "21:30:00")}, automaticStart, noTime},
        FailureCase{"PlainDateKeywordNotUsed", {text("DATE", "2024-03-01T21:30:00")}, automaticStart, noTime},
        FailureCase{"JulianUnderLocalTime", {number("MJD-OBS", "60000.5")}, localStart, julianNeedsUtc},
        FailureCase{"JulianUnderPlusOne", {number("JD-OBS", "2460000.5")}, plusOneStart, julianNeedsUtc},
        FailureCase{"JulianUnderPlusTwo", {number("MJD-BEG", "60000.5")}, plusTwoStart, julianNeedsUtc},
        FailureCase{"MalformedJulian", {number("MJD-OBS", "sixty")}, automaticStart, "Ungueltige Zahl: sixty"},
        FailureCase{"JulianBefore1970", {number("MJD-OBS", "40586")}, automaticStart,
                    "Zeitpunkt ausserhalb des unterstuetzten Bereichs."},
        FailureCase{"MidWithoutExposure", {dateObs}, automaticMid,
                    "Belichtungsmitte nicht bestimmbar: EXPTIME/EXPOSURE fehlt. Belichtungsbeginn waehlen."},
        FailureCase{"StartFromMiddleWithoutExposure", {text("DATE-AVG", "2024-03-01T21:30:00")}, automaticStart,
                    "Belichtungsbeginn nicht bestimmbar: EXPTIME/EXPOSURE fehlt."},
        FailureCase{"StartFromMidCommentWithoutExposure",
                    {text("DATE-OBS", "2024-03-01T21:30:00", "mid-exposure")}, automaticStart,
                    "Belichtungsbeginn nicht bestimmbar: EXPTIME/EXPOSURE fehlt."},
        FailureCase{"DateEndWithoutExposureForMid", {text("DATE-END", "2024-03-01T21:30:00")}, automaticMid,
                    endWithoutExposure},
        FailureCase{"DateEndWithoutExposureForStart", {text("DATE-END", "2024-03-01T21:30:00")}, automaticStart,
                    endWithoutExposure},
        FailureCase{"EndOfCommentWithoutExposure", {text("DATE-OBS", "2024-03-01T21:30:00", "End of exposure")},
                    automaticMid, endWithoutExposure},
        FailureCase{"UnparsableDate", {text("DATE-OBS", "2024/03/01 21:30")}, automaticStart,
                    "Datum mit Uhrzeit erwartet: 2024/03/01 21:30"},
        FailureCase{"UnparsableDateStopsTheSearch",
                    {text("DATE-OBS", "yesterday"), text("DATE-END", "2024-03-01T21:30:00"), exptime300}, automaticStart,
                    "Datum mit Uhrzeit erwartet: yesterday"},
        // The value field starts at column 11, so a quote in column 10 stays in the text.
        FailureCase{"QuoteInColumnTen", {rawCard("DATE-OBS='2024-03-01T21:30:00'")}, automaticStart,
                    "Datum mit Uhrzeit erwartet: 2024-03-01T21:30:00'"},
        FailureCase{"DateBefore1970", {text("DATE-OBS", "1969-12-31T23:00:00")}, automaticStart,
                    "Ungueltiges Datum (unterstuetzt: 1970 bis 9999)."},
        FailureCase{"AdjustedBelow1970", {text("DATE-AVG", "1970-01-01T00:00:01"), number("EXPTIME", "10")},
                    automaticStart, "Zeitpunkt ausserhalb des unterstuetzten Bereichs."},
        FailureCase{"AdjustedBeyond9999", {text("DATE-OBS", "9999-12-31T23:59:59"), number("EXPTIME", "10")},
                    automaticMid, "Zeitpunkt ausserhalb des unterstuetzten Bereichs."},
        FailureCase{"LocalTimeThatDoesNotExist", {text("DATE-OBS", "2024-03-31T02:30:00")}, localStart,
                    "Diese Ortszeit existiert bei der Sommerzeit-Umstellung nicht."},
        FailureCase{"LocalTimeThatOccursTwice", {text("DATE-OBS", "2024-10-27T02:30:00")}, localStart,
                    "Doppelte Ortszeit bei Winterzeit-Umstellung: UTC+1 oder UTC+2 waehlen."}),
    test::CaseName());

// Absence is an empty result and not an error, which is what lets a search go on to the next
// keyword.
TEST(TimestampKeyword, IsAbsentForMissingEmptyOrBareDates) {
    // TIME-OBS is given so that the bare DATE-END has a time within reach that it must not take.
    // DATE-BEG and DATE-AVG do fall back to it.
    const FitsHeader header = headerFrom({text("DATE-OBS", ""), text("DATE-END", "2024-03-01"), text("TIME-OBS", "21:30:00")});
    EXPECT_FALSE(timestampKeyword(header, "DATE-BEG", TimeBase::Utc));
    EXPECT_FALSE(timestampKeyword(header, "DATE-OBS", TimeBase::Utc));
    EXPECT_FALSE(timestampKeyword(header, "DATE-END", TimeBase::Utc));  // TIME-OBS is no companion of DATE-END
}

// 22:30 at UTC+1 is 21:30 UTC, thus t0. Local time gives the same because 1 March is still winter
// time. Read as UTC, the same text lies an hour later, at t0 + 3600. An empty result equals no
// number, so a lookup that found nothing would fail here too.
TEST(TimestampKeyword, ReadsUnderTheGivenTimeBase) {
    const FitsHeader header = headerFrom({text("DATE-OBS", "2024-03-01T22:30:00")});
    EXPECT_EQ(timestampKeyword(header, "DATE-OBS", TimeBase::UtcPlus1), t0);
    EXPECT_EQ(timestampKeyword(header, "DATE-OBS", TimeBase::Local), t0);
    EXPECT_EQ(timestampKeyword(header, "DATE-OBS", TimeBase::Utc), t0 + 3600);
}

// The day comes first, so 01.03. is 1 March and not 3 January, and a blank may stand in place of
// the T.
TEST(TimestampKeyword, AcceptsGermanDateOrder) {
    EXPECT_EQ(timestampKeyword(headerFrom({text("DATE-OBS", "01.03.2024 21:30:00")}), "DATE-OBS", TimeBase::Utc), t0);
}

// Whole files: the first HDU whose merged header yields an instant wins.
class ExposureTimeFile : public ::testing::Test {
protected:
    // The file name is fixed, so a second call in one test goes to the same path. Finish reading
    // one image before writing the next.
    std::filesystem::path write(const std::string& bytes) {
        const auto path = folder / "image.fits";
        test::writeFile(path, bytes);
        return path;
    }
    // The plan's road: the headers inside the stamp's first bytes are read from memory.
    static ReferenceTime readAsPlanned(const std::filesystem::path& path, const ExposureOptions& options) {
        StampedBytes hashed;
        // Has to come before the read: stamping the file is what fills hashed, and the stamp also
        // supplies the size that goes with those first bytes.
        const Stamp stamp = fileStamp(path, hashed);
        return readImageExposureTime(path, options, KnownStart{hashed.bytes(), stamp.size});
    }
    // GoogleTest builds a new fixture for each test, so no test sees another's image.
    test::TempFolder folder;
};

TEST_F(ExposureTimeFile, PrimaryHeaderYieldsHduZero) {
    const auto path = write(test::fitsImage({dateObs, exptime300}));
    const ReferenceTime found = readAsPlanned(path, automaticMid);
    EXPECT_EQ(found.instant, t0 + 150);
    EXPECT_EQ(found.sourceText, "DATE-OBS + EXPTIME/2");
    EXPECT_EQ(found.hdu, 0);
    // The result carries the full duration, not the half that was added to the instant.
    EXPECT_EQ(found.exposureSeconds, 300.0);
}

// The primary has a duration and a time system but no date, so it fails on its own. The extension
// has only the date and inherits the rest, which gives t0 + 150 and HDU 1.
TEST_F(ExposureTimeFile, ExtensionDateUsesExposureAndTimesysOfThePrimary) {
    // Both HDUs carry pixels, so the reader must step over a data unit to find the second header:
    // 4 x 4 pixels of 16 bits are 32 bytes, which FITS fills up to a block of 2880.
    const auto path = write(fitsFile({{concat(primaryCards(16, {4, 4}), {exptime300, text("TIMESYS", "UTC")}),
                                       test::imageData(16, {4, 4})},
                                      {concat(extensionCards("IMAGE", 16, {2, 2}), {dateObs}), test::imageData(16, {2, 2})}}));
    const ReferenceTime found = readAsPlanned(path, automaticMid);
    EXPECT_EQ(found.instant, t0 + 150);
    EXPECT_EQ(found.hdu, 1);
}

// The refusal of TT in the primary must not end the search. The extension inherits DATE-OBS and
// replaces TIMESYS, and the result names HDU 1, where the merged header first worked, although the
// date itself stands in the primary.
TEST_F(ExposureTimeFile, ExtensionMayOverrideAnUnsupportedPrimaryTimesys) {
    const auto path = write(fitsFile({{concat(primaryCards(), {text("TIMESYS", "TT"), dateObs}), ""},
                                      {concat(extensionCards(), {text("TIMESYS", "UTC")}), ""}}));
    const ReferenceTime found = readAsPlanned(path, automaticStart);
    EXPECT_EQ(found.instant, t0);
    EXPECT_EQ(found.hdu, 1);
}

// When no HDU yields an instant, the last failure is the one reported. In the second file the
// primary fails on TT and the extension, now under UTC, on the missing duration. Keeping the first
// failure would show the TIMESYS message instead.
TEST_F(ExposureTimeFile, ReportsTheEvaluationMessageOfTheLastHdu) {
    EXPECT_EQ(messageOf([&] { readAsPlanned(write(test::fitsImage({exptime300})), automaticMid); }), noTime);
    // The same cards succeed in the test before, where a start is asked for; only the request for
    // the middle makes the extension fail.
    const auto twoHdus = write(fitsFile({{concat(primaryCards(), {text("TIMESYS", "TT"), dateObs}), ""},
                                         {concat(extensionCards(), {text("TIMESYS", "UTC")}), ""}}));
    EXPECT_EQ(messageOf([&] { readAsPlanned(twoHdus, automaticMid); }),
              "Belichtungsmitte nicht bestimmbar: EXPTIME/EXPOSURE fehlt. Belichtungsbeginn waehlen.");
}

TEST_F(ExposureTimeFile, EmptyFileHasNoExposureTime) {
    // This text differs from noTime: it belongs to the file as a whole, while noTime comes from
    // evaluating a header.
    EXPECT_EQ(messageOf([&] { readAsPlanned(write(""), automaticMid); }), "Keine Aufnahmezeit im FITS-Header gefunden.");
}

// OBJECT has nothing to do with time and follows a complete date, yet the file fails, because a
// card that cannot be parsed is an error of the whole header and is not passed over.
TEST_F(ExposureTimeFile, UnterminatedStringFailsAFileWithAGoodDate) {
    // The card is written raw so that its string stays open; the helper for text values would
    // close the quote.
    const auto path = write(test::fitsImage({dateObs, exptime300, rawCard("OBJECT  = 'M31")}));
    EXPECT_EQ(messageOf([&] { readAsPlanned(path, automaticMid); }), "Nicht geschlossene FITS-Zeichenkette: OBJECT");
}

}  // namespace
}  // namespace sqm
