/*
 * Each reader test writes CSV text to a temporary log, runs readDeviceCsv on it and compares the
 * resulting set or the full error text. The accepted cases cover separators, decimal commas, time
 * bases, clock correction, sorting and duplicates. The refused ones sit mostly in one parameter
 * table, which also pins which fault is reported when a file has more than one. The fixture keeps
 * a single path that each read overwrites, so a test can read several contents in turn.
 */
#include "csv/device_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/platform.h"
#include "support/temp_folder.h"
#include "time/instant.h"
#include "support/messages.h"

namespace sqm {
namespace {

using test::TempFolder;
using test::writeFile;

const std::string ambiguous = "Doppelte Ortszeit bei Winterzeit-Umstellung: UTC+1 oder UTC+2 waehlen.";

using test::messageOf;

// Adds the time of day in seconds to the start of the day: utc(2024, 2, 1, 21, 1) is that day's
// start plus 75660. Whole seconds of this size are exact in a double, which is why the tests can
// compare instants with EXPECT_EQ.
double utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return static_cast<double>(daysFromCivil(year, month, day)) * 86400.0 + hour * 3600 + minute * 60 + second;
}

class DeviceLog : public testing::Test {
protected:
    // The correction is in minutes, while the instants in the result are in seconds.
    MeasurementSet read(const std::string& content, TimeBase base = TimeBase::Utc, double correction = 0) {
        writeFile(path, content);
        return readDeviceCsv(path, base, correction);
    }
    std::string failure(const std::string& content, TimeBase base = TimeBase::Utc) {
        return messageOf([&] { read(content, base); });
    }

