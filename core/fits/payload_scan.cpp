#include "fits/payload_scan.h"

#include "base/hash.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace sqm {

namespace {

// The hash runs over a stretch while it is in the first-level cache, then the sum over the
// same stretch; the sum is cheap beside the hash's multiply chain.
constexpr std::size_t cacheStretchBytes = 32768;

std::uint32_t folded(std::uint64_t sum) noexcept {
    while (sum >> 32) sum = (sum & 0xFFFFFFFFu) + (sum >> 32);
    return static_cast<std::uint32_t>(sum);
}

// The part of [begin, end) that lies inside [from, to), as offsets into the piece at begin.
struct Overlap {
    std::size_t first = 0;
    std::size_t last = 0;
    bool empty() const { return first >= last; }
};

Overlap overlap(std::uint64_t begin, std::uint64_t end, std::uint64_t from, std::uint64_t to) {
    const std::uint64_t first = std::max(begin, from);
    const std::uint64_t last = std::min(end, to);
    if (first >= last) return {};
    return {static_cast<std::size_t>(first - begin), static_cast<std::size_t>(last - begin)};
}

}  // namespace

std::uint32_t onesComplementSum(const unsigned char* bytes, std::size_t length, std::uint32_t sum) noexcept {
    // A 64-bit total cannot overflow within one call of less than 2^32 words; it is folded once.
    std::uint64_t total = sum;
    for (std::size_t i = 0; i + 4 <= length; i += 4) {
        total += (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                 (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    }
    return folded(total);
}

PayloadScan scanPayload(os::File& file, std::uint64_t payloadBytes, const PrimaryDataUnit& unit, bool sumData,
                        const PayloadPiece& piece) {
    PayloadScan scan;
    scan.hash = fnvOffsetBasis;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(readPieceBytes, payloadBytes)));
    // A piece always starts at a multiple of four behind the header, so words never straddle two.
    static_assert(readPieceBytes % 4 == 0 && cacheStretchBytes % 4 == 0);
    while (scan.bytesRead < payloadBytes) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), payloadBytes - scan.bytesRead));
        const std::size_t got = file.readFully(buffer.data(), want);
        const std::uint64_t begin = scan.bytesRead;
        const Overlap summed = sumData ? overlap(begin, begin + got, 0, unit.unitBytes) : Overlap{};
        for (std::size_t at = 0; at < got; at += cacheStretchBytes) {
            const std::size_t length = std::min(cacheStretchBytes, got - at);
            scan.hash = fnv1a(buffer.data() + at, length, scan.hash);
            const Overlap inStretch = overlap(at, at + length, summed.first, summed.last);
            if (!inStretch.empty()) {
                scan.dataSum = onesComplementSum(buffer.data() + at + inStretch.first,
                                                 inStretch.last - inStretch.first, scan.dataSum);
            }
        }
        if (sumData && got % 4 != 0 && !summed.empty() && summed.last == got) {
            // The file ends inside a word of the data unit; CFITSIO reads the missing bytes as zero.
            unsigned char word[4] = {};
            std::memcpy(word, buffer.data() + got / 4 * 4, got % 4);
            scan.dataSum = onesComplementSum(word, 4, scan.dataSum);
        }
        const Overlap fill = overlap(begin, begin + got, unit.dataBytes, unit.unitBytes);
        for (std::size_t i = fill.first; i < fill.last && scan.fillIsZero; ++i) {
            if (buffer[i] != 0) scan.fillIsZero = false;
        }
        if (piece && got > 0) piece(buffer.data(), got);
        scan.bytesRead += got;
        if (got < want) break;
    }
    return scan;
}

}  // namespace sqm
