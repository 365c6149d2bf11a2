#include "fits/hdu_walk.h"

#include "base/error.h"
#include "base/text.h"
#include "fits/block_reader.h"

#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace sqm {

namespace {

// Reads the header of the HDU starting at offset into current. Returns the bytes it spans.
std::uint64_t readHduHeader(FitsBlockReader& reader, std::uint64_t offset, int index, FitsHeader& current) {
    std::uint64_t headerBytes = 0;
    for (;;) {
        const char* block = reader.block(offset + headerBytes);
        if (block == nullptr) throw Error("FITS-Header ist abgeschnitten (2880-Byte-Block fehlt).");
        if (headerBytes == 0) {
            const char* expected = index == 0 ? "SIMPLE  " : "XTENSION";
            if (std::memcmp(block, expected, 8) != 0) throw Error("Keine gueltige FITS-Datei/HDU.");
        }
        headerBytes += fitsBlockSize;
        for (std::uint64_t i = 0; i < fitsCardsPerBlock; ++i) {
            const std::string_view card(block + i * fitsCardSize, fitsCardSize);
            if (trimmed(card.substr(0, 8)) == "END") return headerBytes;
            parseCard(current, card);
        }
        if (headerBytes >= maxWalkHeaderBytes) throw Error("FITS-Header zu gross oder END fehlt.");
    }
}

FitsHeader mergedHeader(const FitsHeader& primary, const FitsHeader& current) {
    FitsHeader merged = primary;
    for (const auto& [keyword, value] : current.values) merged.values[keyword] = value;
    for (const auto& [keyword, comment] : current.comments) merged.comments[keyword] = comment;
    return merged;
}

int walk(FitsBlockReader& reader, const std::function<void(const FitsHeader&)>& visit) {
    std::string lastMessage;
    std::uint64_t offset = 0;
    int index = 0;
    FitsHeader primary;
    constexpr std::uint64_t maxOffset = std::numeric_limits<std::uint64_t>::max();

    // An empty file has no HDU to walk; its size is asked only when the first block is missing,
    // so a file that opens with a whole block costs no extra query.
    const bool empty = reader.block(0) == nullptr && reader.fileSize() == 0;
    while (!empty) {
        FitsHeader current;
        const std::uint64_t headerBytes = readHduHeader(reader, offset, index, current);
        if (index == 0) {
            primary = std::move(current);
            const auto simple = primary.values.find("SIMPLE");
            if (simple == primary.values.end() || simple->second != "T") throw Error("SIMPLE ist nicht T.");
        }

        try {
            visit(index == 0 ? primary : mergedHeader(primary, current));
            return index;
        } catch (const Error& failure) {
            lastMessage = failure.what();
        }

        // The data is skipped by its size alone, so its structural keywords must be sound even
        // when a later HDU would have answered.
        const std::uint64_t size = hduDataSize(index == 0 ? primary : current);
        const std::uint64_t fileSize = reader.fileSize();
        if (fileSize < size || fileSize < offset + headerBytes) break;
        const std::uint64_t dataStart = offset + headerBytes;
        if (size > maxOffset - dataStart) break;
        std::uint64_t next = dataStart + size;
        if (const std::uint64_t rest = next % fitsBlockSize; rest != 0) {
            if (fitsBlockSize - rest > maxOffset - next) break;
            next += fitsBlockSize - rest;
        }
        ++index;
        if (index >= maxWalkHdus || next >= fileSize) break;
        offset = next;
    }
    throw Error(lastMessage.empty() ? std::string("Keine Aufnahmezeit im FITS-Header gefunden.") : lastMessage);
}

constexpr const char* openFailure = "FITS-Datei kann nicht geoeffnet werden.";

}  // namespace

int walkHdus(const std::filesystem::path& path, const std::function<void(const FitsHeader&)>& visit) {
    FitsBlockReader reader(path, openFailure);
    return walk(reader, visit);
}

int walkHdus(const std::filesystem::path& path, const KnownStart& known,
             const std::function<void(const FitsHeader&)>& visit) {
    FitsBlockReader reader(path, known, openFailure);
    return walk(reader, visit);
}

}  // namespace sqm
