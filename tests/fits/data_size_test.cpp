/*
 * Checks how many data bytes follow a FITS header, as computed by hduDataSize from the structural
 * keywords. The size is |BITPIX| / 8 * GCOUNT * (PCOUNT + product of the axis lengths), where no
 * axes count as a product of 0, and it is not rounded up to whole FITS blocks. The later tests
 * take the two building blocks alone: structureValue, which reads one keyword or its fallback, and
 * checkedMultiply, which refuses a product beyond 64 bits.
 */
#include "fits/fits_header.h"
#include "fits_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace sqm {
namespace {

using test::messageOf;

using Cards = std::vector<std::pair<std::string, std::string>>;

// Fills the value map directly, so texts reach hduDataSize exactly as written here, without card
// parsing. A keyword listed twice would keep its last value.
FitsHeader headerOf(const Cards& cards) {
    FitsHeader header;
    for (const auto& [keyword, value] : cards) header.values[keyword] = value;
    return header;
}

// Twelve axes of 2, to show that NAXIS10 and above are named without leading zeros.
Cards twelveAxes() {
    // At one byte per value the size is 2^12 = 4096. If NAXIS10 to NAXIS12 were looked up under
    // another spelling they would count as missing, hence as length 0, and the size would be 0.
    Cards cards = {{"NAXIS", "12"}, {"BITPIX", "8"}};
    for (int i = 1; i <= 12; ++i) cards.emplace_back("NAXIS" + std::to_string(i), "2");
    return cards;
}

struct SizeCase {
    const char* name;
    Cards cards;
    // Data bytes before padding: 100 * 50 values of 16 bits give 10000, although FITS stores data
    // in blocks of 2880 bytes.
    std::uint64_t bytes;
};

class DataSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DataSize, FollowsTheStructuralKeywords) { EXPECT_EQ(hduDataSize(headerOf(GetParam().cards)), GetParam().bytes); }

// GroupsCountMultiplies works out as (2 + 4 * 5) * 3 groups * 2 bytes = 132, and TableWithHeap as
// 10 * 3 + 7 = 37. With NAXIS 0 and PCOUNT 10 only the parameters count: 10 * 2 = 20.
// RandomGroupsHaveNoSpecialRule stays at 0 because its NAXIS1 of 0 is multiplied like any other
// axis; leaving that axis out would give 16 * 5 = 80.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DataSize,
    ::testing::Values(
        SizeCase{"NoKeywordsAtAll", {}, 0},
        SizeCase{"NoAxes", {{"NAXIS", "0"}, {"BITPIX", "16"}}, 0},
        SizeCase{"NoAxesButParameters", {{"NAXIS", "0"}, {"BITPIX", "16"}, {"PCOUNT", "10"}}, 20},
        SizeCase{"Image16Bit", {{"NAXIS", "2"}, {"BITPIX", "16"}, {"NAXIS1", "100"}, {"NAXIS2", "50"}}, 10000},
        SizeCase{"ImageFloat", {{"NAXIS", "2"}, {"BITPIX", "-32"}, {"NAXIS1", "10"}, {"NAXIS2", "10"}}, 400},
        SizeCase{"ImageDouble", {{"NAXIS", "1"}, {"BITPIX", "-64"}, {"NAXIS1", "3"}}, 24},
        SizeCase{"Image64Bit", {{"NAXIS", "1"}, {"BITPIX", "64"}, {"NAXIS1", "3"}}, 24},
        SizeCase{"BitpixAbsentCountsBytes", {{"NAXIS", "1"}, {"NAXIS1", "7"}}, 7},
        SizeCase{"MissingAxisLengthIsZero", {{"NAXIS", "2"}, {"BITPIX", "8"}, {"NAXIS1", "7"}}, 0},
        SizeCase{"TableWithHeap",
                 {{"NAXIS", "2"}, {"BITPIX", "8"}, {"NAXIS1", "10"}, {"NAXIS2", "3"}, {"PCOUNT", "7"}, {"GCOUNT", "1"}},
                 37},
        SizeCase{"GroupsCountMultiplies",
                 {{"NAXIS", "2"}, {"BITPIX", "16"}, {"NAXIS1", "4"}, {"NAXIS2", "5"}, {"PCOUNT", "2"}, {"GCOUNT", "3"}},
                 132},
        SizeCase{"RandomGroupsHaveNoSpecialRule",
                 {{"NAXIS", "3"}, {"BITPIX", "8"}, {"NAXIS1", "0"}, {"NAXIS2", "4"}, {"NAXIS3", "4"}, {"GCOUNT", "5"}},
                 0},
        SizeCase{"TwelveAxes", twelveAxes(), 4096},
        SizeCase{"IntegralValueWithPoint", {{"NAXIS", "1.0"}, {"BITPIX", "8"}, {"NAXIS1", "2.5E1"}}, 25},
        SizeCase{"UpperLimitAccepted", {{"NAXIS", "1"}, {"BITPIX", "8"}, {"NAXIS1", "1E16"}}, 10000000000000000ull},
        SizeCase{"ManyAxesWithoutLengths", {{"NAXIS", "999"}, {"BITPIX", "8"}}, 0}),
    test::CaseName());

