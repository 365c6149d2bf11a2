// The checks a tile-compressed image passes before CFITSIO may unpack it. CFITSIO trusts the
// tile sizes and the tile table of a compressed image: it divides by the one, allocates what
// the other states, unpacks a GZIP stream for as long as it runs and reads a Rice stream on
// past its end. Hostile values there would
// stop or exhaust the process, so they are held to bounds here first.
#pragma once

#include <fitsio.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace sqm {

inline constexpr const char* tilesTooLargeMessage = "Komprimiertes FITS-Bild: Kacheln zu gross fuer eine Stichprobe.";

// CFITSIO divides by the tile sizes of every tile-compressed HDU it passes while it looks for
// the first image, before anything can be asked of it, and a tile size of 0 stops the process.
// So the HDUs it will pass are read here first, by the program's own header reader: each
// compressed one must state a shape CFITSIO can take (ZNAXIS 1 to 6, ZNAXISn and ZTILEn whole
// numbers, ZTILEn at least 1). The walk stops where CFITSIO stops: at the first image with
// pixels.
// Throws sqm::Error with the reader's or its own German message.
void checkHdusBeforeTheImage(const std::filesystem::path& image);

struct TileTable {
    std::vector<long> tile;      // pixels per tile along each axis
    std::vector<LONGLONG> axes;  // the image's, along the same axes
    std::uint64_t tilePixels = 0;
    std::vector<int> columns;    // the table's columns that may hold a tile's bytes
    int compressedColumn = 0;    // COMPRESSED_DATA, 0 when absent
    bool gzip = false;           // GZIP_1 or GZIP_2
    bool rice = false;           // RICE_1, with CFITSIO's reading of its parameters
    bool hcompress = false;      // HCOMPRESS_1
    bool plio = false;           // PLIO_1
    int riceBlockSize = 32;
    int riceBytesPerPixel = 4;
};

// The tile table of the compressed image CFITSIO has open, with `naxis` of its axes. Throws
// sqm::Error for a tile of more than 4 Mi pixels, which CFITSIO would allocate whole.
TileTable tileTableOf(fitsfile* fits, int naxis, const LONGLONG* axes);

// The bytes the tiles under a piece of a row of the first plane hold, as the tile table states
// them (twice that for the columns CFITSIO reads into 16-bit units): CFITSIO allocates that
// much before it reads a tile. Throws sqm::Error on a table that cannot be read.
std::uint64_t tileBytes(fitsfile* fits, const TileTable& table, std::uint64_t width, std::uint64_t first,
                        std::uint64_t count);

// Refuses (sqm::Error) a piece whose GZIP tiles do not unpack to the size of their pixels, whose
// Rice or PLIO tiles would have CFITSIO read beyond them, or whose HCOMPRESS tiles state another
// size than their own (see tile_streams.h). Called once
// tileBytes found the tiles within the budget; false when reading them failed, with `status`
// set (the input's limit tells whether the budget ran out).
bool checkTileStreams(fitsfile* fits, const TileTable& table, std::uint64_t width, std::uint64_t first,
                      std::uint64_t count, int& status);

}  // namespace sqm
