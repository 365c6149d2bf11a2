/*
 * Checks the reader of community-standard skyglow logs with whole files: a test composes the text
 * of a log, writes it to a temporary file, and compares either the measurement set that comes back
 * or the exact error message. The fixture's two helpers carry that path, and the parameterized
 * suites built on it add just text and expectation. Detection is the exception and works on bare
 * strings. The later tests go through loadMeasurements, which takes a list of files, merges their
 * readings and names the file in front of a fault. Expected line numbers are computed from the
 * builder's header length or from the short headers spelled out here.
 */
#include "csv/community_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"
#include "csv/log_file.h"
#include "csv/measurement_set.h"
#include "support/community_log_builder.h"
#include "support/messages.h"
#include "support/temp_folder.h"
#include "time/instant.h"

namespace sqm {
namespace {

using test::CommunityLogOptions;
using test::CommunityRow;
using test::CommunityShape;
using test::messageOf;
using test::TempFolder;
using test::writeFile;

// Days times 86400 plus the time of day, so no leap second is counted. Whole seconds and quarters
// of them are exact in a double of this size, which is why the tests may compare instants with
// EXPECT_EQ and need no tolerance. The arguments are not range-checked: minute 60 simply gives the
// next hour.
double utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return static_cast<double>(daysFromCivil(year, month, day)) * 86400.0 + hour * 3600 + minute * 60 + second;
}

// Three readings of one winter night in Vienna, with fractions of the lengths loggers write.
const std::vector<CommunityRow> night = {
    {"2024-02-01T21:00:00.000", "2024-02-01T22:00:00.000", "20.85"},
    {"2024-02-01T21:01:00.250000", "2024-02-01T22:01:00.250000", "20.90"},
    {"2024-02-01T21:02:00", "2024-02-01T22:02:00", " 21.05 "},
};

// The header's line count, for the line numbers of the first data rows.
std::size_t headerLineCount(CommunityShape shape) { return test::communityHeaderLines(shape).size(); }

// Googletest builds a new fixture object for each test, so no test sees the folder of another.
// Within one test, repeated reads go through the same path, each writing its content there first.
class CommunityLog : public testing::Test {
protected:
    // The correction is in minutes: 1.5 moves a reading by 90 seconds. A refused file leaves this
    // helper as an exception, so tests of refusals go through failure instead.
    MeasurementSet read(const std::string& content, TimeBase base = TimeBase::Local, double correction = 0) {
        writeFile(path, content);
        return readLogFile(path, base, correction);
    }
    // Drops the measurement set and keeps just the message of the exception. It reads under read's
    // defaults, so a local time in a message would be one under TimeBase::Local.
    std::string failure(const std::string& content) {
        return messageOf([&] { read(content); });
    }

