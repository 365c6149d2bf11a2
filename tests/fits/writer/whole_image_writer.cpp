#include "whole_image_writer.h"

#include "fits/sqm_writer.h"

#include "base/error.h"
#include "base/hash.h"
#include "base/text.h"
#include "fits/fits_header.h"
#include "fits/primary_header.h"
#include "platform/platform.h"

#include <fitsio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace sqm::test {

namespace {

static_assert(sizeof(std::size_t) >= sizeof(std::uint64_t), "a whole image must be addressable");

constexpr std::size_t comparisonPieceBytes = 65536;

const char* const changedSincePreview = "FITS-Datei wurde seit der Vorschau veraendert.";
const char* const dataCheckFailed = "Bilddatenpruefung fehlgeschlagen; Original bleibt erhalten.";

// The whole image as CFITSIO's memory file. CFITSIO may move and enlarge the buffer through
// the addresses of buffer and size, so both live here and are released from here: whatever
// fails, the buffer is freed and an open CFITSIO file is closed first.
struct MemoryImage {
    void* buffer = nullptr;
    std::size_t size = 0;
    fitsfile* fits = nullptr;

    MemoryImage() = default;
    MemoryImage(const MemoryImage&) = delete;
    MemoryImage& operator=(const MemoryImage&) = delete;
    ~MemoryImage() {
        closeQuietly();
        std::free(buffer);
    }

    void closeQuietly() noexcept {
        if (fits == nullptr) return;
        int ignored = 0;
        fits_close_file(fits, &ignored);
        fits = nullptr;
    }

    const unsigned char* bytes() const { return static_cast<const unsigned char*>(buffer); }
};

void failOnStatus(int status) {
    if (status == 0) return;
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    throw Error(std::string("FITS-Header: ") + text);
}

// Whether the header as the preview read it carries checksum cards: only then are they
// recomputed, so a header without them keeps having none.
bool hasChecksumCards(const std::string& header) {
    for (std::size_t offset = 0; offset + fitsCardSize <= header.size(); offset += fitsCardSize) {
        const std::string keyword = trim(header.substr(offset, 8));
        if (keyword == "END") break;
        if (keyword == "CHECKSUM" || keyword == "DATASUM") return true;
    }
    return false;
}

void readImage(os::File& file, const std::filesystem::path& image, MemoryImage& memory) {
    try {
        file = os::File::openRead(image);
        if (file.readFully(memory.buffer, memory.size) != memory.size) throw Error(changedSincePreview);
    } catch (const os::OsError&) {
        throw Error(changedSincePreview);
    }
}

// Streams the image from behind its old header and compares it with the buffer behind the new
// header, so no second copy of the image is ever held. Returns the FNV-1a of the bytes read.
std::uint64_t checkData(os::File& file, const MemoryImage& memory, std::uint64_t oldHeaderLength,
                        std::uint64_t newHeaderLength, std::uint64_t size) {
    std::uint64_t hash = fnvOffsetBasis;
    std::vector<unsigned char> piece(comparisonPieceBytes);
    try {
        file.seek(oldHeaderLength);
        for (std::uint64_t done = 0; oldHeaderLength + done < size;) {
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(comparisonPieceBytes, size - oldHeaderLength - done));
            if (file.readFully(piece.data(), want) != want) throw Error(dataCheckFailed);
            if (std::memcmp(piece.data(), memory.bytes() + newHeaderLength + done, want) != 0) {
                throw Error(dataCheckFailed);
            }
            hash = fnv1a(piece.data(), want, hash);
            done += want;
        }
    } catch (const os::OsError&) {
        throw Error(dataCheckFailed);
    }
    return hash;
}

}  // namespace

WholeImageResult writeSqmThroughWholeImage(const std::filesystem::path& image, const Stamp& previewStamp,
                                           const std::string& previewHeader, double value) {
    const std::uint64_t size = previewStamp.size;
    if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw Error("FITS-Datei ist fuer den Arbeitsspeicher zu gross.");
    }
    MemoryImage memory;
    memory.size = static_cast<std::size_t>(size);
    // malloc, not new: CFITSIO enlarges the buffer with realloc. At least one byte, so that an
    // empty file is reported as changed rather than as a lack of memory.
    memory.buffer = std::malloc(memory.size == 0 ? 1 : memory.size);
    if (memory.buffer == nullptr) throw Error("Nicht genug Arbeitsspeicher fuer diese FITS-Datei.");

    os::File file;
    readImage(file, image, memory);
    if (size < previewHeader.size() ||
        std::memcmp(memory.buffer, previewHeader.data(), previewHeader.size()) != 0) {
        throw Error(changedSincePreview);
    }
    if (fileStamp(image) != previewStamp) throw Error(changedSincePreview);

    int status = 0;
    fits_open_memfile(&memory.fits, "sqm-memory", READWRITE, &memory.buffer, &memory.size, fitsBlockSize,
                      std::realloc, &status);
    failOnStatus(status);

    const bool refreshChecksums = hasChecksumCards(previewHeader);

    // Every earlier SQM card goes, whatever its type, so the header ends with exactly one.
    for (;;) {
        status = 0;
        fits_delete_key(memory.fits, "SQM", &status);
        if (status == KEY_NO_EXIST) break;
        failOnStatus(status);
    }
    // The expected KEY_NO_EXIST left a message on CFITSIO's stack; it must not surface later.
    fits_clear_errmsg();
    status = 0;
    fits_update_key_dbl(memory.fits, "SQM", value, -15, sqmCardComment, &status);
    failOnStatus(status);
    if (refreshChecksums) {
        fits_write_chksum(memory.fits, &status);
        failOnStatus(status);
    }
    fitsfile* const fits = memory.fits;
    memory.fits = nullptr;
    fits_close_file(fits, &status);
    failOnStatus(status);

    // The buffer may be longer than the file (CFITSIO grows it in whole steps); the new file is
    // the new header followed by exactly the bytes that followed the old one.
    const std::uint64_t newHeaderLength = primaryHeaderLength(memory.buffer, memory.size);
    const std::uint64_t newLength = newHeaderLength + size - previewHeader.size();
    if (memory.size < newLength) throw Error("FITS-Laenge nach Header-Aktualisierung ist ungueltig.");

    const std::uint64_t payloadHash = checkData(file, memory, previewHeader.size(), newHeaderLength, size);
    file.close();

    WholeImageResult result;
    result.file.assign(reinterpret_cast<const char*>(memory.bytes()), static_cast<std::size_t>(newLength));
    result.payloadHash = payloadHash;
    return result;
}

}  // namespace sqm::test
