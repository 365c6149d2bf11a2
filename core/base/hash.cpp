#include "base/hash.h"

#include <bit>
#include <cstring>

namespace sqm {

namespace {

// One byte step of the published definition: xor, then multiply.
inline std::uint64_t step(std::uint64_t hash, std::uint64_t byte) noexcept { return (hash ^ byte) * fnvPrime; }

// Byte i (in memory order) of an 8-byte word loaded from memory.
template <int i>
inline std::uint64_t byteOf(std::uint64_t word) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        return (word >> (8 * i)) & 0xFF;
    } else {
        return (word >> (56 - 8 * i)) & 0xFF;
    }
}

inline std::uint64_t eightBytes(std::uint64_t hash, std::uint64_t word) noexcept {
    hash = step(hash, byteOf<0>(word));
    hash = step(hash, byteOf<1>(word));
    hash = step(hash, byteOf<2>(word));
    hash = step(hash, byteOf<3>(word));
    hash = step(hash, byteOf<4>(word));
    hash = step(hash, byteOf<5>(word));
    hash = step(hash, byteOf<6>(word));
    hash = step(hash, byteOf<7>(word));
    return hash;
}

}  // namespace

// The hash is one chain of xor and multiply per byte, so its speed is that chain's latency.
// Everything else is kept off it: the bytes come in as whole words (one load per eight steps)
// and the loop runs over 32 bytes, so counting and branching overlap with the multiplies.
std::uint64_t fnv1a(const void* data, std::size_t length, std::uint64_t hash) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length >= 32) {
        std::uint64_t words[4];
        std::memcpy(words, bytes, sizeof words);
        hash = eightBytes(hash, words[0]);
        hash = eightBytes(hash, words[1]);
        hash = eightBytes(hash, words[2]);
        hash = eightBytes(hash, words[3]);
        bytes += 32;
        length -= 32;
    }
    while (length >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        hash = eightBytes(hash, word);
        bytes += 8;
        length -= 8;
    }
    for (; length > 0; --length) hash = step(hash, *bytes++);
    return hash;
}

}  // namespace sqm
