// Six images spread over each real log's span, previewed against it as a new user would: every
// image with a reading within the maximum gap is matched to the nearest one, every other image
// is skipped, and no logger's mark ever becomes an image's value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "csv/measurement_set.h"
#include "plan/preview.h"
#include "preview_fixture.h"
#include "support/community_log_builder.h"
#include "support/real_data.h"

namespace sqm::test {
namespace {

// Checks the preview of each recorded log against an answer worked out independently. The log's
// first and last readings set the instants, and each instant serves both as an image's header time
// and as the input of the local nearest search. One buildPreview call handles all images of a log,
// and the gap limit is read from the same options the preview received, so both sides judge reach
// alike. Without the real-data folder the test is skipped.
class RealLogPreview : public PreviewFixture, public testing::WithParamInterface<const char*> {};

// The reading nearest to the instant, as the list must show it.
const Measurement& nearest(const std::vector<Measurement>& readings, double instant) {
    // The binary search needs the readings in ascending utc order and yields the first one at or
    // after the instant.
    const auto later = std::lower_bound(readings.begin(), readings.end(), instant,
                                        [](const Measurement& m, double t) { return m.utc < t; });
    // There must be at least one reading, which the test asserts before it calls; with none, begin
    // equals end and there is nothing to return.
    if (later == readings.begin()) return *later;
    if (later == readings.end()) return readings.back();
    const auto earlier = std::prev(later);
    // A tie goes to the earlier reading: with readings at 100 and 110, the instant 105 is 5
    // seconds from both and yields the one at 100.
    return instant - earlier->utc <= later->utc - instant ? *earlier : *later;
}

TEST_P(RealLogPreview, MatchesEveryImageInReachAndNoMark) {
    const fs::path folder = realDataFolder();
    if (folder.empty()) GTEST_SKIP() << realDataAbsent;
    const fs::path log = folder / "logs" / GetParam();
    const MeasurementSet set = loadMeasurements({log}, TimeBase::Utc, 0);
    ASSERT_FALSE(set.readings.empty());
    const double first = set.readings.front().utc, last = set.readings.back().utc;

    std::vector<fs::path> images;
    std::vector<double> instants;
    // Dividing by 5.0 puts image 0 at the first reading and image 5 at the last: over a span of
    // 1000 seconds they lie 200 apart.
    for (int i = 0; i < 6; ++i) {
        // Whole seconds, as capture programs write DATE-OBS here.
        instants.push_back(std::floor(first + (last - first) * i / 5.0));
        images.push_back(writeImage("Obj/Red_" + std::to_string(i) + ".fits", isoUtcCell(instants.back(), "")));
    }
    RunOptions run = options({root() / "Obj"}, {log});
    const Plan plan = buildPreview(run, [](std::uint64_t) {});
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(images[i].filename().string());
        const PlanItem& item = itemFor(plan.items, images[i]);
        const Measurement& expected = nearest(set.readings, instants[i]);
        if (std::fabs(expected.utc - instants[i]) <= run.maxGapSeconds) {
            EXPECT_EQ(item.status, ItemStatus::Ready) << item.note;
            EXPECT_TRUE(item.hasReading);
            EXPECT_EQ(item.sqm, expected.mpsas);
        } else {
            EXPECT_EQ(item.status, ItemStatus::Skipped) << item.note;
        }
        // Checked whatever the status, so a skipped item that still carries a reading must hold a
        // value in range too.
        if (item.hasReading) {
            EXPECT_GT(item.sqm, 0.0);
            EXPECT_LE(item.sqm, 30.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RealLogPreview,
    testing::Values("albertw_light-pollution/ref.dat", "djwooten_wehle/April24.dat", "soazcomms_dsn/DSN014-S_25_002.dat",
                    "soazcomms_dsn/DSN014-T_26_013.dat", "soazcomms_dsn/DSN021-S_00_008.dat",
                    "soazcomms_dsn/DSN024-S_2025-036.dat", "soazcomms_dsn/DSN024-S_2026-002.dat",
                    "soazcomms_dsn/DSN024-S_25_001.dat", "soazcomms_dsn/DSN029-T_2019_003.dat",
                    "soazcomms_dsn/DSN030-S_25_000.dat", "soazcomms_dsn/DSN031-S_25_002.dat",
                    "soazcomms_dsn/DSN036-S_25_001.dat", "soazcomms_dsn/DSN036-S_Gilinsky_26-07.dat",
                    "soazcomms_dsn/DSN039-S_2026-020.dat", "soazcomms_dsn/DSN044-S_24.dat",
                    "soazcomms_dsn/MtLemmon_24.dat", "soazcomms_dsn/SQM-MtL - 20230709-20231004.dat",
                    "soazcomms_dsn/VATT.250608.dat", "soazcomms_dsn/Winer_DSN024-S.250609.dat",
                    "soazcomms_dsn/stars1411_2025-08.dat"),
    [](const testing::TestParamInfo<const char*>& param) {
        // GoogleTest accepts only letters, digits and underscores here, and the names must differ:
        // "djwooten_wehle/April24.dat" becomes "djwooten_wehle_April24_dat". The cast keeps
        // negative char values away from isalnum, where they are undefined behaviour.
        std::string name;
        for (const char c : std::string(param.param)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

}  // namespace
}  // namespace sqm::test