    // Must stay above path: members are initialized in the order of their declaration, and path's
    // initializer uses folder.
    TempFolder folder;
    std::filesystem::path path = folder / "SQM_2024-02.dat";
};

// ---- Every shape, byte-order mark and line end --------------------------------------------

struct ShapeCase {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    CommunityShape shape;
};

// Takes the parameter through WithParamInterface because CommunityLog already derives from
// testing::Test; TestWithParam would bring in a second such base.
class CommunityShapes : public CommunityLog, public testing::WithParamInterface<ShapeCase> {};

// Runs four files for each shape, with and without the mark and with either line end, and expects
// the same three readings from all of them. A mark left in the text would spoil the recognition of
// the first header line, and a carriage return left on a line would end up in its last cell.
TEST_P(CommunityShapes, ReadEveryRowWithAndWithoutByteOrderMarkAndWithEitherLineEnd) {
    for (const bool byteOrderMark : {false, true}) {
        for (const std::string lineEnd : {"\r\n", "\n"}) {
            // Names the combination in a failure's output, since the four passes share the same
            // assertion lines.
            SCOPED_TRACE(std::string(byteOrderMark ? "BOM, " : "") + (lineEnd == "\n" ? "LF" : "CR LF"));
            const MeasurementSet set =
                read(test::communityLogText(night, CommunityLogOptions{GetParam().shape, lineEnd, byteOrderMark}));
            // Stops the test here if the count is wrong, because the lines below index the
            // readings without a check.
            ASSERT_EQ(set.readings.size(), 3u);
            EXPECT_EQ(set.readings[0].utc, utc(2024, 2, 1, 21, 0, 0));
            // The fraction has six digits in the file, yet .250000 is exactly a quarter second, so
            // the sum compares equal.
            EXPECT_EQ(set.readings[1].utc, utc(2024, 2, 1, 21, 1, 0) + 0.25);
            EXPECT_EQ(set.readings[2].utc, utc(2024, 2, 1, 21, 2, 0));
            EXPECT_EQ(set.readings[0].mpsas, 20.85);
            EXPECT_EQ(set.readings[1].mpsas, 20.90);
            // This cell is written as " 21.05 ", so the blanks around a value must not reach the
            // number.
            EXPECT_EQ(set.readings[2].mpsas, 21.05);
            // The local cell is handed on as written, with its fraction and its T; it plays no
            // part in the instant.
            EXPECT_EQ(set.readings[1].localText, "2024-02-01T22:01:00.250000");
            EXPECT_EQ(set.readings[2].sourceIndex, 0u);
            EXPECT_EQ(set.identicalDuplicates, 0u);
            EXPECT_EQ(set.sources, std::vector<std::filesystem::path>{path});
            ASSERT_EQ(set.origins.size(), 1u);
            EXPECT_EQ(set.origins[0].format, LogFormat::CommunityStandard);
        }
    }
}

// The generator lambda returns the case's name, so a failing shape is reported by name and not by
// its index.
INSTANTIATE_TEST_SUITE_P(Shapes, CommunityShapes,
                         testing::Values(ShapeCase{"Meter", CommunityShape::Meter},
                                         ShapeCase{"Logger", CommunityShape::Logger},
                                         ShapeCase{"Photometer", CommunityShape::Photometer}),
                         [](const testing::TestParamInfo<ShapeCase>& shape) { return std::string(shape.param.name); });

// ---- What the instant and value are made of -----------------------------------------------

TEST_F(CommunityLog, TheInstantIsTheUtcCellWhateverTheTimeBaseAndTheClockCorrectionIsAdded) {
    const std::string text = test::communityLogText(night);
    // All four bases must give 21:00 for the cell 2024-02-01T21:00:00.000. Were the base applied,
    // UtcPlus1 would give 20:00 and UtcPlus2 19:00.
    for (const TimeBase base : {TimeBase::Local, TimeBase::Utc, TimeBase::UtcPlus1, TimeBase::UtcPlus2}) {
        EXPECT_EQ(read(text, base).readings.at(0).utc, utc(2024, 2, 1, 21)) << static_cast<int>(base);
    }
    // The correction still counts although the base does not: 21:00:00 plus 1.5 minutes is
    // 21:01:30, and half a minute less is 20:59:30 in the next check.
    EXPECT_EQ(read(text, TimeBase::UtcPlus2, 1.5).readings.at(0).utc, utc(2024, 2, 1, 21, 1, 30));
    EXPECT_EQ(read(text, TimeBase::Local, -0.5).readings.at(0).utc, utc(2024, 2, 1, 20, 59, 30));
}

TEST_F(CommunityLog, RowsWithoutValueBlankLinesAndCommentsAreSkipped) {
    // An empty row list leaves the header alone, so that the test can append rows and stray lines
    // by hand.
    std::string text = test::communityLogText({}, {CommunityShape::Photometer});
    // The row has an instant but an empty value cell. It is the one line here that counts in
    // rowsWithoutReading; the blank lines and the comment below are skipped uncounted.
    text += test::communityRowText(CommunityShape::Photometer, {"2024-02-01T21:00:00.000000", "x", ""}) + "\r\n";
    text += "\r\n   \r\n# Neustart des Photometers\r\n";
    // Decimal comma and decimal point give the same 20.5. With the same instant, this row and the
    // next are one reading and one identical duplicate, not a contradiction.
    text += test::communityRowText(CommunityShape::Photometer, {"2024-02-01T21:01:00.000000", "y", "20,5"}) + "\r\n";
    text += test::communityRowText(CommunityShape::Photometer, {"2024-02-01T21:01:00.000000", "y", "20.5"}) + "\r\n";
    const MeasurementSet set = read(text);
    ASSERT_EQ(set.readings.size(), 1u);
    EXPECT_EQ(set.readings[0].utc, utc(2024, 2, 1, 21, 1));
    EXPECT_EQ(set.readings[0].mpsas, 20.5);
    EXPECT_EQ(set.readings[0].localText, "y");
    EXPECT_EQ(set.identicalDuplicates, 1u);
    EXPECT_EQ(set.rowsWithoutReading, 1u);
}

// ---- What is not a reading ----------------------------------------------------------------------

struct MarkCase {
    const char* name;
    std::string value;
    // True if the row must yield a reading, false if it must be counted as a mark.
    bool reading;
};

class CommunityMarks : public CommunityLog, public testing::WithParamInterface<MarkCase> {};

// The row under test stands between two good ones. So the file has readings in every case; a file
// with marks alone would be refused with a message and there would be no count to check.
TEST_P(CommunityMarks, ALoggersMarkIsCountedAndNeverBecomesAReading) {
    // A dusk row between two readings, as the logger programs write it (;;; for unused cells).
    const std::string text = test::communityLogText({}, {CommunityShape::Meter}) +
                             "2024-02-01T17:00:00.000;2024-02-01T18:00:00.000;4.1;;;20.10\r\n"
                             "2024-02-01T17:05:00.000;2024-02-01T18:05:00.000;4.1;;;" + GetParam().value + "\r\n"
                             "2024-02-01T17:10:00.000;2024-02-01T18:10:00.000;4.1;;;20.20\r\n";
    const MeasurementSet set = read(text);
    EXPECT_EQ(set.readings.size(), GetParam().reading ? 3u : 2u);
    EXPECT_EQ(set.rowsWithoutReading, GetParam().reading ? 0u : 1u);
    // Guards against the right count with the wrong rows: a zero or negative value kept in place
    // of a good one would show here.
    for (const Measurement& m : set.readings) EXPECT_GT(m.mpsas, 0.0);
}

// The cases pin both ends of the range: a value must be above 0 and at most 30. So 0.01 and 30 are
// readings, while 0, -0.12, 30.01 and 498.8 are marks. An empty cell is a mark as well, and 19,5
// shows that a decimal comma is no reason to drop a row.
INSTANTIATE_TEST_SUITE_P(Cases, CommunityMarks,
                         testing::Values(MarkCase{"Zero", "0", false}, MarkCase{"ZeroWithDecimals", "0.00", false},
                                         MarkCase{"NegativePlaceholder", "-0.12", false},
                                         MarkCase{"Sentinel", "498.8", false}, MarkCase{"JustAbove30", "30.01", false},
                                         MarkCase{"EmptyCell", "", false}, MarkCase{"Brightest", "0.01", true},
                                         MarkCase{"Darkest", "30", true}, MarkCase{"DecimalComma", "19,5", true}),
                         [](const testing::TestParamInfo<MarkCase>& c) { return std::string(c.param.name); });

// A mark is an empty cell or a number out of range; text that is no number stops the reading. The
// word nan needs a test of its own because common number parsers, strtod among them, accept it,
// and a NaN would then slip through comparisons with the range.
TEST_F(CommunityLog, ACellThatIsNoNumberIsStillAnError) {
    const std::string text = test::communityLogText({}, {CommunityShape::Meter}) +
                             "2024-02-01T17:00:00.000;2024-02-01T18:00:00.000;4.1;;;nan\r\n";
    EXPECT_EQ(failure(text), "CSV-Zeile " + std::to_string(headerLineCount(CommunityShape::Meter) + 1) +
                                 ": Ungueltige Zahl: nan");
}

// ---- Clashing rows ------------------------------------------------------------------------------

// A logger that writes local time + 5 h as UTC repeats the hour when the clocks go back: the
// same UTC instants come twice, the second time an hour later in the night.
std::string repeatedHour(int clashes, int minutesApart) {
    std::string text = test::communityLogText({}, {CommunityShape::Meter});
    // Both passes start from this instant, so the second one writes exactly the same UTC cells
    // again.
    const double start = utc(2025, 11, 2, 6, 0, 51);
    // The first pass writes all instants with 19.21, the second all of them again with 18.95. Row
    // i of the second pass therefore clashes with row i of the first, and the two are as many
    // lines apart as there are clashes.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < clashes; ++i) {
            // With 2 clashes 59 minutes apart the instants are 06:00:51 and 06:59:51.
            const double instant = start + 60.0 * minutesApart * i;
            text += test::isoUtcCell(instant) + ";x;4.1;;;" + (pass == 0 ? "19.21" : "18.95") + "\r\n";
        }
    }
    return text;
}

