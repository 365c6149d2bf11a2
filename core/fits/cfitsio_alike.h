// Which headers CFITSIO may be handed. CFITSIO sizes its tables and buffers from a compressed
// image's cards and trusts them; where it reads a card otherwise than this program, or takes a
// value its own code mishandles, the image is refused before CFITSIO sees it.
#pragma once

#include <filesystem>
#include <string_view>

namespace sqm {

// Whether CFITSIO reads the header's sizing cards as this program does:
// - a table's first eight cards in the standard's order and printable bytes;
// - the structure's counts (NAXISn, PCOUNT, TFIELDS, ZNAXISn, ZTILEn, ...) as plain integers of
//   at most 16 digits, negative only for the pixel types, at most 999 fields;
// - every sizing card (those, Z..., TFORMn, BLANK) in the standard's shape ("NAME    = value"),
//   its value at most 28 characters, and given once (CFITSIO takes the first, this program the
//   last);
// - keywords of the standard's bytes only, and no card that ends a header for CFITSIO or looks
//   like END but the exact END card;
// - a compressed image's Rice block size (16 or 32) and bytes per pixel (1, 2, 4 or 8) and its
//   dither seed (1 to 10000) as the convention allows them.
bool readsAlikeInCfitsio(std::string_view header);

// The same for the headers CFITSIO parses on its way to an image in an extension: behind a
// primary HDU without data, the primary header and the next one (up to its END card; a header
// that runs into data without one fails). For a primary image only that CFITSIO ends its header
// where this program does; false for a file whose primary header this program cannot read.
bool headersReadAlikeInCfitsio(const std::filesystem::path& path);

}  // namespace sqm