    TempFolder folder;
    // Must stay declared after folder: members are initialised in declaration order, and this
    // initialiser uses folder.
    std::filesystem::path path = folder / "log.csv";
};

TEST(DetectSeparator, CountsTheCandidatesOfTheFirstLine) {
    EXPECT_EQ(detectSeparator("a,b;c;d\n;;;;;;"), ';');
    EXPECT_EQ(detectSeparator("a;b,c,d"), ',');
    // A lone carriage return ends the first line. If the semicolons behind it counted, they would
    // win four to one; without them it is one against one, and the tie goes to the comma.
    EXPECT_EQ(detectSeparator("a;b,c\r;;;"), ',');
    EXPECT_EQ(detectSeparator("a\tb\tc,d"), '\t');
    EXPECT_EQ(detectSeparator("a\tb;c;d"), ';');
    // An empty first line has no candidates, so the comma is the default even though the next line
    // is full of semicolons.
    EXPECT_EQ(detectSeparator("\na;b;c"), ',');
    EXPECT_EQ(detectSeparator(""), ',');
}

TEST_F(DeviceLog, ReadsRowsIntoAscendingUtcReadings) {
    // The header carries a byte order mark, padding and mixed case, and the rows are out of time
    // order. The row at 21:00:10 comes first in the file but ends up as readings[1].
    const MeasurementSet set = read(
        "\xEF\xBB\xBF Date ; TIME ;Temp;MPSAS \r\n"
        "01.02.2024;21:00:10;3,5;20,85\r\n"
        "01.02.2024;21:00:00;3,5; 20.80 \r\n"
        "2024-02-01; 21:00:20 ;3;\"21,1\"\r\n");
    ASSERT_EQ(set.readings.size(), 3u);
    EXPECT_EQ(set.readings[0].utc, utc(2024, 2, 1, 21, 0, 0));
    EXPECT_DOUBLE_EQ(set.readings[0].mpsas, 20.80);
    // localText is the trimmed date and time cells joined by one space. It keeps the notation of
    // the file, so the third reading shows the ISO date as written.
    EXPECT_EQ(set.readings[0].localText, "01.02.2024 21:00:00");
    EXPECT_EQ(set.readings[1].utc, utc(2024, 2, 1, 21, 0, 10));
    EXPECT_DOUBLE_EQ(set.readings[1].mpsas, 20.85);
    EXPECT_EQ(set.readings[2].localText, "2024-02-01 21:00:20");
    EXPECT_DOUBLE_EQ(set.readings[2].mpsas, 21.1);
    EXPECT_EQ(set.readings[2].sourceIndex, 0u);
    EXPECT_EQ(set.identicalDuplicates, 0u);
    EXPECT_EQ(set.sources, std::vector<std::filesystem::path>{path});
}

TEST_F(DeviceLog, DetectsCommaAndTabSeparators) {
    // With a comma as separator, a decimal comma survives only inside quotes; with tabs it needs
    // none.
    EXPECT_EQ(read("date,time,mpsas\n01.02.2024,21:00:00,\"20,5\"\n").readings.at(0).mpsas, 20.5);
    EXPECT_EQ(read("date\ttime\tmpsas\n01.02.2024\t21:00:00\t20,5\n").readings.at(0).mpsas, 20.5);
}

TEST_F(DeviceLog, LaterColumnOfTheSameNameWins) {
    EXPECT_EQ(read("mpsas;date;time;MPSAS\n1;01.02.2024;21:00:00;2\n").readings.at(0).mpsas, 2);
}

TEST_F(DeviceLog, AppliesClockCorrectionAfterTheTimeBase) {
    const std::string row = "date;time;mpsas\n01.02.2024;21:00:00;20,85\n";
    // A correction of 1 moves 21:00:00 to 21:01:00, and -0.5 moves it to 20:59:30.
    EXPECT_EQ(read(row, TimeBase::Utc, 1).readings.at(0).utc, utc(2024, 2, 1, 21, 1));
    EXPECT_EQ(read(row, TimeBase::Utc, -0.5).readings.at(0).utc, utc(2024, 2, 1, 20, 59, 30));
    // The summer-time decision is made on the uncorrected local time.
    const MeasurementSet summer = read("date;time;mpsas\n31.03.2024;03:00:00;20\n", TimeBase::Local, -90);
    // 03:00 is the first moment of summer time, so it is 01:00 UTC, and 90 minutes less gives
    // 23:30 UTC on the day before. Correcting first would give 01:30 winter time, or 00:30 UTC, an
    // hour off.
    EXPECT_EQ(summer.readings.at(0).utc, utc(2024, 3, 31, 1) - 5400);
}

TEST_F(DeviceLog, ZoneInTheTimeCellOverridesTheTimeBase) {
    // Read as local winter time, 21:00 would become 20:00 UTC; the Z keeps it at 21:00.
    EXPECT_EQ(read("date;time;mpsas\n2024-02-01;21:00:00Z;20\n", TimeBase::Local).readings.at(0).utc,
              utc(2024, 2, 1, 21));
}

TEST_F(DeviceLog, SkipsCommentRowsButNotACommentLikeHeader) {
    // "#date" is an ordinary header cell that does not match date, so the date comes from the
    // fourth column. Only rows below the header can be comments, and blanks before the # do not
    // matter.
    const MeasurementSet set = read(
        "#date;time;mpsas;date\n"
        "  # remark;01.02.2024;21:00:00;01.02.2024\n"
        "#;x;y;01.02.2024\n"
        "x;21:00:00;20;01.02.2024\n");
    ASSERT_EQ(set.readings.size(), 1u);
    EXPECT_EQ(set.readings[0].utc, utc(2024, 2, 1, 21));
}

TEST_F(DeviceLog, CountsIdenticalRepetitionsAndKeepsTheFirst) {
    // Rows two and four repeat the first instant with values off by 1e-10 and 5e-8, close enough
    // to count as identical. The repetitions need not be adjacent. A gap of 0.01 is a
    // contradiction, as the fault table shows.
    const MeasurementSet set = read(
        "date;time;mpsas\n"
        "01.02.2024;21:00:00;20.85\n"
        "2024-02-01;21:00:00;20.8500000001\n"
        "01.02.2024;21:00:01;20.85\n"
        "01.02.2024;21:00:00;20.84999995\n");
    ASSERT_EQ(set.readings.size(), 2u);
    EXPECT_EQ(set.readings[0].localText, "01.02.2024 21:00:00");
    EXPECT_EQ(set.readings[0].mpsas, 20.85);
    EXPECT_EQ(set.identicalDuplicates, 2u);
}

TEST_F(DeviceLog, AcceptsTheEndsOfThePlausibleRange) {
    // Both limits are inclusive; the fault table has the nearest refused values, -10.01 and 40.01.
    const MeasurementSet set = read("date;time;mpsas\n01.02.2024;21:00:00;-10\n01.02.2024;21:00:01;40\n");
    ASSERT_EQ(set.readings.size(), 2u);
    EXPECT_EQ(set.readings[0].mpsas, -10);
    EXPECT_EQ(set.readings[1].mpsas, 40);
}

struct FaultCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only characters
    // that GoogleTest accepts there.
    const char* name;
    std::string content;
    std::string message;
};

// DeviceLog already derives from testing::Test, so the parameter comes in through
// WithParamInterface rather than TestWithParam, which would bring in a second Test base.
class DeviceLogFaults : public DeviceLog, public testing::WithParamInterface<FaultCase> {};

TEST_P(DeviceLogFaults, RefusesTheFileWithTheMessage) {
    EXPECT_EQ(failure(GetParam().content), GetParam().message);
}

const std::string header = "date;time;mpsas\n";
const std::string good = "01.02.2024;21:00:00;20\n";