TEST_F(CommunityLog, ClashesNameTheInstantBothRowsAndValuesAndARepeatedHourItsLikelyCause) {
    // The line of the first data row. It is also the line of the first row that gets contradicted,
    // since the first pass begins there.
    const std::size_t first = headerLineCount(CommunityShape::Meter) + 1;
    const std::string named = ": Widerspruechliche mpsas-Werte zur selben Uhrzeit. 2025-11-02 06:00:51 UTC: Zeile " +
                              std::to_string(first) + " 19.21, Zeile ";
    const std::string hour = " Eine Stunde kommt doppelt vor: vermutlich schreibt der Logger die Zeitumstellung falsch.";
    struct Case {
        int clashes, minutesApart;
        bool oneHour;
    };
    // The clashes of the first two cases span 58 minutes (30 clashes, 29 steps of 2) and 59
    // minutes, and the message adds the hint about the clock change. A single clash, or two that
    // lie 61 minutes apart, do not look like one repeated hour and get the plain message.
    for (const Case c : {Case{30, 2, true}, Case{2, 59, true}, Case{1, 1, false}, Case{2, 61, false}}) {
        SCOPED_TRACE(std::to_string(c.clashes) + " clashes " + std::to_string(c.minutesApart) + " min apart");
        // The second pass begins after as many rows as there are clashes, so with 30 clashes it is
        // line first + 30. However many rows clash, the message names only this first pair.
        const std::string second = std::to_string(first + static_cast<std::size_t>(c.clashes));
        EXPECT_EQ(failure(repeatedHour(c.clashes, c.minutesApart)),
                  "CSV-Zeile " + second + named + second + " 18.95." + (c.oneHour ? hour : ""));
    }
}

