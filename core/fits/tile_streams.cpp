/*
 * Each check answers from one tile's own bytes or words and keeps nothing between calls. The first
 * inflates the whole stream into a reused buffer, the second multiplies two sides read at fixed
 * offsets, the third replays which words a list decoder would touch. None of them yields pixels.
 */
#include "fits/tile_streams.h"

#include <zlib.h>

#include <algorithm>

namespace sqm {

bool gzipTileEnds(const std::vector<unsigned char>& bytes, std::uint64_t tilePixels) {
    z_stream stream{};
    // 15 is the largest window and the added 16 makes zlib expect a gzip header and trailer;
    // zlib-wrapped or raw deflate data ends in an error.
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return false;
    std::vector<unsigned char> out(static_cast<std::size_t>(std::min<std::uint64_t>(tilePixels * 8, 65536)));
    std::uint64_t room = tilePixels * 8;
    stream.next_in = const_cast<unsigned char*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    int result = Z_OK;
    while (result == Z_OK) {
        // For 10000 pixels room starts at 80000, so a full first pass of 65536 bytes leaves 14464
        // for the second.
        const std::uint64_t chunk = std::min<std::uint64_t>(out.size(), room);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(chunk);
        result = inflate(&stream, Z_NO_FLUSH);
        room -= chunk - stream.avail_out;
        if (result == Z_OK && (room == 0 || stream.avail_out == chunk)) break;  // no room left, or no progress
    }
    const std::uint64_t size = stream.total_out;
    inflateEnd(&stream);
    if (result != Z_STREAM_END) return false;
    return size == tilePixels || size == 2 * tilePixels || size == 4 * tilePixels || size == 8 * tilePixels;
}

bool hcompressTileFits(const std::vector<unsigned char>& bytes, std::uint64_t tilePixels) {
    constexpr std::size_t streamHeader = 2 + 4 + 4 + 4 + 8 + 3;  // magic, sides, scale, sum, bit planes
    // The size test comes first, so every fixed offset read below exists.
    if (bytes.size() < streamHeader || bytes[0] != 0xDD || bytes[1] != 0x99) return false;
    const auto side = [&](std::size_t at) {
        return static_cast<std::int32_t>(std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                         std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]});
    };
    const std::int32_t first = side(2);
    const std::int32_t second = side(6);
    // Both sides are below 2^31, so the 64-bit product cannot wrap.
    return first > 0 && second > 0 && static_cast<std::uint64_t>(first) * static_cast<std::uint64_t>(second) == tilePixels;
}

bool plioTileReadsWithin(const std::vector<short>& words) {
    // The decoder counts words from 1, as its Fortran original did: word n is words[n - 1].
    const auto word = [&](std::size_t n) { return static_cast<long>(words[n - 1]); };
    const std::size_t count = words.size();
    if (count < 3) return false;
    long length = 0;
    long first = 0;
    if (word(3) > 0) {
        length = word(3);
        first = 4;
    } else {
        if (count < 5) return false;
        // The length is split at 15 bits: words 2 and 1 give (1 << 15) + 2 = 32770.
        length = (word(5) << 15) + word(4);
        first = word(2) + 1;
    }
    if (length <= 0) return true;  // an empty list: nothing more is read
    if (first < 1 || static_cast<std::uint64_t>(length) > count) return false;
    bool valueFollows = false;
    for (long n = first; n <= length; ++n) {
        // An operand is data and is skipped, even if it looks like opcode 1.
        if (valueFollows) {
            valueFollows = false;
            continue;
        }
        // Opcode 1 sets the value from this word and the next.
        if (word(static_cast<std::size_t>(n)) / 4096 == 1) {
            // An opcode 1 at n = length passes only if the tile holds one more word.
            if (static_cast<std::uint64_t>(n) + 1 > count) return false;
            valueFollows = true;
        }
    }
    return true;
}

}  // namespace sqm
