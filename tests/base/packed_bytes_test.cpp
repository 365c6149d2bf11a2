// Bytes held packed come back exactly: apply backs up the header it gets from them.
#include <gtest/gtest.h>

#include <string>

#include "base/packed_bytes.h"

namespace sqm {
namespace {

std::string headerLike(std::size_t cards) {
    std::string bytes;
    for (std::size_t i = 0; i < cards; ++i) {
        std::string card = "KEY" + std::to_string(i) + "  = " + std::to_string(i * 7919 % 1000) + " / comment";
        card.resize(80, ' ');
        bytes += card;
    }
    bytes.resize((bytes.size() + 2879) / 2880 * 2880, ' ');
    return bytes;
}

TEST(PackedBytes, GivesBackExactlyTheBytesItWasMadeFrom) {
    std::string binary;
    for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 2654435761u) >> 24);
    for (const std::string& bytes : {std::string(), std::string(1, '\0'), std::string("SIMPLE"), headerLike(36),
                                     headerLike(1000), binary}) {
        const PackedBytes packed(bytes);
        EXPECT_EQ(packed.unpack(), bytes);
        EXPECT_EQ(packed.size(), bytes.size());
        EXPECT_EQ(packed.empty(), bytes.empty());
        EXPECT_EQ(packed, PackedBytes(bytes));
    }
    EXPECT_TRUE(PackedBytes().empty());
    EXPECT_EQ(PackedBytes().unpack(), "");
    EXPECT_FALSE(PackedBytes(headerLike(36)) == PackedBytes(headerLike(37)));
}

// The point of packing: a header of blank-padded cards takes a fraction of its blocks.
TEST(PackedBytes, AHeaderOfCardsTakesAFractionOfItsBlocks) {
    const std::string header = headerLike(100);
    EXPECT_LT(PackedBytes(header).packedSize() * 4, header.size());
}

}  // namespace
}  // namespace sqm
