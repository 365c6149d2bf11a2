// One sequential read of everything behind a primary header: the payload hash over all of it
// and, on the same pieces, the FITS data sum and the fill check of the primary data unit.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace sqm {

// Where the primary data unit lies, counted from the end of the primary header.
struct PrimaryDataUnit {
    std::uint64_t dataBytes = 0;  // the data without its fill
    std::uint64_t unitBytes = 0;  // data and fill, whole 2880-byte blocks
};

struct PayloadScan {
    std::uint64_t bytesRead = 0;  // fewer than asked when the file ended early
    std::uint64_t hash = 0;       // FNV-1a of the bytes read
    // The 32-bit ones' complement sum of the data unit's big-endian words, as CFITSIO's DATASUM
    // (bytes the file does not have count as zero); only when asked for.
    std::uint32_t dataSum = 0;
    // Whether the data unit's fill, as far as the file holds it, is all zero bytes: CFITSIO
    // rewrites any other fill when it closes a changed HDU.
    bool fillIsZero = true;
};

// Receives every piece read, in order, while it is still in the cache.
using PayloadPiece = std::function<void(const unsigned char* bytes, std::size_t length)>;

// Reads payloadBytes from file's current position, which must be the end of the primary
// header, in pieces of readPieceBytes. Throws os::OsError from the reads.
PayloadScan scanPayload(os::File& file, std::uint64_t payloadBytes, const PrimaryDataUnit& unit, bool sumData,
                        const PayloadPiece& piece = {});

inline constexpr std::size_t readPieceBytes = 1048576;

// The 32-bit ones' complement sum of bytes (a multiple of 4 long) added to sum, with the
// end-around carry FITS checksums use.
std::uint32_t onesComplementSum(const unsigned char* bytes, std::size_t length, std::uint32_t sum) noexcept;

}  // namespace sqm
