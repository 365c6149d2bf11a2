#include "fits/primary_header.h"

#include "base/error.h"
#include "base/text.h"
#include "fits/block_reader.h"
#include "fits/fits_header.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sqm {

namespace {

bool isEndBytes(const char* card) { return isEndCard(std::string_view(card, fitsCardSize)); }

// One card of an SQM header: a number (not a string) equal to the wanted value, with the unit
// in its comment.
bool isWantedSqmCard(std::string_view card, double value) {
    try {
        FitsHeader header;
        parseCard(header, card);
        const auto number = numberValue(header, "SQM");
        if (!number || !(std::fabs(*number - value) <= 1e-12)) return false;
        const auto comment = header.comments.find("SQM");
        if (comment == header.comments.end() || comment->second.find("[mag/arcsec^2]") == std::string::npos) {
            return false;
        }
        const std::string text = card.size() > 10 ? trim(std::string(card.substr(10))) : std::string();
        return !text.empty() && text[0] != '\'';
    } catch (...) {
        return false;
    }
}

// The whole blocks of the primary header through the block that holds the exact END card.
std::string readHeaderBlocks(FitsBlockReader& reader) {
    std::string header;
    for (;;) {
        const char* block = reader.block(header.size());
        if (block == nullptr) throw Error("Unvollstaendiger FITS-Header.");
        header.append(block, fitsBlockSize);
        for (std::uint64_t i = 0; i < fitsCardsPerBlock; ++i) {
            if (isEndBytes(block + i * fitsCardSize)) {
                primaryHeaderLength(header);
                return header;
            }
        }
        if (header.size() >= maxPrimaryHeaderBytes) throw Error("FITS-Primaerheader groesser als 64 MiB.");
    }
}

constexpr const char* openFailure = "FITS-Header nicht lesbar.";

}  // namespace

std::string readPrimaryHeader(const std::filesystem::path& path) {
    FitsBlockReader reader(path, openFailure);
    return readHeaderBlocks(reader);
}

std::string readPrimaryHeader(const std::filesystem::path& path, const KnownStart& known) {
    // A header that lies whole inside the known bytes is copied once, at its final size; the
    // block by block read below finds the same END card, as it scans the same cards in order.
    try {
        return std::string(known.bytes.substr(0, primaryHeaderLength(known.bytes)));
    } catch (const Error&) {
        // No complete header in the known bytes: the read below gives the result or the message.
    }
    FitsBlockReader reader(path, known, openFailure);
    return readHeaderBlocks(reader);
}

std::uint64_t primaryHeaderLength(const void* bytes, std::size_t size) {
    const char* data = static_cast<const char*>(bytes);
    if (size < fitsBlockSize || std::memcmp(data, "SIMPLE  ", 8) != 0) {
        throw Error("Kein regulaerer FITS-Primaerheader.");
    }
    const std::uint64_t limit = std::min<std::uint64_t>(size, maxPrimaryHeaderBytes);
    for (std::uint64_t offset = 0; offset + fitsCardSize <= limit; offset += fitsCardSize) {
        if (isEndBytes(data + offset)) {
            const std::uint64_t length = (offset / fitsBlockSize + 1) * fitsBlockSize;
            if (size < length) throw Error("Unvollstaendiger FITS-Header.");
            return length;
        }
    }
    throw Error("FITS-Primaerheader ohne END oder groesser als 64 MiB.");
}

bool headerHasSqm(std::string_view header, double value) {
    int count = 0;
    bool good = false;
    forEachCard(header, [&](std::string_view card) {
        if (card.substr(0, 8) == "SQM     ") {
            ++count;
            good = isWantedSqmCard(card, value);
        }
    });
    return count == 1 && good;
}

}  // namespace sqm
