/*
 * Checks the reader of plain tables, the exports that have one date-and-time column and one value
 * column under varying names. A test writes a small table to a temporary file, lets readLogFile
 * choose the reader, and compares the readings or the exact message; detection alone is tested on
 * bare text. Several tests watch the border to the device CSV, whose files must keep their own
 * reader, range and messages. Line numbers in the messages count comments, blank lines and breaks
 * inside quotes.
 */
#include "csv/table_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv/log_file.h"
#include "support/messages.h"
#include "support/temp_folder.h"
#include "time/instant.h"

namespace sqm {
namespace {

using test::messageOf;
using test::TempFolder;
using test::writeFile;

// Lives in an unnamed namespace, as do the case structs below, so equal names in other test files
// do not collide when the tests are linked together. The sum is exact for whole seconds and may be
// compared with EXPECT_EQ.
double utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return static_cast<double>(daysFromCivil(year, month, day)) * 86400.0 + hour * 3600 + minute * 60 + second;
}

class PlainTable : public testing::Test {
protected:
    // The base matters here, unlike in a community log: a column whose name and values tell no
    // zone is read under it. The correction is in minutes.
    MeasurementSet read(const std::string& content, TimeBase base = TimeBase::Local, double correction = 0) {
        writeFile(path, content);
        return readLogFile(path, base, correction);
    }
    // Takes a base because a message can show an instant: 21:00 read as local winter time appears
    // as 20:00 UTC.
    std::string failure(const std::string& content, TimeBase base = TimeBase::Local) {
        return messageOf([&] { read(content, base); });
    }

    // Declared before path, whose initializer uses it; the reverse order would use a folder that
    // is not yet constructed.
    TempFolder folder;
    std::filesystem::path path = folder / "export.csv";
};

// ---- The tables exports write ------------------------------------------------------------------

struct TableCase {
    const char* name;
    std::string text;
    TimeBase base;
    // The expected instant of the first row, after its zone or the time base has been applied.
    double firstUtc;
    double firstValue;
    std::string firstLocalText;
};

class PlainTables : public PlainTable, public testing::WithParamInterface<TableCase> {};

// Each table has two rows one minute apart, so a case needs to state only the first instant. A new
// case has to keep that spacing.
TEST_P(PlainTables, ReadTheirDateTimeAndValueColumnsByName) {
    const TableCase& c = GetParam();
    const MeasurementSet set = read(c.text, c.base);
    ASSERT_EQ(set.readings.size(), 2u);
    // Exact comparison also covers the seven-digit fraction of one case and the float32 values
    // with their long tails of digits.
    EXPECT_EQ(set.readings[0].utc, c.firstUtc);
    EXPECT_EQ(set.readings[0].mpsas, c.firstValue);
    EXPECT_EQ(set.readings[0].localText, c.firstLocalText);
    EXPECT_EQ(set.readings[1].utc, c.firstUtc + 60);
    ASSERT_EQ(set.origins.size(), 1u);
    EXPECT_EQ(set.origins[0].format, LogFormat::PlainTable);
}

// The instant of 21:00 when the table is in UTC, by its name, by a Z in its values or by the
// chosen base.
const double nine = utc(2024, 2, 1, 21);
const double eight = utc(2024, 2, 1, 20);  // 21:00 CET

// The separators are comma, semicolon and tab; the semicolon table can therefore write 20,85 with
// a decimal comma. A zone named by the file wins over the base: Time_UTC read under UtcPlus2 stays
// at 21:00, and so do values ending in Z under Local. Names match whatever their case and the
// blanks around them, also after a byte-order mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainTables,
    testing::Values(
        // An observatory's export of float32 values under the chosen time base (UTC here).
        TableCase{"DatetimeObsWithFloat32Values",
                  "datetime_obs,mpsas\n2024-02-01 21:00:00,19.2000007629395\n2024-02-01 21:01:00,19.2099990844727\n",
                  TimeBase::Utc, nine, 19.2000007629395, "2024-02-01 21:00:00"},
        // Named UT: UTC whatever the time base; the header itself is a "#" line, cells padded.
        TableCase{"HashHeaderNamedUtWithPaddedCells",
                  "#UT, Tloc, SQM, Temp, RH\r\n2024-02-01T21:00:00.000, 2024-02-01T14:00:00.000, 19.41, 31.56 , 7 \r\n"
                  "2024-02-01T21:01:00.000, 2024-02-01T14:01:00.000, 19.42, 31.44 , 8 \r\n",
                  TimeBase::Local, nine, 19.41, "2024-02-01T21:00:00.000"},
        // The zone-less column follows the time base: 21:00 in Vienna's winter is 20:00 UTC.
        TableCase{"LocalTimestampsWithSemicolonsAndDecimalCommas",
                  "Timestamp;Temperatur;MSAS\n2024-02-01 21:00:00;3,5;20,85\n2024-02-01 21:01:00;3,5;20,86\n",
                  TimeBase::Local, eight, 20.85, "2024-02-01 21:00:00"},
        TableCase{"ValuesEndingInZAreUtc", "date_time,sqm\n2024-02-01T21:00:00Z,20.1\n2024-02-01T21:01:00Z,20.2\n",
                  TimeBase::Local, nine, 20.1, "2024-02-01T21:00:00Z"},
        TableCase{"TabsAndTimeWithoutDateColumn",
                  "Time\tmag/arcsec^2\n2024-02-01T21:00:00.1234567\t21\n2024-02-01T21:01:00.1234567\t21\n",
                  TimeBase::Utc, nine + 0.1234567, 21, "2024-02-01T21:00:00.1234567"},
        TableCase{"TimeUtcAndBlanksInNames", "\xEF\xBB\xBF Time_UTC , MAG_ARCSEC2\n2024-02-01 21:00:00,20\n"
                                             "2024-02-01 21:01:00,20\n",
                  TimeBase::UtcPlus2, nine, 20, "2024-02-01 21:00:00"},
        // Astropy's ECSV writer puts its schema in "#" lines before the header.
        TableCase{"CommentBlockBeforeTheHeader",
                  "# %ECSV 1.1\n# ---\n# delimiter: ','\n# datatype:\n# - {name: utc, datatype: string}\n"
                  "# - {name: msas, datatype: float32}\n# schema: astropy-2.0\nutc,msas\n2024-02-01T21:00:00,20.5\n"
                  "# a remark\n2024-02-01T21:01:00,20.5\n",
                  TimeBase::Local, nine, 20.5, "2024-02-01T21:00:00"}),
    [](const testing::TestParamInfo<TableCase>& c) { return std::string(c.param.name); });

