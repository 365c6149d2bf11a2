/*
 * Writes small logs to a temporary folder and loads them together with loadMeasurements, which
 * merges them into one set ordered by instant. The files are taken in the order given: that order
 * decides which of two identical readings is kept, which index a reading carries and which
 * contradiction is reported first. Time base and clock correction apply before readings are
 * compared. Faults inside a file come back with that file's path in front.
 */
#include "csv/measurement_set.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/utf8.h"
#include "platform/platform.h"
#include "support/temp_folder.h"
#include "time/instant.h"
#include "support/messages.h"

namespace sqm {
namespace {

using test::TempFolder;
using test::writeFile;
using Paths = std::vector<std::filesystem::path>;

using test::messageOf;

// Gives the expected instant in seconds, without range checks on its arguments.
double utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return static_cast<double>(daysFromCivil(year, month, day)) * 86400.0 + hour * 3600 + minute * 60 + second;
}

class MeasurementSetTest : public testing::Test {
protected:
    std::filesystem::path log(const std::string& name, const std::string& rows) {
        const std::filesystem::path path = folder / test::u8path(name);
        writeFile(path, "date;time;mpsas\n" + rows);
        return path;
    }

    TempFolder folder;
};

TEST_F(MeasurementSetTest, RefusesAnEmptySelection) {
    EXPECT_EQ(messageOf([] { loadMeasurements({}, TimeBase::Utc, 0); }), "Bitte mindestens eine Lumerix-CSV auswaehlen.");
}

TEST_F(MeasurementSetTest, MergesFilesByInstantAndIndexesTheirSources) {
    const auto a = log("a.csv", "01.02.2024;21:00:00;20\n01.02.2024;21:00:20;20.2\n");
    // The rows of b are out of order and interleave with those of a, so joining the files end to
    // end would not pass. By time the values run 19.9 (b), 20 (a), 20.1 (b), 20.2 (a), 20.3 (b),
    // which gives the indexes 1, 0, 1, 0, 1 into sources.
    const auto b = log("b.csv", "01.02.2024;21:00:10;20.1\n01.02.2024;20:59:50;19.9\n01.02.2024;21:00:30;20.3\n");
    const MeasurementSet set = loadMeasurements({a, b}, TimeBase::Utc, 0);
    EXPECT_EQ(set.sources, (Paths{a, b}));
    std::vector<double> values;
    std::vector<std::uint64_t> sources;
    for (const Measurement& m : set.readings) {
        values.push_back(m.mpsas);
        sources.push_back(m.sourceIndex);
    }
    EXPECT_EQ(values, (std::vector<double>{19.9, 20, 20.1, 20.2, 20.3}));
    EXPECT_EQ(sources, (std::vector<std::uint64_t>{1, 0, 1, 0, 1}));
    EXPECT_EQ(set.readings.front().utc, utc(2024, 2, 1, 20, 59, 50));
    EXPECT_EQ(set.identicalDuplicates, 0u);
}

TEST_F(MeasurementSetTest, TwoCopiesOfOneLogMergeIntoOneSet) {
    const std::string rows = "01.02.2024;21:00:00;20\n01.02.2024;21:00:00;20\n01.02.2024;21:00:10;20.1\n";
    const auto a = log("a.csv", rows);
    const auto b = log("b.csv", rows);
    const MeasurementSet set = loadMeasurements({a, b}, TimeBase::Utc, 0);
    EXPECT_EQ(set.readings.size(), 2u);
    // Six rows go in and two readings stay, so four are counted.
    EXPECT_EQ(set.identicalDuplicates, 1u + 1u + 2u);  // one inside each file, two between them
}

TEST_F(MeasurementSetTest, IdenticalReadingKeepsTheFirstFilesTextAndIndex) {
    // At UTC+1, 22:00 is 21:00 UTC, the same instant as b's first row with its own Z. The two
    // count as one reading despite the different text and the 1e-10 between the values, and a's
    // version stays because a is listed first.
    const auto a = log("a.csv", "01.02.2024;22:00:00;20.85\n");
    const auto b = log("b.csv", "2024-02-01;21:00:00Z;20.8500000001\n01.02.2024;23:00:00;21\n");
    const MeasurementSet set = loadMeasurements({a, b}, TimeBase::UtcPlus1, 0);
    ASSERT_EQ(set.readings.size(), 2u);
    EXPECT_EQ(set.readings[0].localText, "01.02.2024 22:00:00");
    EXPECT_EQ(set.readings[0].sourceIndex, 0u);
    EXPECT_EQ(set.readings[0].mpsas, 20.85);
    EXPECT_EQ(set.readings[1].sourceIndex, 1u);
    EXPECT_EQ(set.identicalDuplicates, 1u);
}

TEST_F(MeasurementSetTest, NamesBothFilesAndValuesOfAContradiction) {
    const auto a = log("A \xC3\xA4.csv", "01.02.2024;21:00:00;20.85\n");
    const auto b = log("B.csv", "01.02.2024;20:00:00;20\n01.02.2024;21:00:00;20.9\n01.02.2024;22:00:00;1\n");
    const auto c = log("C.csv", "01.02.2024;20:00:00;5\n");
    // C contradicts B at 20:00, earlier in time than the clash at 21:00, yet the latter is
    // reported: A and B are compared before C's readings play a part. The message gives the
    // instant in UTC and the values with six decimals.
    EXPECT_EQ(messageOf([&] { loadMeasurements({a, b, c}, TimeBase::Utc, 0); }),
              "Widerspruechliche SQM-Werte am 2024-02-01 21:00:00 UTC in " + toUtf8(a) + " (20.850000) und " +
                  toUtf8(b) + " (20.900000). Bitte CSV-Dateien pruefen.");
    // The earlier file of a contradiction is the one that holds the kept reading.
    EXPECT_EQ(messageOf([&] { loadMeasurements({b, c, a}, TimeBase::Utc, 0); }),
              "Widerspruechliche SQM-Werte am 2024-02-01 20:00:00 UTC in " + toUtf8(b) + " (20.000000) und " +
                  toUtf8(c) + " (5.000000). Bitte CSV-Dateien pruefen.");
}

TEST_F(MeasurementSetTest, ClockCorrectionAppliesToEveryFileBeforeComparing) {
    const auto a = log("a.csv", "01.02.2024;21:00:00;20\n");
    const auto b = log("b.csv", "01.02.2024;21:00:00;20\n01.02.2024;21:01:00;20.5\n");
    // Both files move by one minute, so the two rows at 21:00 still meet, now at 21:01. Were only
    // a moved, its 20 would land on b's 20.5 at 21:01 and be refused as a contradiction.
    const MeasurementSet set = loadMeasurements({a, b}, TimeBase::Utc, 1);
    ASSERT_EQ(set.readings.size(), 2u);
    EXPECT_EQ(set.readings[0].utc, utc(2024, 2, 1, 21, 1));
    EXPECT_EQ(set.readings[0].sourceIndex, 0u);
    EXPECT_EQ(set.readings[1].utc, utc(2024, 2, 1, 21, 2));
    EXPECT_EQ(set.readings[1].sourceIndex, 1u);
    EXPECT_EQ(set.identicalDuplicates, 1u);
}

TEST_F(MeasurementSetTest, PrefixesAFileFaultWithItsPath) {
    const auto a = log("a.csv", "01.02.2024;21:00:00;20\n");
    // Counting the header as 1 and leaving out the two blank lines, the comments are 3 and 4 and
    // the row with x is 7.
    const auto b = log("b \xC3\xBC.csv", "01.02.2024;21:00:00;20\n\n#\n# x;1;2\n\n01.02.2024;21:00:01;20\n"
                                         "01.02.2024;21:00:02;20\n01.02.2024;21:00:03;x\n");
    const auto missing = folder / "missing.csv";
    EXPECT_EQ(messageOf([&] { loadMeasurements({a, b}, TimeBase::Utc, 0); }),
              "CSV " + toUtf8(b) + ": CSV-Zeile 7: Ungueltige Zahl: x");
    // The path appears twice here: once from the prefix, and once from the reader's own message
    // about the unreadable file.
    EXPECT_EQ(messageOf([&] { loadMeasurements({a, missing}, TimeBase::Utc, 0); }),
              "CSV " + toUtf8(missing) + ": Datei nicht lesbar (" + os::errorLabel(2) + "): " + toUtf8(missing));
    // The file still has its header, so the message is about missing readings and not about an
    // empty CSV.
    const auto empty = log("empty.csv", "");
    EXPECT_EQ(messageOf([&] { loadMeasurements({empty}, TimeBase::Utc, 0); }),
              "CSV " + toUtf8(empty) + ": Die CSV enthaelt keine Messwerte.");
}

}  // namespace
}  // namespace sqm