// The value column comes second and the local time last, the names are in lower or mixed case with
// uneven blanks, and the line ends vary within the file. The header also announces 2 fields where
// each row has 3, so the column line decides, not that number. Names are separated by commas,
// cells by semicolons.
TEST_F(CommunityLog, ColumnsAreFoundByNameInAnyOrderAndCase) {
    const MeasurementSet set = read(
        "# Light Pollution Monitoring Data Format 1.0\n"
        "# Number of fields per line: 2\n"
        "#   utc date & time ,msas,  Local Date & Time\n"
        "# END OF HEADER   \r\n"
        "2024-02-01T21:00:00.5;18.5;01.02.2024 22:00\n");
    ASSERT_EQ(set.readings.size(), 1u);
    EXPECT_EQ(set.readings[0].utc, utc(2024, 2, 1, 21) + 0.5);
    EXPECT_EQ(set.readings[0].mpsas, 18.5);
    // A local cell in another date format is no fault, because it is kept as text and not parsed.
    EXPECT_EQ(set.readings[0].localText, "01.02.2024 22:00");
}

// ---- The header's site ------------------------------------------------------------------------

TEST_F(CommunityLog, KeepsThePositionAndTimezoneOfTheHeaderInBothSpellings) {
    // The site hangs on the file's origin, not on its readings, hence the way through origins. Its
    // position is kept twice: as the header's text and split into latitude, longitude and
    // elevation.
    const ObservingSite meter = read(test::communityLogText(night)).origins.at(0).site;
    EXPECT_EQ(meter.position, "48.2082, 16.3738, 171");
    EXPECT_EQ(meter.latitude, 48.2082);
    EXPECT_EQ(meter.longitude, 16.3738);
    EXPECT_EQ(meter.elevation, 171.0);
    EXPECT_EQ(meter.localTimezone, "Europe/Vienna");

    const ObservingSite photometer = read(test::communityLogText(night, {CommunityShape::Photometer})).origins.at(0).site;
    EXPECT_EQ(photometer.latitude, 40.4165);
    // West is negative, so the sign must survive the parsing.
    EXPECT_EQ(photometer.longitude, -3.7026);
    EXPECT_EQ(photometer.elevation, 667.0);
    EXPECT_EQ(photometer.localTimezone, "Europe/Madrid");
}

// The position only describes the site, so one that cannot be read must not cost the user the
// readings.
TEST_F(CommunityLog, AnUnreadablePositionKeepsItsTextAndCostsNothingElse) {
    const std::string rows = "# END OF HEADER\n2024-02-01T21:00:00;x;20\n";
    const std::string start = "# Definition of the community standard for skyglow observations 1.0\n"
                              "# UTC Date & Time, Local Date & Time, MSAS\n";
    // The accuracy line begins with the same letters as the position line. Matching the key by its
    // beginning alone would let "5 m" take the place of the position.
    const ObservingSite odd = read(start + "# Position: N 48.2, E 16.4\n# Positional accuracy: 5 m\n" + rows)
                                  .origins.at(0)
                                  .site;
    EXPECT_EQ(odd.position, "N 48.2, E 16.4");
    // The three numbers stay empty together; 48.2 is not picked out of the text.
    EXPECT_FALSE(odd.latitude.has_value());
    EXPECT_FALSE(odd.longitude.has_value());
    EXPECT_FALSE(odd.elevation.has_value());
    EXPECT_EQ(odd.localTimezone, "");

    // A latitude ends at 90, so 91 rules out the numbers even though the text splits neatly at the
    // comma.
    const ObservingSite outside = read(start + "# Position: 91, 16.4\n" + rows).origins.at(0).site;
    EXPECT_FALSE(outside.latitude.has_value());
    EXPECT_FALSE(outside.elevation.has_value());

    // Without a position line the text is empty and the numbers are unset, which differs from a
    // site at 0, 0.
    const ObservingSite none = read(start + rows).origins.at(0).site;
    EXPECT_EQ(none.position, "");
    EXPECT_FALSE(none.latitude.has_value());
}