// ---- Which reader a file goes to ----------------------------------------------------------------

struct DetectionCase {
    const char* name;
    std::string text;
    bool table;
};

class TableDetection : public testing::TestWithParam<DetectionCase> {};

// Asks isPlainTable directly, so a wrong answer shows as a fault of detection and not as some
// reader's message.
TEST_P(TableDetection, NeedsADateTimeAndAValueColumnAndLeavesDeviceHeadersAlone) {
    EXPECT_EQ(isPlainTable(GetParam().text), GetParam().table);
}

// A column named time holds a full date and time only if no date column stands beside it:
// "time;mpsas" is a table, "date,time,sqm" is not. A complete device header stays with its reader
// even if a datetime column follows. The header must come before the first data row, but it may be
// a # line itself, as in "#UT, Tloc, SQM". "UTC time" is not among the known names.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableDetection,
    testing::Values(DetectionCase{"DeviceHeader", "Date;Time;MPSAS\n01.02.2024;22:00:00;20,85\n", false},
                    DetectionCase{"DeviceHeaderWithADateTimeColumn", "date;time;mpsas;datetime\n", false},
                    DetectionCase{"TimeBesideADate", "date,time,sqm\n", false},
                    DetectionCase{"NoValueColumn", "datetime,temperature\n", false},
                    DetectionCase{"NoDateTimeColumn", "UTC time,Local time,SB\n", false},
                    DetectionCase{"HeaderAfterADataRow", "2024-01-01T00:00:00,20\nutc,mpsas\n", false},
                    DetectionCase{"CommentedHeaderOfAnotherTable", "#\tUTC time,Local time,SB\n2024-01-01,1,2\n", false},
                    DetectionCase{"UtAndSqm", "#UT, Tloc, SQM, Temp, RH\n", true},
                    DetectionCase{"TimeAlone", "time;mpsas\n", true},
                    DetectionCase{"AfterComments", "# exported\n\n# by hand\nutc\tmsas\n", true}),
    [](const testing::TestParamInfo<DetectionCase>& c) { return std::string(c.param.name); });

TEST_F(PlainTable, ADeviceCsvKeepsItsReaderAndItsMessages) {
    // Both readers could find their columns in this header; the device reader has to win, and the
    // unparsed x in the datetime column shows that it is not consulted.
    EXPECT_EQ(read("date;time;mpsas;datetime\n01.02.2024;22:00:00;20,85;x\n").origins.at(0).format, LogFormat::DeviceCsv);
    // Has a date column and thus is no plain table, although sqm would do as a value column there.
    // The device reader then misses mpsas.
    EXPECT_EQ(failure("date,time,sqm\n01.02.2024,22:00:00,20\n"), "CSV-Spalte fehlt: mpsas. " + std::string(notALogText));
    // The device CSV keeps its own range: 0 is a reading there.
    EXPECT_EQ(read("date;time;mpsas\n01.02.2024;22:00:00;0\n").readings.at(0).mpsas, 0.0);
}

// ---- Marks, repetitions, faults -------------------------------------------------------------------

