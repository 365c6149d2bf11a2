/*
 * Streams a byte range between two open files through one buffer, continuing the hash value the
 * caller passes in.
 */
#include "files/hashed_copy.h"

#include <algorithm>
#include <vector>

#include "base/hash.h"

namespace sqm {

namespace {

constexpr std::size_t copyPiece = 1 << 20;

}  // namespace

bool copyHashed(os::File& in, DurableFile& out, std::uint64_t length, std::uint64_t& hash) {
    std::vector<char> piece(static_cast<std::size_t>(std::min<std::uint64_t>(copyPiece, length)));
    std::uint64_t left = length;
    while (left > 0) {
        const std::size_t want = left < copyPiece ? static_cast<std::size_t>(left) : copyPiece;
        const std::size_t got = in.readFully(piece.data(), want);
        // Hashed before it is written, so when writeAll throws, hash already includes a piece that
        // out may lack.
        hash = fnv1a(piece.data(), got, hash);
        out.writeAll(piece.data(), got);
        if (got != want) return false;
        left -= got;
    }
    return true;
}

}  // namespace sqm
