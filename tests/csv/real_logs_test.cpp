// The logs that meters' owners really have, read as they are: the maker's Device Manager
// downloads and live logs, SQM Reader Pro and NightWatcher2, TESS-W photometers, observatories'
// own exports. The counts were taken from the files by hand: rows with a value, less the marks
// (0, -0.12, 498.8, above 30) and the repeated rows.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "csv/log_file.h"
#include "csv/measurement_set.h"
#include "support/messages.h"
#include "support/real_data.h"

namespace sqm {
namespace {

// One log and what its reading must yield. The reader drops marks and repeated rows, so readings +
// marks may be less than the file's rows.
struct RealLog {
    const char* file;  // below realdata/logs/
    LogFormat format;
    std::size_t readings;
    std::uint64_t marks;
    bool site;  // the header names a position that reads as one ("None, None, None" does not)
};

class RealLogs : public testing::TestWithParam<RealLog> {};

TEST_P(RealLogs, AreReadWithEveryReadingAndNoMark) {
    const std::filesystem::path folder = test::realDataFolder();
    // Without the data folder the test is skipped and not failed, so the suite also runs on a
    // machine that lacks the logs.
    if (folder.empty()) GTEST_SKIP() << test::realDataAbsent;
    const RealLog& log = GetParam();
    // The time base must not matter: these logs carry UTC.
    for (const TimeBase base : {TimeBase::Local, TimeBase::UtcPlus2}) {
        // Each file is loaded alone, so a repeated row can only come from within that file.
        const MeasurementSet set = loadMeasurements({folder / "logs" / log.file}, base, 0);
        // Exact counts, the same under both bases: a single row lost or a mark taken for a reading
        // shows here.
        EXPECT_EQ(set.readings.size(), log.readings);
        EXPECT_EQ(set.rowsWithoutReading, log.marks);
        ASSERT_EQ(set.origins.size(), 1u);
        EXPECT_EQ(set.origins[0].format, log.format);
        EXPECT_EQ(set.origins[0].site.latitude.has_value(), log.site);
        for (const Measurement& m : set.readings) {
            // ASSERT and not EXPECT, because a reader that lets marks through would otherwise
            // print one failure for each of possibly thousands of rows. The local text tells which
            // row it was.
            ASSERT_GT(m.mpsas, 0.0) << m.localText;
            ASSERT_LE(m.mpsas, 30.0) << m.localText;
        }
    }
}

constexpr LogFormat community = LogFormat::CommunityStandard;
// Logs with this format have a plain column header in place of the community header, so they name
// no site and their last field is false.
constexpr LogFormat table = LogFormat::PlainTable;

// The last field follows the header, not the format: the final entry is a community log whose
// position does not read as one. Where marks outnumber or nearly match the readings, as with 4792
// against 4731, the count guards the rule that marks are dropped without refusing the file.
INSTANTIATE_TEST_SUITE_P(
    Files, RealLogs,
    testing::Values(RealLog{"albertw_light-pollution/ref.dat", community, 9394, 0, true},
                    RealLog{"djwooten_wehle/April24.dat", community, 4731, 4792, true},
                    RealLog{"soazcomms_dsn/DSN014-S_25_002.dat", community, 155, 0, true},
                    RealLog{"soazcomms_dsn/DSN014-T_26_013.dat", community, 679, 0, true},
                    RealLog{"soazcomms_dsn/DSN021-S_00_008.dat", community, 127, 54, true},
                    RealLog{"soazcomms_dsn/DSN024-S_2025-036.dat", community, 7, 0, true},
                    RealLog{"soazcomms_dsn/DSN024-S_2026-002.dat", community, 1170, 0, true},
                    RealLog{"soazcomms_dsn/DSN024-S_25_001.dat", table, 1295, 141, false},
                    RealLog{"soazcomms_dsn/DSN029-T_2019_003.dat", community, 159, 4, true},
                    RealLog{"soazcomms_dsn/DSN030-S_25_000.dat", community, 274, 0, true},
                    RealLog{"soazcomms_dsn/DSN031-S_25_002.dat", community, 22713, 0, true},
                    RealLog{"soazcomms_dsn/DSN036-S_25_001.dat", community, 745, 437, true},
                    RealLog{"soazcomms_dsn/DSN036-S_Gilinsky_26-07.dat", community, 193, 173, true},
                    RealLog{"soazcomms_dsn/DSN039-S_2026-020.dat", community, 880, 0, true},
                    RealLog{"soazcomms_dsn/DSN044-S_24.dat", community, 9310, 2, true},
                    RealLog{"soazcomms_dsn/MtLemmon_24.dat", community, 162, 0, true},
                    RealLog{"soazcomms_dsn/SQM-MtL - 20230709-20231004.dat", community, 262, 0, true},
                    RealLog{"soazcomms_dsn/VATT.250608.dat", community, 167, 0, true},
                    RealLog{"soazcomms_dsn/Winer_DSN024-S.250609.dat", table, 154, 0, false},
                    RealLog{"soazcomms_dsn/stars1411_2025-08.dat", community, 1529, 0, false}),
    [](const testing::TestParamInfo<RealLog>& param) {
        // Test names may hold only letters, digits and underscores, so "SQM-MtL - 2023" becomes
        // "SQM_MtL___2023". Two paths that differ only in such characters would get the same name,
        // which googletest rejects.
        std::string name;
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can have.
        for (const char c : std::string(param.param.file)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(RealLogRefusals, AHeaderWithoutRowsAndAnAnalysisTableNameTheFileAndWhatIsMissing) {
    const std::filesystem::path folder = test::realDataFolder();
    if (folder.empty()) GTEST_SKIP() << test::realDataAbsent;
    // The first file has a header and no data rows, so it is recognized and then found empty; the
    // second matches no known kind and ends at the device reader's missing date column.
    const struct {
        std::filesystem::path file;
        std::string message;
    } cases[] = {
        {folder / "logs" / "soazcomms_dsn" / "DSN014-S_None_027.dat", "Die CSV enthaelt keine Messwerte."},
        {folder / "other" / "soazcomms_dsn" / "Test_24-02.csv",
         "CSV-Spalte fehlt: date. " + std::string(notALogText)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::messageOf([&] { loadMeasurements({c.file}, TimeBase::Local, 0); }),
                  "CSV " + toUtf8(c.file) + ": " + c.message);
    }
}

}  // namespace
}  // namespace sqm
