// The published 64-bit FNV-1a hash, used for file stamps, payload hashes and record checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sqm {

inline constexpr std::uint64_t fnvOffsetBasis = 14695981039346656037ull;
inline constexpr std::uint64_t fnvPrime = 1099511628211ull;

// Continues a hash over more bytes; start with fnvOffsetBasis.
// The pointer form takes the hash explicitly, so a two-argument call always means (text, hash).
std::uint64_t fnv1a(const void* data, std::size_t length, std::uint64_t hash) noexcept;

inline std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = fnvOffsetBasis) noexcept {
    return fnv1a(bytes.data(), bytes.size(), hash);
}

}  // namespace sqm
