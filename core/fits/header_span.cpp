#include "fits/header_span.h"

#include <cstring>

#include "base/error.h"
#include "base/text.h"
#include "fits/fits_header.h"
#include "fits/primary_header.h"

namespace sqm {
namespace {

constexpr const char* openFailure = "FITS-Header nicht lesbar.";

// The value cards of one header up to its END card.
FitsHeader parsedHeader(std::string_view header) {
    FitsHeader parsed;
    forEachCard(header, [&](std::string_view card) { parseCard(parsed, card); });
    return parsed;
}

std::string valueOf(const FitsHeader& header, const char* keyword) {
    const auto found = header.values.find(keyword);
    return found == header.values.end() ? std::string() : found->second;
}

// Whether the header is a tile-compressed image's: a binary table with ZIMAGE = T.
bool isCompressedImageHeader(std::string_view header) {
    if (header.size() < fitsCardSize || header.compare(0, 8, "XTENSION") != 0) return false;
    try {
        const FitsHeader parsed = parsedHeader(header);
        return valueOf(parsed, "XTENSION") == "BINTABLE" && valueOf(parsed, "ZIMAGE") == "T";
    } catch (const Error&) {
        return false;
    }
}

// The length of the header starting at offset, whole blocks through its END card; 0 when the
// bytes hold no complete one.
std::uint64_t headerLengthAt(std::string_view bytes, std::uint64_t offset) {
    const std::string_view header = bytes.substr(offset, maxPrimaryHeaderBytes);
    const std::size_t end = forEachCard(header, [](std::string_view) {});
    if (end == std::string_view::npos) return 0;
    const std::uint64_t length = (end / fitsBlockSize + 1) * fitsBlockSize;
    return offset + length <= bytes.size() ? length : 0;
}

// The extension header at offset, block by block, through its END card; empty when the file
// ends first or it grows beyond the limit.
std::string readHeaderAt(FitsBlockReader& reader, std::uint64_t offset) {
    std::string header;
    while (header.size() < maxPrimaryHeaderBytes) {
        const char* block = reader.block(offset + header.size());
        if (block == nullptr) return {};
        header.append(block, fitsBlockSize);
        if (forEachCard(std::string_view(block, fitsBlockSize), [](std::string_view) {}) != std::string_view::npos) {
            return header;
        }
    }
    return {};
}

// The whole extension header decides, as headerSpanLayout decides on the file's bytes: its ZIMAGE
// card may stand beyond the first block.
std::string spanOf(std::string primary, FitsBlockReader& reader) {
    if (!primaryWithoutData(primary)) return primary;
    const char* first = reader.block(primary.size());
    if (first == nullptr || std::string_view(first, 8) != "XTENSION") return primary;
    const std::string image = readHeaderAt(reader, primary.size());
    if (image.empty() || !isCompressedImageHeader(image)) return primary;
    return primary + image;
}

}  // namespace

bool isStructuralKeyword(std::string_view keyword) {
    for (const std::string_view prefix : {"NAXIS", "ZNAXIS", "ZTILE"}) {
        if (keyword.starts_with(prefix) &&
            keyword.substr(prefix.size()).find_first_not_of("0123456789") == std::string_view::npos) {
            return true;
        }
    }
    for (const std::string_view name : {"BITPIX", "PCOUNT", "GCOUNT", "TFIELDS", "ZBITPIX", "THEAP"}) {
        if (keyword == name) return true;
    }
    return false;
}

bool primaryWithoutData(std::string_view primary) {
    try {
        FitsHeader sizes;
        forEachCard(primary, [&](std::string_view card) {
            if (isStructuralKeyword(trimmed(card.substr(0, 8)))) parseCard(sizes, card);
        });
        return hduDataSize(sizes) == 0;
    } catch (const Error&) {
        return false;
    }
}

HeaderSpanLayout headerSpanLayout(std::string_view bytes) {
    HeaderSpanLayout layout;
    layout.primaryLength = primaryHeaderLength(bytes);
    layout.length = layout.primaryLength;
    if (bytes.size() == layout.primaryLength || !primaryWithoutData(bytes.substr(0, layout.primaryLength))) {
        return layout;
    }
    const std::uint64_t imageLength = headerLengthAt(bytes, layout.primaryLength);
    if (imageLength == 0 || !isCompressedImageHeader(bytes.substr(layout.primaryLength, imageLength))) return layout;
    layout.compressed = true;
    layout.imageOffset = layout.primaryLength;
    layout.length = layout.primaryLength + imageLength;
    return layout;
}

std::string readHeaderSpan(const std::filesystem::path& path, const KnownStart& known) {
    std::string primary = readPrimaryHeader(path, known);
    FitsBlockReader reader(path, known, openFailure);
    return spanOf(std::move(primary), reader);
}

std::string readHeaderSpan(const std::filesystem::path& path) {
    std::string primary = readPrimaryHeader(path);
    FitsBlockReader reader(path, openFailure);
    return spanOf(std::move(primary), reader);
}

std::string_view imageHeaderOf(std::string_view span) {
    const HeaderSpanLayout layout = headerSpanLayout(span);
    return span.substr(layout.imageOffset, layout.length - layout.imageOffset);
}

}  // namespace sqm
