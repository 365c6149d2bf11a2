#include "base/hash.h"

namespace sqm {

std::uint64_t fnv1a(const void* data, std::size_t length, std::uint64_t hash) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= bytes[i];
        hash *= fnvPrime;
    }
    return hash;
}

}  // namespace sqm
