#include "fits/rice_tile.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace sqm {

bool isRiceType(std::string_view type) { return type == "RICE_1" || type == "RICE_ONE"; }

RiceParameters riceParameters(long long blockSize, std::optional<long long> secondValue, std::string_view secondName) {
    RiceParameters parameters;
    parameters.blockSize = blockSize;
    if (secondValue && secondName != "NOISEBIT") parameters.bytesPerPixel = *secondValue;
    if (parameters.blockSize < 16 && parameters.bytesPerPixel > 8) {
        std::swap(parameters.blockSize, parameters.bytesPerPixel);
    }
    return parameters;
}

bool riceTileReadsWithin(std::span<const unsigned char> bytes, std::uint64_t pixels, int blockSize, int bytesPerPixel) {
    // CFITSIO's three decoders differ only in these: the bits of a block's code length, its
    // largest value (the pixels then stand as they are, in `directBits` each) and the bytes of
    // the tile's first pixel, which stands before the code.
    const int lengthBits = bytesPerPixel == 1 ? 3 : bytesPerPixel == 2 ? 4 : 5;
    const int directLength = bytesPerPixel == 1 ? 6 : bytesPerPixel == 2 ? 14 : 25;
    const std::size_t firstPixelBytes = bytesPerPixel == 1 ? 1 : bytesPerPixel == 2 ? 2 : 4;
    const int directBits = 1 << lengthBits;
    if (blockSize <= 0) return false;

    std::size_t at = firstPixelBytes;
    bool within = true;
    const auto next = [&]() -> std::uint32_t {
        if (at >= bytes.size()) {
            within = false;
            return 0;
        }
        return bytes[at++];
    };
    // The decoder's bit buffer and its count of unread bits, in its own unsigned arithmetic.
    std::uint32_t bits = next();
    int unread = 8;
    for (std::uint64_t i = 0; i < pixels && within;) {
        unread -= lengthBits;
        while (unread < 0 && within) {
            bits = (bits << 8) | next();
            unread += 8;
        }
        if (!within) break;
        const int length = static_cast<int>((bits >> unread) - 1u);
        bits &= (1u << unread) - 1u;
        const std::uint64_t blockEnd = std::min<std::uint64_t>(i + static_cast<std::uint64_t>(blockSize), pixels);
        if (length < 0) {
            i = blockEnd;  // all differences zero: no bits
        } else if (length == directLength) {
            for (; i < blockEnd && within; ++i) {
                int k = directBits - unread;
                for (k -= 8; k >= 0; k -= 8) bits = next();
                if (unread > 0) {
                    bits = next() & ((1u << unread) - 1u);
                } else {
                    bits = 0;
                }
            }
        } else {
            for (; i < blockEnd && within; ++i) {
                while (bits == 0 && within) {
                    unread += 8;
                    bits = next();
                }
                if (!within) break;
                // The leading zeros, the one bit that ends them, then `length` bits.
                unread = static_cast<int>(std::bit_width(bits)) - 1;
                bits ^= 1u << unread;
                unread -= length;
                while (unread < 0 && within) {
                    bits = (bits << 8) | next();
                    unread += 8;
                }
                if (!within) break;
                bits &= (1u << unread) - 1u;
            }
        }
    }
    return within;
}

}  // namespace sqm