// ---- Which reader a file goes to --------------------------------------------------------------

struct DetectionCase {
    const char* name;
    std::string text;
    // Whether the community reader must claim the text; false leaves it to the other readers.
    bool community;
};

// Needs no file and so no CommunityLog fixture: isCommunityLog works on the text itself.
class CommunityDetection : public testing::TestWithParam<DetectionCase> {};

TEST_P(CommunityDetection, TheTitleOrTheShapeOfTheHeaderDecides) {
    EXPECT_EQ(isCommunityLog(GetParam().text), GetParam().community);
}

// A known title on the first line is enough, even without a version or a line end. Under any other
// title the shape has to decide: comment lines up to END OF HEADER with no data row before it,
// where a missing blank after # and trailing blanks do no harm. ShapeWithoutColumnLine is claimed
// although it cannot be read, so that the user hears about the missing column line and not about a
// device CSV. A title that is indented, lacks its blank or comes after another header does not
// count.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommunityDetection,
    testing::Values(
        DetectionCase{"StandardTitle", "# Definition of the community standard for skyglow observations 1.0\r\n", true},
        DetectionCase{"DeviceManagerTitleAfterByteOrderMark", "\xEF\xBB\xBF# Light Pollution Monitoring Data Format 1.0",
                      true},
        DetectionCase{"TitleWithoutVersion", "# Light Pollution Monitoring Data Format\n", true},
        DetectionCase{"LoggerProgramsTitle", "# Community Standard Skyglow Data Format 1.0\n", true},
        DetectionCase{"AnyTitleWithTheHeadersShape",
                      "# SQM Reader Pro export\n# UTC Date & Time, MSAS\n\n#END OF HEADER \r\n2024-01-01T00:00:00;20\n",
                      true},
        DetectionCase{"ShapeWithoutColumnLine", "# Station 7\r\n# END OF HEADER\r\n", true},
        DetectionCase{"TitleAfterADeviceHeader", "date;time;mpsas\n# Light Pollution Monitoring Data Format 1.0\n",
                      false},
        DetectionCase{"EndOfHeaderAfterARow", "# Station 7\ndate;time;mpsas\n# END OF HEADER\n", false},
        DetectionCase{"CommentsWithoutEnd", "# Station 7\n# UTC Date & Time, MSAS\n", false},
        DetectionCase{"IndentedTitleAlone", " # Light Pollution Monitoring Data Format 1.0\n", false},
        DetectionCase{"TitleWithoutBlank", "#Light Pollution Monitoring Data Format 1.0\n", false},
        DetectionCase{"Empty", "", false}),
    [](const testing::TestParamInfo<DetectionCase>& c) { return std::string(c.param.name); });

TEST_F(CommunityLog, AnyOtherFileIsStillReadAsADeviceCsv) {
    // A # at the start does not make a community log: here it belongs to the first column's name,
    // and date, time and mpsas follow on the same line.
    const MeasurementSet device = read("# Lumerix;date;time;mpsas\nx;01.02.2024;22:00:00;20,85\n");
    ASSERT_EQ(device.origins.size(), 1u);
    EXPECT_EQ(device.origins[0].format, LogFormat::DeviceCsv);
    // The title is cut short and there is no end line, so the file goes on to the device reader,
    // which misses its date column and adds that this is no log it knows.
    EXPECT_EQ(failure("# Light Pollution Monitoring\nZeit;MSAS\n"), "CSV-Spalte fehlt: date. " + std::string(notALogText));
}

// ---- Refusals ---------------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    std::string text;
    std::string message;
};

// Shares the file fixture, since these faults appear while a file is read, unlike those of
// detection.
class CommunityFailures : public CommunityLog, public testing::WithParamInterface<FailureCase> {};

TEST_P(CommunityFailures, NameTheirLineAndCause) {
    EXPECT_EQ(failure(GetParam().text), GetParam().message);
}

