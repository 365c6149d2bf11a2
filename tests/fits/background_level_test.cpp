/*
 * Pins down backgroundLevel with samples small enough to work out by hand. The table runs it with
 * its default clipping, and two plain tests then set the clipping limits themselves or pass
 * samples in which no value is finite.
 */
#include "fits/background_level.h"
#include "fits_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace sqm {
namespace {

struct LevelCase {
    std::string name;
    std::vector<double> values;
    double level;
};

class BackgroundLevel : public testing::TestWithParam<LevelCase> {};

TEST_P(BackgroundLevel, IsTheMedianOfWhatClippingKeeps) {
    EXPECT_DOUBLE_EQ(backgroundLevel(GetParam().values), GetParam().level);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Values, BackgroundLevel,
    testing::Values(LevelCase{"odd_count", {5, 1, 3}, 3}, LevelCase{"even_count", {4, 1, 3, 2}, 2.5},
                    LevelCase{"one_value", {7}, 7}, LevelCase{"all_equal", {2, 2, 2, 2}, 2},
                    // The median 13 of all seven moves to 12 once the two hot pixels are clipped.
                    LevelCase{"hot_pixels_clipped", {10, 11, 12, 13, 14, 5000, 6000}, 12},
                    LevelCase{"dark_pixel_clipped", {-9000, 10, 11, 12, 13}, 11.5},
                    LevelCase{"not_finite_ignored", {nan, 1, infinity, 2, -infinity, 3, nan}, 2}),
    test::CaseName{});

TEST(BackgroundLevelRounds, ClipsOnlyAsManyRoundsAsGiven) {
    // Thirteen sorted values. With zero rounds nothing is clipped and the median is the seventh
    // value, 6. With up to five rounds 40, 100 and 1000 must all go, which leaves 0 to 9 and the
    // median (4 + 5) / 2 = 4.5.
    const std::vector<double> values = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 40, 100, 1000};
    EXPECT_DOUBLE_EQ(backgroundLevel(values, {3, 0}), 6);
    EXPECT_DOUBLE_EQ(backgroundLevel(values, {3, 5}), 4.5);
}

// NaN and infinity are dropped before the median, so a sample holding nothing else ends in the
// same error as an empty one.
TEST(BackgroundLevelRounds, RefusesASampleWithoutFiniteValues) {
    EXPECT_EQ(test::messageOf([] { backgroundLevel({nan, infinity}); }),
              "Keine gueltigen Bildpunkte fuer den Himmelshintergrund.");
    EXPECT_EQ(test::messageOf([] { backgroundLevel({}); }), "Keine gueltigen Bildpunkte fuer den Himmelshintergrund.");
}

}  // namespace
}  // namespace sqm
