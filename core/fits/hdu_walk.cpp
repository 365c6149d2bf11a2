#include "fits/hdu_walk.h"

#include "base/error.h"
#include "base/text.h"

#include <array>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

namespace sqm {

namespace {

using Block = std::array<char, fitsBlockSize>;

// Reads the header of the HDU starting at offset into current. Returns the bytes it spans.
std::uint64_t readHduHeader(std::ifstream& in, std::uint64_t offset, int index, Block& block,
                            FitsHeader& current) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    std::uint64_t headerBytes = 0;
    for (;;) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        if (!in || in.gcount() != static_cast<std::streamsize>(block.size())) {
            throw Error("FITS-Header ist abgeschnitten (2880-Byte-Block fehlt).");
        }
        if (headerBytes == 0) {
            const char* expected = index == 0 ? "SIMPLE  " : "XTENSION";
            if (std::memcmp(block.data(), expected, 8) != 0) throw Error("Keine gueltige FITS-Datei/HDU.");
        }
        headerBytes += fitsBlockSize;
        for (std::uint64_t i = 0; i < fitsCardsPerBlock; ++i) {
            const std::string_view card(block.data() + i * fitsCardSize, fitsCardSize);
            if (trim(std::string(card.substr(0, 8))) == "END") return headerBytes;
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

}  // namespace

int walkHdus(const std::filesystem::path& path, const std::function<void(const FitsHeader&)>& visit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("FITS-Datei kann nicht geoeffnet werden.");
    const std::uint64_t fileSize = std::filesystem::file_size(path);

    std::string lastMessage;
    std::uint64_t offset = 0;
    int index = 0;
    FitsHeader primary;
    Block block;  // reused for every block of the walk
    constexpr std::uint64_t maxOffset = std::numeric_limits<std::uint64_t>::max();

    while (fileSize != 0) {
        FitsHeader current;
        const std::uint64_t headerBytes = readHduHeader(in, offset, index, block, current);
        if (index == 0) {
            primary = current;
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
        const std::uint64_t size = hduDataSize(current);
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

}  // namespace sqm
