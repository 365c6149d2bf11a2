// The walk over a Rice tile that keeps CFITSIO's decoder within the tile's bytes: streams made
// by hand, each a block of 32 pixels of 16 bits.
#include "fits/rice_tile.h"

#include <gtest/gtest.h>

#include <vector>

namespace sqm {
namespace {

TEST(RiceTile, IsTakenOnlyWhenTheDecoderReadsWithinIt) {
    // Two bytes of the first pixel, then per block four bits of code length: 0000 says every
    // difference is zero, 0001 codes each pixel as zeros ended by a one (here: no zeros).
    const std::vector<unsigned char> first = {0x03, 0xE8};
    const auto stream = [&](std::vector<unsigned char> code) {
        std::vector<unsigned char> bytes = first;
        bytes.insert(bytes.end(), code.begin(), code.end());
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        bool within;
    } cases[] = {
        {"a block of equal pixels", stream({0x00}), true},
        {"a block of coded pixels", stream({0x1F, 0xFF, 0xFF, 0xFF, 0xF0}), true},
        {"the coded block cut short", stream({0x1F, 0xFF, 0xFF, 0xFF}), false},
        // CFITSIO counts zero bytes as leading zeros until it finds a one: in memory beyond.
        {"zeros where the code should end", stream({0x10, 0x00, 0x00, 0x00, 0x00}), false},
        {"only the first pixel", first, false},
        {"not even that", {0x03}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(riceTileReadsWithin(c.bytes, 32, 32, 2), c.within) << c.name;

    // 32-bit pixels: five bits of code length a block, so that the second block's length runs
    // past a stream of one byte.
    EXPECT_TRUE(riceTileReadsWithin(std::vector<unsigned char>{0, 0, 0, 0, 0x00}, 32, 32, 4));
    EXPECT_FALSE(riceTileReadsWithin(std::vector<unsigned char>{0, 0, 0, 0, 0x00}, 64, 32, 4));
}

}  // namespace
}  // namespace sqm
