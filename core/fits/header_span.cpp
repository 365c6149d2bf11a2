#include "fits/header_span.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <optional>

#include "base/error.h"
#include "base/text.h"
#include "fits/fits_header.h"
#include "fits/primary_header.h"

namespace sqm {
namespace {

constexpr const char* openFailure = "FITS-Header nicht lesbar.";
constexpr std::string_view printableAscii =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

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

// The keywords CFITSIO sizes an HDU's structures by: plain integers (a sign and digits, blanks
// around them, nothing but a comment after them), so that CFITSIO and this program cannot read
// different numbers from them.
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

// A count CFITSIO reads as this program does. Only the pixel types may be negative, no count has
// more than 16 digits, and a table has at most 999 fields: CFITSIO refuses a negative NAXIS1,
// NAXIS2 or TFIELDS, one too large for its integers, or more fields, and yet goes on to size the
// table's columns from a count it never read.
bool isPlainCount(std::string_view card, std::string_view keyword) {
    if (card.substr(8, 2) != "= ") return false;
    std::string_view value = card.substr(10);
    value = value.substr(0, value.find('/'));
    value = trimmed(value);
    const bool signedType = keyword == "BITPIX" || keyword == "ZBITPIX";
    if (!value.empty() && (value.front() == '+' || (signedType && value.front() == '-'))) value.remove_prefix(1);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) return false;
    value.remove_prefix(std::min(value.find_first_not_of('0'), value.size()));
    if (keyword != "TFIELDS") return value.size() <= 16;
    return value.size() < 3 || (value.size() == 3 && value <= "999");
}

// CFITSIO quotes a value it cannot convert to a long integer into a message of fixed size, which
// a value of 29 characters or more overruns (fortify stops the process). The value field of a
// sizing card, a string with its quotes, is therefore held to 28 characters; none the standard
// or a writer puts there is longer.
bool valueFitsCfitsioMessages(std::string_view card) {
    const std::string_view field = card.substr(std::min<std::size_t>(10, card.size()));
    const std::size_t start = field.find_first_not_of(' ');
    if (start == std::string_view::npos) return true;
    std::size_t end = start;
    if (field[start] == '\'') {
        for (end = start + 1; end < field.size(); ++end) {
            if (field[end] != '\'') continue;
            if (end + 1 < field.size() && field[end + 1] == '\'') {
                ++end;
                continue;
            }
            break;
        }
        return end - start + 1 <= 28;
    }
    return trimmed(field.substr(start, field.find('/', start) - start)).size() <= 28;
}

// CFITSIO reads a table's first eight cards by position (XTENSION, BITPIX, NAXIS, NAXIS1, NAXIS2,
// PCOUNT, GCOUNT, TFIELDS) and, on most failures there, still goes on to size the table's columns
// from a field count it never read. A table header is therefore only handed to it when these
// cards are as the standard writes them: printable bytes, in this order, plain counts.
bool tableStartsAlike(std::string_view header) {
    static constexpr std::string_view names[] = {"BITPIX", "NAXIS", "NAXIS1", "NAXIS2", "PCOUNT", "GCOUNT", "TFIELDS"};
    if (header.size() < (std::size(names) + 1) * fitsCardSize) return false;
    const std::string_view start = header.substr(0, (std::size(names) + 1) * fitsCardSize);
    if (start.find_first_not_of(printableAscii) != std::string_view::npos) return false;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const std::string_view card = start.substr((i + 1) * fitsCardSize, fitsCardSize);
        if (trimmed(card.substr(0, 8)) != names[i] || !isPlainCount(card, names[i])) return false;
    }
    return true;
}

// CFITSIO takes a compressed image's parameters unchecked: it divides by the Rice block size
// and sizes its buffers by it, and indexes its table of random numbers by the dither seed
// ZDITHER0, so that values the convention does not allow stop the process. Absent ones take
// CFITSIO's defaults; a Rice image without its block size CFITSIO refuses on its own.
bool compressionParametersCfitsioTakes(std::string_view header) {
    FitsHeader parsed;
    try {
        parsed = parsedHeader(header);
    } catch (const Error&) {
        return false;
    }
    if (valueOf(parsed, "ZIMAGE") != "T") return true;
    const auto present = [&](const char* keyword) { return parsed.values.count(keyword) != 0; };
    const auto whole = [&](const char* keyword) -> std::optional<long long> {
        try {
            return wholeNumberValue(parsed, keyword);
        } catch (const Error&) {
            return std::nullopt;
        }
    };
    if (present("ZDITHER0")) {
        const std::optional<long long> seed = whole("ZDITHER0");
        if (!seed || *seed < 1 || *seed > 10000) return false;
    }
    const std::string type = valueOf(parsed, "ZCMPTYPE");
    if ((type != "RICE_1" && type != "RICE_ONE") || !present("ZVAL1")) return true;
    std::optional<long long> blockSize = whole("ZVAL1");
    std::optional<long long> bytesPerPixel = 4;
    if (valueOf(parsed, "ZNAME2") != "NOISEBIT" && present("ZVAL2")) bytesPerPixel = whole("ZVAL2");
    if (!blockSize || !bytesPerPixel) return false;
    // Files of CFITSIO's first versions hold the two the other way round, and CFITSIO swaps them.
    if (*blockSize < 16 && *bytesPerPixel > 8) std::swap(*blockSize, *bytesPerPixel);
    return (*blockSize == 16 || *blockSize == 32) &&
           (*bytesPerPixel == 1 || *bytesPerPixel == 2 || *bytesPerPixel == 4 || *bytesPerPixel == 8);
}

