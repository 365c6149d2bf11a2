// The bounds of a Rice-coded tile, walked before CFITSIO unpacks it.
#pragma once

#include <cstdint>
#include <span>

namespace sqm {

// Whether CFITSIO's Rice decoder, given these bytes for a tile of `pixels` pixels, reads only
// within them. It looks for the stream's end only after each block of pixels, so a damaged
// stream has it read on past its buffer (a run of zero bytes in memory it counts as code). The
// walk here takes the decoder's steps bit for bit, with CFITSIO's block size and bytes per pixel
// (1 and 2 their own decoders, anything else the 4-byte one), and stops at the first byte it
// would read beyond the tile.
bool riceTileReadsWithin(std::span<const unsigned char> bytes, std::uint64_t pixels, int blockSize, int bytesPerPixel);

}  // namespace sqm