// The pieces of a header are kept apart so that a case can leave one out or replace it.
const std::string meterStart = "# Definition of the community standard for skyglow observations 1.0\n";
const std::string meterColumns = "# UTC Date & Time, Local Date & Time, Temperature, Counts, Frequency, MSAS\n";
// Sits between the column line and the end line and contains no column names, so the reader has to
// pass over it. Leaving it out would also move all the row numbers below by one.
const std::string meterUnits = "# YYYY-MM-DDTHH:mm:ss.fff;YYYY-MM-DDTHH:mm:ss.fff;Celsius;number;Hz;mag/arcsec^2\n";
// Must stay below its three parts: constants at namespace scope in one file are initialized from
// top to bottom, so further up it would be joined from strings that do not exist yet.
const std::string meterHeader = meterStart + meterColumns + meterUnits + "# END OF HEADER\n";  // 4 lines
const std::string good = "2024-02-01T21:00:00.000;2024-02-01T22:00:00.000;24.7;1;8.15;20.85\n";  // line 5
const std::string noColumnLine = "Community-Standard-Kopf ohne Spaltenzeile '# UTC Date & Time, Local Date & Time, ...'.";

// Every line counts: header lines, the blank line and the comment after the header (lines 6, 7).
std::string afterGoodRow(const std::string& row) { return meterHeader + good + "\n# Pause\n" + row; }

INSTANTIATE_TEST_SUITE_P(
    Cases, CommunityFailures,
    testing::Values(
        FailureCase{"NoValueColumn",
                    meterStart + "# UTC Date & Time, Local Date & Time, Temperature, Counts, Frequency, MSA\n" +
                        "# END OF HEADER\n" + good,
                    "Community-Standard-Kopf: Die Spaltenzeile nennt keine Spalte MSAS."},
        FailureCase{"NoColumnNames", meterStart + "# Position: 48, 16, 171\n# END OF HEADER\n" + good,
                    noColumnLine},
        FailureCase{"NoColumnNamesUnderAnotherTitle", "# Station 7\n# Position: 48, 16, 171\n# END OF HEADER\n" + good,
                    noColumnLine},
        FailureCase{"RenamedInstantColumn",
                    meterStart + "# UTC Date & Time (ISO), Local Date & Time, MSAS\n# END OF HEADER\n" + good,
                    noColumnLine},
        FailureCase{"NoEndLine", meterStart + meterColumns + meterUnits + good,
                    "Kopf der Messdatei endet nicht mit '# END OF HEADER'."},
        FailureCase{"HeaderOnlyWithoutEnd", meterStart + meterColumns,
                    "Kopf der Messdatei endet nicht mit '# END OF HEADER'."},
        FailureCase{"TooFewCells", afterGoodRow("2024-02-01T21:01:00.000;2024-02-01T22:01:00.000;24.7;1;8.15\n"),
                    "CSV-Zeile 8: Zu wenige Spalten."},
        FailureCase{"BadTime", afterGoodRow("2024-02-01 T21:01:00;2024-02-01T22:01:00;24.7;1;8.15;20.8\n"),
                    "CSV-Zeile 8: Datum mit Uhrzeit erwartet: 2024-02-01 T21:01:00"},
        FailureCase{"LeapSecond", afterGoodRow("2024-06-30T23:59:60.000;x;24.7;1;8.15;20.8\n"),
                    "CSV-Zeile 8: Ungueltige Uhrzeit (Schaltsekunden nicht unterstuetzt): 2024-06-30T23:59:60.000"},
        FailureCase{"BadNumber", afterGoodRow("2024-02-01T21:01:00.000;x;24.7;1;8.15;20,8 mag\n"),
                    "CSV-Zeile 8: Ungueltige Zahl: 20.8 mag"},
        FailureCase{"Contradiction", afterGoodRow("2024-02-01T21:00:00;x;24.7;1;8.15;20.86\n"),
                    "CSV-Zeile 8: Widerspruechliche mpsas-Werte zur selben Uhrzeit. 2024-02-01 21:00:00 UTC: "
                    "Zeile 5 20.85, Zeile 8 20.86."},
        FailureCase{"FaultAfterAContradiction",
                    afterGoodRow("2024-02-01T21:00:00;x;24.7;1;8.15;20.86\n2024-02-01T21:02:00;x;1;2;3;abc\n"),
                    "CSV-Zeile 8: Widerspruechliche mpsas-Werte zur selben Uhrzeit. 2024-02-01 21:00:00 UTC: "
                    "Zeile 5 20.85, Zeile 8 20.86."},
        FailureCase{"OnlyRowsWithoutValue",
                    meterHeader + "2024-02-01T21:00:00.000;x;24.7;1;0;\n\n2024-02-01T21:01:00.000;x;24.7;1;0;0.00\n",
                    "Die CSV enthaelt keine Messwerte. 2 Zeilen ohne Messwert (Tag, Saettigung oder Platzhalter)."},
        FailureCase{"HeaderOnly", meterHeader, "Die CSV enthaelt keine Messwerte."}),
    [](const testing::TestParamInfo<FailureCase>& c) { return std::string(c.param.name); });

