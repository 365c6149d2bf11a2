/*
 * Checks fnv1a against fixed hash values for short texts and against a plain byte loop kept here
 * as the reference. The comparison covers many lengths, start offsets and starting hashes, because
 * a form that takes several bytes at a time can go wrong at block ends or odd addresses. Random
 * input comes from a fixed seed, so a failure can be repeated.
 */
#include "base/hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace sqm {
namespace {

// The definition, one byte at a time, as the fast form must reproduce it.
std::uint64_t definition(const unsigned char* bytes, std::size_t length, std::uint64_t hash) {
    for (std::size_t i = 0; i < length; ++i) {
        // The XOR must come before the multiplication; the other order is FNV-1 and gives
        // different hashes. The product wraps modulo 2^64.
        hash ^= bytes[i];
        hash *= fnvPrime;
    }
    return hash;
}

TEST(Fnv1a, MatchesThePublishedVectors) {
    struct Vector {
        const char* text;
        std::uint64_t hash;
    };
    for (const Vector& vector : {Vector{"", 14695981039346656037ull}, Vector{"a", 0xaf63dc4c8601ec8cull},
                                 Vector{"b", 0xaf63df4c8601f1a5ull}, Vector{"fo", 0x08985907b541d342ull},
                                 Vector{"foo", 0xdcb27518fed9d577ull}, Vector{"foob", 0xdd120e790c2512afull},
                                 Vector{"fooba", 0xcac165afa2fef40aull}, Vector{"foobar", 0x85944171f73967e8ull}}) {
        EXPECT_EQ(fnv1a(vector.text), vector.hash) << '"' << vector.text << '"';
    }
}

TEST(Fnv1a, ContinuesAcrossPieces) {
    // The hash is the whole running state, so the result for "foo" passed as the start continues
    // as if "bar" had followed directly.
    EXPECT_EQ(fnv1a("bar", fnv1a("foo")), fnv1a("foobar"));
}

TEST(Fnv1a, EqualsTheByteDefinitionForEveryLengthAlignmentAndStart) {
    std::mt19937_64 random(20241216);
    // The 64 spare bytes keep the longest read inside the buffer: offset 63 plus length 4095 ends
    // at 4158 of 4160.
    std::vector<unsigned char> bytes(4096 + 64);
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t length = 0; length <= 300; ++length) {
            // Two of three lengths start from a random hash, so an implementation that ignores its
            // start argument fails.
            const std::uint64_t start = length % 3 == 0 ? fnvOffsetBasis : random();
            ASSERT_EQ(fnv1a(bytes.data() + offset, length, start), definition(bytes.data() + offset, length, start))
                << "offset " << offset << ", length " << length;
        }
    }
    for (int trial = 0; trial < 200; ++trial) {
        const std::size_t offset = random() % 64;
        const std::size_t length = random() % 4096;
        ASSERT_EQ(fnv1a(bytes.data() + offset, length, fnvOffsetBasis),
                  definition(bytes.data() + offset, length, fnvOffsetBasis))
            << "offset " << offset << ", length " << length;
    }
}

TEST(Fnv1a, HighBytesAndLongRunsHashAsDefined) {
    // Bytes above 0x7F must be taken as unsigned, and long runs of one value must not cancel.
    for (const int value : {0x00, 0x7F, 0x80, 0xFF}) {
        // For zero bytes the XOR changes nothing and the multiplication alone carries the length
        // into the hash.
        const std::vector<unsigned char> run(1000, static_cast<unsigned char>(value));
        EXPECT_EQ(fnv1a(run.data(), run.size(), fnvOffsetBasis), definition(run.data(), run.size(), fnvOffsetBasis))
            << value;
    }
}

}  // namespace
}  // namespace sqm
