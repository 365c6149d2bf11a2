// Bytes held packed come back exactly: apply backs up the header it gets from them.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// A capture program's header: the same cards every frame, a few values that change (the time,
// temperatures, pointing), 60 cards with comments in two blocks.
std::string frameHeader(int frame, std::size_t blocks = 2) {
    std::string bytes;
    for (int i = 0; i < 60; ++i) {
        const int value = i % 6 == 0 ? frame * 7919 % 100000 + i : i * 31;
        // Comments as varied as real ones: alike from frame to frame, not from card to card.
        std::string card = "KEY" + std::to_string(i) + "   = " + std::to_string(value) + " / [unit] " +
                           std::to_string(static_cast<unsigned>(i) * 2654435761u);
        card.resize(80, ' ');
        bytes += card;
    }
    bytes += "END";
    bytes.resize(blocks * 2880, ' ');
    return bytes;
}

struct DictionaryCase {
    const char* name;
    std::string dictionary;
    std::string bytes;
};

TEST(PackedBytes, AgainstADictionaryGivesBackExactlyTheBytesItWasMadeFrom) {
    std::string binary;
    for (int i = 0; i < 9000; ++i) binary += static_cast<char>((i * 2654435761u) >> 24);
    std::string large;  // beyond zlib's largest window: only the dictionary's tail is in reach
    for (int frame = 0; frame < 20; ++frame) large += frameHeader(frame, 3);
    const DictionaryCase cases[] = {
        {"the dictionary itself", frameHeader(1), frameHeader(1)},
        {"another frame", frameHeader(1), frameHeader(2)},
        {"a longer header", frameHeader(1), frameHeader(2, 5)},
        {"a shorter header", frameHeader(1, 5), frameHeader(2)},
        {"nothing alike", frameHeader(1), binary},
        {"empty bytes", frameHeader(1), ""},
        {"an empty dictionary", "", frameHeader(2)},
        {"a dictionary beyond the window", large, large.substr(2880) + frameHeader(40)},
    };
    for (const DictionaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PackedBytes packed(c.bytes, PackedBytes::Dictionary(c.dictionary));
        EXPECT_EQ(packed.unpack(), c.bytes);
        EXPECT_EQ(packed.size(), c.bytes.size());
        EXPECT_EQ(packed, PackedBytes(c.bytes, PackedBytes::Dictionary(c.dictionary)));
    }
}

// The point of the dictionary: a frame's header against the first frame's holds a fraction of
// what it holds alone. A window too small to reach back over the dictionary gains nothing.
TEST(PackedBytes, AFrameAgainstTheFirstFrameTakesAFractionOfItsPackedSizeAlone) {
    for (std::size_t blocks : {2, 4, 11}) {
        SCOPED_TRACE(blocks);
        const PackedBytes::Dictionary first(frameHeader(0, blocks));
        const std::string header = frameHeader(1, blocks);
        EXPECT_LT(PackedBytes(header, first).packedSize() * 3, PackedBytes(header).packedSize());
    }
}

// Items outlive the folder's dictionary and are unpacked on other threads than packed them.
TEST(PackedBytes, BytesPackedOnSeveralThreadsAgainstOneDictionaryUnpackAfterItIsGone) {
    std::optional<PackedBytes::Dictionary> dictionary(std::in_place, frameHeader(0));
    std::vector<std::vector<PackedBytes>> packed(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < packed.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int frame = 0; frame < 50; ++frame) {
                packed[t].emplace_back(frameHeader(frame * 4 + static_cast<int>(t)), *dictionary);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    dictionary.reset();
    for (std::size_t t = 0; t < packed.size(); ++t) {
        for (int frame = 0; frame < 50; ++frame) {
            ASSERT_EQ(packed[t][static_cast<std::size_t>(frame)].unpack(), frameHeader(frame * 4 + static_cast<int>(t)));
        }
    }
}

}  // namespace
}  // namespace sqm