TEST_F(CommunityLog, LineNumbersCountEveryLineWhateverTheLineEnd) {
    // The lone carriage return belongs here too: a reader that split only at line feeds would see
    // such a file as a single line.
    for (const std::string lineEnd : {"\n", "\r\n", "\r"}) {
        CommunityLogOptions options;
        options.lineEnd = lineEnd;
        options.byteOrderMark = true;
        std::string text = test::communityLogText(night, options);
        text += lineEnd + "2024-02-01T21:03:00;x;1;2;3;abc" + lineEnd;
        // Header, three rows, one blank line, then the faulty row: the header's count + 3 + 2. The
        // blank line is skipped as data but still counted, so the number matches what an editor
        // shows.
        const std::size_t line = headerLineCount(CommunityShape::Meter) + night.size() + 2;
        EXPECT_EQ(failure(text), "CSV-Zeile " + std::to_string(line) + ": Ungueltige Zahl: abc") << line;
    }
}

// readLogFile reports just the line; loadMeasurements puts the path before it, without which a
// fault among several selected files could not be located.
TEST_F(CommunityLog, TheCallerNamesTheFileOfAFault) {
    writeFile(path, afterGoodRow("2024-02-01T21:01:00.000;x;24.7;1;8.15;x\n"));
    EXPECT_EQ(messageOf([&] { loadMeasurements({path}, TimeBase::Local, 0); }),
              "CSV " + toUtf8(path) + ": CSV-Zeile 8: Ungueltige Zahl: x");
}

// ---- Both formats in one selection ------------------------------------------------------------

TEST_F(CommunityLog, MixesWithDeviceLogsUnderTheSameMergeRules) {
    const std::filesystem::path device = folder / "sqm.csv";
    // 22:00 local (CET) is 21:00 UTC: the device log repeats the community log's first reading.
    writeFile(device, "date;time;mpsas\n01.02.2024;22:00:00;20.85\n01.02.2024;22:03:00;21.2\n");
    writeFile(path, test::communityLogText(night));
    // Five rows go in: 21:00 and 21:03 from the device log, 21:00:00, 21:01:00.25 and 21:02:00
    // from the community log. The two at 21:00 agree, so four readings and one duplicate remain.
    const MeasurementSet set = loadMeasurements({device, path}, TimeBase::Local, 0);
    ASSERT_EQ(set.readings.size(), 4u);
    EXPECT_EQ(set.identicalDuplicates, 1u);
    // Of the two equal readings the one from the file listed first stays, as its source index and
    // its local text show.
    EXPECT_EQ(set.readings[0].sourceIndex, 0u);
    EXPECT_EQ(set.readings[0].localText, "01.02.2024 22:00:00");
    EXPECT_EQ(set.readings[1].sourceIndex, 1u);
    // The result is ordered by time and not by file, so the device log's 21:03 comes after all the
    // community readings.
    EXPECT_EQ(set.readings[3].sourceIndex, 0u);
    ASSERT_EQ(set.origins.size(), 2u);
    EXPECT_EQ(set.origins[0].format, LogFormat::DeviceCsv);
    EXPECT_EQ(set.origins[1].format, LogFormat::CommunityStandard);
    EXPECT_EQ(set.origins[1].site.localTimezone, "Europe/Vienna");
    EXPECT_EQ(formatOf(set, 1), LogFormat::CommunityStandard);
    // There are just two origins, so index 2 lies past the end; formatOf answers DeviceCsv for it.
    EXPECT_EQ(formatOf(set, 2), LogFormat::DeviceCsv);

    writeFile(device, "date;time;mpsas\n01.02.2024;22:01:00.25;20.95\n");
    // 22:01:00.25 in Vienna is 21:01:00.25 UTC, the community log's second instant, with 20.95
    // against 20.90. A clash between files names both paths and no lines, in the order of the
    // selection, which is turned round here. The instant is printed without its fraction.
    EXPECT_EQ(messageOf([&] { loadMeasurements({path, device}, TimeBase::Local, 0); }),
              "Widerspruechliche SQM-Werte am 2024-02-01 21:01:00 UTC in " + toUtf8(path) + " (20.900000) und " +
                  toUtf8(device) + " (20.950000). Bitte CSV-Dateien pruefen.");
}