// Whether the primary HDU holds no data, so that the image must be in an extension. Only the
// cards that size the data are parsed: this runs for every image of a preview.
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

bool readsAlikeInCfitsio(std::string_view header) {
    if (header.starts_with("XTENSION") && !header.starts_with("XTENSION= 'IMAGE") && !tableStartsAlike(header)) {
        return false;
    }
    if (!compressionParametersCfitsioTakes(header)) return false;
    std::set<std::string> keywords;
    bool alike = true;
    forEachCard(header, [&](std::string_view card) {
        // A keyword of other bytes than the standard's may be any keyword to CFITSIO.
        for (const char c : card.substr(0, 8)) alike = alike && c >= ' ' && c <= '~';
        const std::string keyword = trim(std::string(card.substr(0, 8)));
        // CFITSIO's keyword ends at the first blank, "=" or NUL, and it takes a value from a
        // card that has its "=" elsewhere than in column 9, which this program passes over.
        const std::string name(card.substr(0, std::min<std::size_t>(card.find_first_of(std::string_view(" =\0", 3)), 8)));
        // The cards CFITSIO sizes and unpacks by: the structure, the tiles and the columns.
        const auto sizes = [](const std::string& word) {
            return isStructuralKeyword(word) || word.starts_with("Z") || word.starts_with("TFORM") || word == "BLANK";
        };
        const bool sizing = sizes(keyword) || sizes(name);
        alike = alike && keyword != "END" && !endsHeaderInCfitsio(card) &&
                (!sizing || (name == keyword && card.substr(8, 2) == "= " && valueFitsCfitsioMessages(card))) &&
                (!isStructuralKeyword(keyword) || isPlainCount(card, keyword));
        alike = alike && !(sizing && !keywords.insert(keyword).second);
    });
    return alike;
}

bool headersReadAlikeInCfitsio(const std::filesystem::path& path) {
    std::string primary;
    try {
        primary = readPrimaryHeader(path);
    } catch (const Error&) {
        // A primary header this program cannot read it has not checked, and CFITSIO, which ends
        // a header at more cards than this program does, may read on where it stopped.
        return false;
    }
    // Where CFITSIO ends the primary header earlier, the HDUs it reads after it are none this
    // program has checked.
    bool endsAlike = true;
    forEachCard(primary, [&](std::string_view card) { endsAlike = endsAlike && !endsHeaderInCfitsio(card); });
    if (!endsAlike) return false;
    // A primary image is the one CFITSIO opens, sized by checks of its own; behind a primary
    // HDU without data CFITSIO reads the next header as this program must.
    if (!primaryWithoutData(primary)) return true;
    if (!readsAlikeInCfitsio(primary)) return false;
    FitsBlockReader reader(path, openFailure);
    std::string next;
    while (next.size() < maxPrimaryHeaderBytes) {
        const char* block = reader.block(primary.size() + next.size());
        if (block == nullptr) break;
        const std::string_view bytes(block, fitsBlockSize);
        if (next.empty() && !bytes.starts_with("XTENSION")) return true;
        next.append(bytes);
        if (forEachCard(bytes, [](std::string_view) {}) != std::string_view::npos) break;
        // A header without its END runs into data: CFITSIO would read that as cards too.
        if (bytes.find_first_not_of(printableAscii) != std::string_view::npos) {
            return false;
        }
    }
    return readsAlikeInCfitsio(next);
}

std::string_view imageHeaderOf(std::string_view span) {
    const HeaderSpanLayout layout = headerSpanLayout(span);
    return span.substr(layout.imageOffset, layout.length - layout.imageOffset);
}

}  // namespace sqm