TEST_F(PlainTable, MarksAreCountedRepeatedRowsCountOnceAndTheClockCorrectionApplies) {
    // Six rows: two marks of -0.12, two equal readings of 19.41, one 498.8 and one empty value.
    // Marks are counted row by row, even when they repeat an instant, which makes four.
    const MeasurementSet set = read(
        "#UT, Tloc, SQM, Temp, RH\n"
        "2025-06-09T00:56:24.000, 2025-06-08T17:56:24.000, -0.12, 31.56 , 8 \n"
        "2025-06-09T00:56:24.000, 2025-06-08T17:56:24.000, -0.12, 31.44 , 9 \n"
        "2025-06-09T03:10:00.000, 2025-06-08T20:10:00.000, 19.41, 31.56 , 7 \n"
        "2025-06-09T03:10:00.000, 2025-06-08T20:10:00.000, 19.41, 30.00 , 7 \n"
        "2025-06-09T03:11:00.000, 2025-06-08T20:11:00.000, 498.8, 30.00 , 7 \n"
        "2025-06-09T03:12:00.000, 2025-06-08T20:12:00.000, , 30.00 , 7 \n",
        TimeBase::Local, 1.5);
    ASSERT_EQ(set.readings.size(), 1u);
    // The column is named UT, so the local base is not applied; 03:10:00 plus 1.5 minutes gives
    // 03:11:30.
    EXPECT_EQ(set.readings[0].utc, utc(2025, 6, 9, 3, 11, 30));
    EXPECT_EQ(set.readings[0].mpsas, 19.41);
    // The two rows of 19.41 differ in their temperature. Instant and value alone decide whether a
    // row is a repetition.
    EXPECT_EQ(set.identicalDuplicates, 1u);
    EXPECT_EQ(set.rowsWithoutReading, 4u);
}

struct FailureCase {
    const char* name;
    std::string text;
    std::string message;
};

class TableFailures : public PlainTable, public testing::WithParamInterface<FailureCase> {};

// A file of none of the three kinds says so after the missing column, so that the user learns
// they picked some other CSV; a log of a known kind keeps its own message.
TEST_F(PlainTable, AFileOfNoKnownKindSaysItIsNoLog) {
    // The missing column's name ends with this sentence only where the header fits no known kind.
    const std::string notALog = ". " + std::string(notALogText);
    // The last two cases mark the limit of that hint: a device CSV with a complete header gets the
    // plain message for its bad row, and an empty file is just called empty.
    const struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"another table", "Name;Betrag\nMiete;700\n", "CSV-Spalte fehlt: date" + notALog},
        {"a device CSV without mpsas", "date;time;mpsa\n01.02.2024;22:00:00;20\n", "CSV-Spalte fehlt: mpsas" + notALog},
        {"a device CSV with a bad row", "date;time;mpsas\n01.02.2024;22:00:00;x\n", "CSV-Zeile 2: Ungueltige Zahl: x"},
        {"an empty file", "", "Die CSV ist leer."},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.text), c.message) << c.name;
}

TEST_P(TableFailures, NameTheirLineAndCause) { EXPECT_EQ(failure(GetParam().text), GetParam().message); }

// Line 4 is the first data row: the comment, the blank line and the header come first.
const std::string start = "# Sternwarte\n\ndatetime,mpsas,note\n2024-02-01 21:00:00,20.85,a\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, TableFailures,
    testing::Values(
        FailureCase{"BadNumber", start + "2024-02-01 21:01:00,20.8 mag,b\n", "CSV-Zeile 5: Ungueltige Zahl: 20.8 mag"},
        FailureCase{"BadTime", start + "\n2024-02-01 21:01,20.8,b\n",
                    "CSV-Zeile 6: Datum mit Uhrzeit erwartet: 2024-02-01 21:01"},
        FailureCase{"TooFewCells", start + "2024-02-01 21:01:00\n", "CSV-Zeile 5: Zu wenige Spalten."},
        FailureCase{"QuotedLineBreakCountsItsLines", start + "2024-02-01 21:01:00,20.8,\"x\ny\"\n2024-02-01 x,1,c\n",
                    "CSV-Zeile 7: Datum mit Uhrzeit erwartet: 2024-02-01 x"},
        FailureCase{"QuotingFaultWinsOverAnEarlierRow", start + "2024-02-01 x,1,c\n2024-02-01 21:02:00,1,\"open\n",
                    "CSV: Nicht geschlossenes Anfuehrungszeichen."},
        FailureCase{"Clash", start + "2024-02-01 21:00:00,20.95,b\n",
                    "CSV-Zeile 5: Widerspruechliche mpsas-Werte zur selben Uhrzeit. 2024-02-01 20:00:00 UTC: "
                    "Zeile 4 20.85, Zeile 5 20.95."},
        FailureCase{"HeaderOnly", "utc,mpsas\n", "Die CSV enthaelt keine Messwerte."},
        FailureCase{"OnlyMarks", "utc,mpsas\n2024-02-01 21:00:00,0.00\n2024-02-01 21:01:00,\n",
                    "Die CSV enthaelt keine Messwerte. 2 Zeilen ohne Messwert (Tag, Saettigung oder Platzhalter)."}),
    [](const testing::TestParamInfo<FailureCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace sqm
