// The bounds of a Rice-coded tile, walked before CFITSIO unpacks it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace sqm {

// Whether a ZCMPTYPE names Rice coding, as CFITSIO takes it.
bool isRiceType(std::string_view type);

struct RiceParameters {
    long long blockSize = 32;
    long long bytesPerPixel = 4;
};

// A Rice image's block size and bytes per pixel as CFITSIO takes them from ZVAL1 and ZVAL2:
// ZVAL2 is no byte count where ZNAME2 is NOISEBIT (4 then, as without a ZVAL2), and files of
// CFITSIO's first versions hold the two the other way round, which CFITSIO swaps.
RiceParameters riceParameters(long long blockSize, std::optional<long long> secondValue, std::string_view secondName);

// Whether CFITSIO's Rice decoder, given these bytes for a tile of `pixels` pixels, reads only
// within them. It looks for the stream's end only after each block of pixels, so a damaged
// stream has it read on past its buffer (a run of zero bytes in memory it counts as code). The
// walk here takes the decoder's steps bit for bit, with CFITSIO's block size and bytes per pixel
// (1 and 2 their own decoders, anything else the 4-byte one), and stops at the first byte it
// would read beyond the tile.
bool riceTileReadsWithin(std::span<const unsigned char> bytes, std::uint64_t pixels, int blockSize, int bytesPerPixel);

}  // namespace sqm