// 999 is the highest axis count accepted, so this list reaches the multiplication instead of
// failing on NAXIS. With length 2 the product would be 2^999, far past 64 bits.
Cards manyAxes(int count, const std::string& length) {
    Cards cards = {{"NAXIS", std::to_string(count)}, {"BITPIX", "8"}};
    for (int i = 1; i <= count; ++i) cards.emplace_back("NAXIS" + std::to_string(i), length);
    return cards;
}

struct SizeErrorCase {
    const char* name;
    Cards cards;
    const char* message;
};

class DataSizeError : public ::testing::TestWithParam<SizeErrorCase> {};

TEST_P(DataSizeError, FailsWithItsMessage) {
    // Built outside the lambda, so messageOf sees only what hduDataSize throws.
    const FitsHeader header = headerOf(GetParam().cards);
    EXPECT_EQ(messageOf([&] { hduDataSize(header); }), GetParam().message);
}

// Each overflow case passes the earlier steps and fails at a different one. GroupsOverflow has a
// valid axis of 1E16, and 10000 groups make it 1E20, above the 64-bit limit of about 1.8E19.
// ValueWidthOverflows reaches 1E19, which still fits, and only the 8 bytes per value push it over.
// The BITPIX cases with NAXIS 0 show that the width is checked even when there are no axes.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DataSizeError,
    ::testing::Values(
        SizeErrorCase{"TooManyAxes", {{"NAXIS", "1000"}}, "FITS NAXIS ist ungueltig."},
        SizeErrorCase{"NegativeAxisCount", {{"NAXIS", "-1"}}, "FITS-Struktur ungueltig: NAXIS"},
        SizeErrorCase{"FractionalAxisLength", {{"NAXIS", "1"}, {"NAXIS1", "2.5"}}, "FITS-Struktur ungueltig: NAXIS1"},
        SizeErrorCase{"AxisLengthAboveLimit", {{"NAXIS", "1"}, {"NAXIS1", "1.0000000001E16"}},
                      "FITS-Struktur ungueltig: NAXIS1"},
        SizeErrorCase{"NegativeParameterCount", {{"PCOUNT", "-5"}}, "FITS-Struktur ungueltig: PCOUNT"},
        SizeErrorCase{"FractionalGroupCount", {{"GCOUNT", "0.5"}}, "FITS-Struktur ungueltig: GCOUNT"},
        SizeErrorCase{"MalformedAxisCount", {{"NAXIS", "two"}}, "Ungueltige Zahl: two"},
        SizeErrorCase{"OddBitpix", {{"NAXIS", "0"}, {"BITPIX", "12"}}, "FITS BITPIX wird nicht unterstuetzt."},
        SizeErrorCase{"ZeroBitpix", {{"NAXIS", "0"}, {"BITPIX", "0"}}, "FITS BITPIX wird nicht unterstuetzt."},
        SizeErrorCase{"FractionalBitpix", {{"NAXIS", "0"}, {"BITPIX", "16.5"}}, "FITS BITPIX wird nicht unterstuetzt."},
        SizeErrorCase{"MalformedBitpix", {{"BITPIX", "sixteen"}}, "Ungueltige Zahl: sixteen"},
        SizeErrorCase{"AxisProductOverflows", {{"NAXIS", "2"}, {"NAXIS1", "1E16"}, {"NAXIS2", "1E16"}},
                      "FITS-Datengroesse ist ungueltig."},
        SizeErrorCase{"ManyAxesOverflow", manyAxes(999, "2"), "FITS-Datengroesse ist ungueltig."},
        // 1e16 * 1844 still fits in 64 bits; adding 1e16 parameters does not.
        SizeErrorCase{"ParametersOverflow", {{"NAXIS", "2"}, {"NAXIS1", "1E16"}, {"NAXIS2", "1844"}, {"PCOUNT", "1E16"}},
                      "FITS-Datengroesse ungueltig."},
        SizeErrorCase{"GroupsOverflow", {{"NAXIS", "1"}, {"NAXIS1", "1E16"}, {"GCOUNT", "10000"}},
                      "FITS-Datengroesse ist ungueltig."},
        SizeErrorCase{"ValueWidthOverflows",
                      {{"NAXIS", "2"}, {"BITPIX", "64"}, {"NAXIS1", "1E16"}, {"NAXIS2", "1000"}},
                      "FITS-Datengroesse ist ungueltig."}),
    test::CaseName());

