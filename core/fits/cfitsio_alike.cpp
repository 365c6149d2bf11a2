#include "fits/cfitsio_alike.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "base/error.h"
#include "base/text.h"
#include "fits/fits_header.h"
#include "fits/header_span.h"
#include "fits/primary_header.h"
#include "fits/rice_tile.h"

namespace sqm {
namespace {

constexpr const char* openFailure = "FITS-Header nicht lesbar.";
constexpr std::string_view printableAscii =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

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
        forEachCard(header, [&](std::string_view card) { parseCard(parsed, card); });
    } catch (const Error&) {
        return false;
    }
    const auto valueOf = [&](const char* keyword) {
        const auto found = parsed.values.find(keyword);
        return found == parsed.values.end() ? std::string() : found->second;
    };
    if (valueOf("ZIMAGE") != "T") return true;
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
    const std::string type = valueOf("ZCMPTYPE");
    if (!isRiceType(type) || !present("ZVAL1")) return true;
    const std::optional<long long> blockSize = whole("ZVAL1");
    std::optional<long long> secondValue;
    if (valueOf("ZNAME2") != "NOISEBIT" && present("ZVAL2")) {
        secondValue = whole("ZVAL2");
        if (!secondValue) return false;
    }
    if (!blockSize) return false;
    const RiceParameters rice = riceParameters(*blockSize, secondValue, valueOf("ZNAME2"));
    return (rice.blockSize == 16 || rice.blockSize == 32) &&
           (rice.bytesPerPixel == 1 || rice.bytesPerPixel == 2 || rice.bytesPerPixel == 4 || rice.bytesPerPixel == 8);
}

}  // namespace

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

}  // namespace sqm
