// The header an SQM write replaces: the bytes from the start of the file through the header
// that describes the image. For plain FITS that is the primary header. For a tile-compressed
// image, as fpack and the capture programs write it (a primary HDU without data, then the
// compressed image as a binary table with ZIMAGE = T), it is the primary header followed by
// the table's header: the image's cards stand there, and so must SQM. Either way the span
// starts at offset 0 and everything behind it is the payload that stays byte-identical.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fits/block_reader.h"

namespace sqm {

struct HeaderSpanLayout {
    std::uint64_t primaryLength = 0;  // whole blocks of the primary header
    std::uint64_t imageOffset = 0;    // where the image's own header starts: 0, or primaryLength
    std::uint64_t length = 0;         // the whole span, whole blocks
    bool compressed = false;
};

// The layout of a span at the start of bytes: a primary header, followed, when the primary
// HDU has no data and the next header is a compressed image's, by that header. Throws
// sqm::Error as primaryHeaderLength does.
HeaderSpanLayout headerSpanLayout(std::string_view bytes);

// The span of an image file (the known start serves the blocks it holds). Throws sqm::Error.
std::string readHeaderSpan(const std::filesystem::path& path, const KnownStart& known);
std::string readHeaderSpan(const std::filesystem::path& path);

// The image's own header inside a span: the primary header, or the compressed image's table
// header.
std::string_view imageHeaderOf(std::string_view span);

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
// A compressed image's headers that fail this are refused before CFITSIO sees them: CFITSIO
// sizes its tables from those cards and trusts them.
bool readsAlikeInCfitsio(std::string_view header);

// The same for the headers CFITSIO parses on its way to an image in an extension: behind a
// primary HDU without data, the primary header and the next one (up to its END card; a header
// that runs into data without one fails). For a primary image only that CFITSIO ends its header
// where this program does; false for a file whose primary header this program cannot read.
bool headersReadAlikeInCfitsio(const std::filesystem::path& path);

}  // namespace sqm
