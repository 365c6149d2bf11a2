// The checks of single tiles' streams that keep CFITSIO's decoders within a tile: what a PLIO
// list and an HCOMPRESS stream say of themselves, made by hand.
#include "fits/tile_streams.h"

#include <gtest/gtest.h>

#include <vector>

namespace sqm {
namespace {

TEST(PlioTile, IsTakenOnlyWhenTheDecoderReadsWithinIt) {
    // Word 3 is the list's length when positive (the list then starts at word 4); otherwise
    // words 4 and 5 hold it and word 2 says where the list starts. Opcode 1 (4096 to 8191)
    // takes the next word as its value.
    const struct {
        const char* name;
        std::vector<short> words;
        bool within;
    } cases[] = {
        {"a short header and one word", {0, 0, 4, 0x0005}, true},
        {"a length beyond the tile", {0, 0, 10, 0x0005}, false},
        {"a value word beyond the tile", {0, 0, 4, 0x1005}, false},
        {"a value word within it", {0, 0, 5, 0x1005, 0x0001}, true},
        {"a long header", {0, 6, 0, 7, 0, 0, 0x0005}, true},
        {"a start before the tile", {0, -5, 0, 7, 0, 0, 0x0005}, false},
        {"an empty list", {0, 0, 0, 0, 0}, true},
        {"no header", {0, 0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(plioTileReadsWithin(c.words), c.within) << c.name;
}

TEST(HcompressTile, IsTakenOnlyWhenItsSidesMakeTheTile) {
    const auto stream = [](unsigned char magic, unsigned char first, unsigned char second) {
        std::vector<unsigned char> bytes = {0xDD, magic, 0, 0, 0, first, 0, 0, 0, second};
        bytes.resize(40, 0);
        return bytes;
    };
    EXPECT_TRUE(hcompressTileFits(stream(0x99, 4, 8), 32));
    EXPECT_FALSE(hcompressTileFits(stream(0x99, 4, 9), 32));
    EXPECT_FALSE(hcompressTileFits(stream(0x99, 0, 8), 32));
    EXPECT_FALSE(hcompressTileFits(stream(0x98, 4, 8), 32));
    EXPECT_FALSE(hcompressTileFits(std::vector<unsigned char>(10, 0), 32));
}

}  // namespace
}  // namespace sqm
