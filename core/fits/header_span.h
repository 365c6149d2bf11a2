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

// The keywords CFITSIO sizes an HDU's structures by: NAXIS and NAXISn, ZNAXIS and ZNAXISn,
// ZTILEn, BITPIX, ZBITPIX, PCOUNT, GCOUNT, TFIELDS and THEAP.
bool isStructuralKeyword(std::string_view keyword);

// Whether the primary HDU holds no data, so that the image must be in an extension. Only the
// cards that size the data are parsed: this runs for every image of a preview.
bool primaryWithoutData(std::string_view primary);

}  // namespace sqm