// ---- The same readings in both formats ----------------------------------------------------------

struct Reading {
    std::string date;  // YYYY-MM-DD, UTC
    std::string time;  // hh:mm:ss with optional fraction, UTC
    std::string value;
};

struct EquivalenceCase {
    const char* name;
    std::vector<Reading> readings;
    // In minutes, and applied to both files alike.
    double correction;
};

class SameReadingsInBothFormats : public CommunityLog, public testing::WithParamInterface<EquivalenceCase> {};

// Writes one list of readings as a device CSV and as a community log and expects both to load to
// the same instants, values and count of duplicates.
TEST_P(SameReadingsInBothFormats, GiveEqualMeasurementSets) {
    const EquivalenceCase& c = GetParam();
    std::string device = "date;time;mpsas\r\n";
    std::vector<CommunityRow> rows;
    for (const Reading& r : c.readings) {
        device += r.date + ";" + r.time + ";" + r.value + "\r\n";
        // Date and time, two cells in the device file, are joined by T into one. The local cell is
        // a mere dash, since the local texts are not compared.
        rows.push_back({r.date + "T" + r.time, "-", r.value});
    }
    const std::filesystem::path devicePath = folder / "device.csv";
    writeFile(devicePath, device);
    writeFile(path, test::communityLogText(rows, {CommunityShape::Logger}));

    // The device file holds UTC dates and times, so it must be read under TimeBase::Utc; under any
    // other base the instants would be shifted.
    const MeasurementSet fromDevice = loadMeasurements({devicePath}, TimeBase::Utc, c.correction);
    // The community log ignores the time base; a different one shows it.
    const MeasurementSet fromCommunity = loadMeasurements({path}, TimeBase::Local, c.correction);
    ASSERT_EQ(fromDevice.readings.size(), fromCommunity.readings.size());
    for (std::size_t i = 0; i < fromDevice.readings.size(); ++i) {
        // Compared exactly: both readers have to turn the same digits into the same double, not
        // just into a near one.
        EXPECT_EQ(fromDevice.readings[i].utc, fromCommunity.readings[i].utc) << i;
        EXPECT_EQ(fromDevice.readings[i].mpsas, fromCommunity.readings[i].mpsas) << i;
    }
    EXPECT_EQ(fromDevice.identicalDuplicates, fromCommunity.identicalDuplicates);
}

// Fractions run from none to seven digits and may follow a comma. In the unordered case 21.1 and
// 21.1000000001 share an instant; a reader that took this for a contradiction would throw and fail
// the test. The last case has readings on either side of the start of summer time in Vienna (01:00
// UTC), so a local conversion in the community reader would shift them by different amounts; the
// correction alone gives 00:28:30 and 01:28:30.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, SameReadingsInBothFormats,
    testing::Values(
        EquivalenceCase{"OneMinuteSteps",
                        {{"2024-02-01", "21:00:00", "20.85"},
                         {"2024-02-01", "21:01:00", "20.9"},
                         {"2024-02-01", "21:02:00", "21"}},
                        0},
        EquivalenceCase{"FractionsOfEveryLength",
                        {{"2024-06-30", "23:59:59.999999", "19.5"},
                         {"2024-07-01", "00:00:00.000", "19.51"},
                         {"2024-07-01", "00:00:00.1", "19.52"},
                         {"2024-07-01", "00:00:00.25", "0.01"},
                         {"2024-07-01", "00:00:00,5", "30"},
                         {"2024-07-01", "00:00:00.1234567", "21.5"}},
                        0},
        EquivalenceCase{"UnorderedWithRepetitionsAcrossMidnight",
                        {{"2024-12-31", "23:59:30", "21.1"},
                         {"2024-12-31", "23:58:30", "21.0"},
                         {"2025-01-01", "00:00:30", "21,2"},
                         {"2024-12-31", "23:59:30", "21.1000000001"}},
                        0},
        EquivalenceCase{"WithClockCorrection",
                        {{"2024-03-31", "00:30:00", "20"}, {"2024-03-31", "01:30:00.5", "20.5"}},
                        -1.5}),
    [](const testing::TestParamInfo<EquivalenceCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace sqm
