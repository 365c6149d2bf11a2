// The streams of single tiles, checked before CFITSIO unpacks them: its decoders trust what a
// tile's stream says of its own length and size. Rice tiles have a file of their own.
#pragma once

#include <cstdint>
#include <vector>

namespace sqm {

// CFITSIO unpacks a GZIP tile into a buffer it enlarges for as long as the stream has not ended,
// so a damaged or cut stream makes it take memory without bound. A tile's stream is therefore
// unpacked here first, as CFITSIO does (gzip framing), into at most the largest tile it accepts
// (8 bytes a pixel); one that does not end there is refused. So is one that ends at a size
// other than 1, 2, 4 or 8 bytes a pixel of the tile, whose bytes CFITSIO would leak.
bool gzipTileEnds(const std::vector<unsigned char>& bytes, std::uint64_t tilePixels);

// CFITSIO's HCOMPRESS decoder takes the tile's two sides from the stream (after its two-byte
// magic number, big-endian) and fills that many pixels into a buffer of the tile's size.
bool hcompressTileFits(const std::vector<unsigned char>& bytes, std::uint64_t tilePixels);

// CFITSIO's PLIO decoder takes the list's length and first word from the list's own header and
// reads every word up to that length, one past it for a word that takes the next as its value.
// Whether all of those stand within the tile's words.
bool plioTileReadsWithin(const std::vector<short>& words);

}  // namespace sqm