// The order of checks shows in the cases with two faults. Quoting is checked over the whole file
// before columns or rows, and a row's timestamp before its missing value. Line numbers count rows,
// not line breaks: blank rows, including those of empty cells, are left out, while comments count.
// In BlankLinesAreNotCountedCommentsAre the header is 1, the good row 2, "#x" 3, the row with the
// quoted break 4 and the bad time 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceLogFaults,
    testing::Values(
        FaultCase{"Empty", "", "Die CSV ist leer."},
        FaultCase{"OnlyBlankLines", "\xEF\xBB\xBF \r\n,,\n\t\n", "Die CSV ist leer."},
        FaultCase{"MissingMpsas", "date;time;mpsa\n" + good, "CSV-Spalte fehlt: mpsas"},
        FaultCase{"MissingDateAndTimeNamesDate", "x;y;mpsas\n" + good, "CSV-Spalte fehlt: date"},
        FaultCase{"OnlyHeader", header, "Die CSV enthaelt keine Messwerte."},
        FaultCase{"OnlyHeaderAndComments", header + "#01.02.2024;21:00:00;20\n# x\n",
                  "Die CSV enthaelt keine Messwerte."},
        FaultCase{"TooFewCells", header + good + "01.02.2024;21:00:01\n", "CSV-Zeile 3: Zu wenige Spalten."},
        FaultCase{"BadTimestampBeforeMissingValue", header + "01.02.2024;21:00\n",
                  "CSV-Zeile 2: Datum mit Uhrzeit erwartet: 2024-02-01 21:00"},
        FaultCase{"BadNumber", header + good + "01.02.2024;21:00:01;20.5 mag\n",
                  "CSV-Zeile 3: Ungueltige Zahl: 20.5 mag"},
        FaultCase{"BelowRange", header + "01.02.2024;21:00:00;-10.01\n",
                  "CSV-Zeile 2: Unplausibler mpsas-Wert (erwartet -10 bis 40)."},
        FaultCase{"AboveRange", header + "01.02.2024;21:00:00;40,01\n",
                  "CSV-Zeile 2: Unplausibler mpsas-Wert (erwartet -10 bis 40)."},
        FaultCase{"Contradiction", header + "01.02.2024;21:00:00;20.85\n2024-02-01;21:00:00;20.86\n",
                  "CSV-Zeile 3: Widerspruechliche mpsas-Werte zur selben Uhrzeit."},
        FaultCase{"BlankLinesAreNotCountedCommentsAre",
                  header + "\n" + good + "\r\n  ;\n#x\n\"01.02.2024\n\";21:00:05;20\n01.02.2024;25:00:00;20\n",
                  "CSV-Zeile 5: Ungueltige Uhrzeit (Schaltsekunden nicht unterstuetzt): 2024-02-01 25:00:00"},
        FaultCase{"QuotedLineBreakDoesNotStartARow",
                  header + "01.02.2024;21:00:00;\"20\n\"\n01.02.2024;21:00:01;x\n", "CSV-Zeile 3: Ungueltige Zahl: x"},
        FaultCase{"QuotingFaultWinsOverAnEarlierRowFault", header + "01.02.2024;21:00:00;x\n\"a\"b;1;2\n",
                  "CSV: Zeichen hinter einem geschlossenen Anfuehrungszeichen."},
        FaultCase{"UnclosedQuoteWinsOverAMissingColumn", "date;time\n\"x",
                  "CSV: Nicht geschlossenes Anfuehrungszeichen."}),
    [](const testing::TestParamInfo<FaultCase>& c) { return std::string(c.param.name); });

TEST_F(DeviceLog, RefusesTheRepeatedOctoberHourUnderLocalTime) {
    EXPECT_EQ(failure(header + "27.10.2024;01:59:59;20\n27.10.2024;02:30:00;20\n", TimeBase::Local),
              "CSV-Zeile 3: " + ambiguous);
}

TEST_F(DeviceLog, RefusesMissingAndOversizedFiles) {
    EXPECT_EQ(messageOf([&] { readDeviceCsv(folder / "none.csv", TimeBase::Utc, 0); }),
              "Datei nicht lesbar (" + os::errorLabel(2) + "): " + toUtf8(folder / "none.csv"));
    writeFile(path, header + good);
    // Grows a valid log to one byte over the limit, so its size is the reason for the refusal.
    std::filesystem::resize_file(path, maxInputFileBytes + 1);
    EXPECT_EQ(messageOf([&] { readDeviceCsv(path, TimeBase::Utc, 0); }),
              "Datei zu gross (mehr als " + std::to_string(maxInputFileBytes) + " Bytes): " + toUtf8(path));
}

}  // namespace
}  // namespace sqm