// An empty value counts as absent and takes the fallback, but a written 0 is a real value and must
// stay 0.
TEST(StructureValue, UsesTheFallbackOnlyForAnAbsentKeyword) {
    EXPECT_EQ(structureValue(FitsHeader{}, "GCOUNT", 1), 1u);
    EXPECT_EQ(structureValue(headerOf({{"GCOUNT", ""}}), "GCOUNT", 1), 1u);
    EXPECT_EQ(structureValue(headerOf({{"GCOUNT", "0"}}), "GCOUNT", 1), 0u);
}

// The fallback passes the same checks as a value from the header, so NaN and negative numbers are
// refused under the keyword's name.
TEST(StructureValue, RefusesAnInvalidFallback) {
    EXPECT_EQ(messageOf([] { structureValue(FitsHeader{}, "PCOUNT", std::nan("")); }), "FITS-Struktur ungueltig: PCOUNT");
    EXPECT_EQ(messageOf([] { structureValue(FitsHeader{}, "PCOUNT", -1); }), "FITS-Struktur ungueltig: PCOUNT");
}

// The limits are probed from both sides: 2^32 * 2^31 = 2^63 fits, 2^32 * 2^32 = 2^64 is one too
// many. In the last case (max / 3 + 1) * 3 would wrap round to the harmless-looking 2, so looking
// at the product alone is not enough.
TEST(CheckedMultiply, ReturnsExactProductsAndRefusesOverflow) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(checkedMultiply(max, 0), 0u);
    EXPECT_EQ(checkedMultiply(0, max), 0u);
    EXPECT_EQ(checkedMultiply(max, 1), max);
    EXPECT_EQ(checkedMultiply(1ull << 32, 1ull << 31), 1ull << 63);
    EXPECT_EQ(messageOf([] { checkedMultiply(1ull << 32, 1ull << 32); }), "FITS-Datengroesse ist ungueltig.");
    EXPECT_EQ(messageOf([&] { checkedMultiply(max / 3 + 1, 3); }), "FITS-Datengroesse ist ungueltig.");
}

}  // namespace
}  // namespace sqm
