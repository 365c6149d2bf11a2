#include "fits/sqm_header.h"

#include "base/error.h"
#include "base/text.h"
#include "fits/cfitsio_input.h"
#include "fits/fits_header.h"
#include "fits/primary_header.h"
#include "fits/sqm_writer.h"

#include <fitsio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace sqm {

namespace {

const char* const changedSincePreview = "FITS-Datei wurde seit der Vorschau veraendert.";
const char* const dataCheckFailed = "Bilddatenpruefung fehlgeschlagen; Original bleibt erhalten.";
const char* const undefinedChecksum = "0000000000000000";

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

// Where the NAXIS card stands in every primary header: SIMPLE, BITPIX, NAXIS come first.
constexpr std::size_t naxisCardOffset = 2 * fitsCardSize;

// The primary data unit as the own reader sizes it, where that is how CFITSIO sizes it too:
// not for random groups, nor for a header the own reader refuses or whose third card is not
// NAXIS.
std::optional<PrimaryDataUnit> ownDataUnit(const std::string& header) {
    if (header.size() < naxisCardOffset + fitsCardSize || header.compare(naxisCardOffset, 8, "NAXIS   ") != 0) {
        return std::nullopt;
    }
    try {
        FitsHeader parsed;
        for (std::size_t offset = 0; offset + fitsCardSize <= header.size(); offset += fitsCardSize) {
            if (header.compare(offset, 8, "END     ") == 0) break;
            parseCard(parsed, std::string_view(header).substr(offset, fitsCardSize));
        }
        if (parsed.values.count("GROUPS") != 0) return std::nullopt;
        PrimaryDataUnit unit;
        unit.dataBytes = hduDataSize(parsed);
        unit.unitBytes = (unit.dataBytes + fitsBlockSize - 1) / fitsBlockSize * fitsBlockSize;
        if (unit.unitBytes < unit.dataBytes) return std::nullopt;
        return unit;
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Only the primary header as CFITSIO's memory file. CFITSIO edits cards the same way whatever
// follows the header, so the data never has to pass through it; where CFITSIO would touch the
// data (the fill check, the data sum), the payload scan stands in.
//
// On opening a memory file whose last HDU reaches past its end, CFITSIO enlarges the memory to
// the whole HDU and fills it with zeros: for a camera image that is 50 MiB written for nothing.
// So where the own reader sizes the data unit as CFITSIO does, CFITSIO is given the header with
// NAXIS = 0, a header without data, and the header's own NAXIS card is put back into every byte
// taken out. Elsewhere CFITSIO gets the header as it is and sizes the data unit itself.
struct HeaderMemoryFile {
    void* buffer = nullptr;
    std::size_t size = 0;
    fitsfile* fits = nullptr;
    std::string naxisCard;  // when CFITSIO holds NAXIS = 0 in its place
    PrimaryDataUnit dataUnit;

    // A constructor that throws runs no destructor: whatever it took is released here.
    explicit HeaderMemoryFile(const std::string& header) {
        try {
            open(header);
        } catch (...) {
            release();
            throw;
        }
    }
    HeaderMemoryFile(const HeaderMemoryFile&) = delete;
    HeaderMemoryFile& operator=(const HeaderMemoryFile&) = delete;
    ~HeaderMemoryFile() { release(); }

    // The header as CFITSIO holds it now: its buffers written into the memory file first.
    std::string header() {
        int status = 0;
        fits_flush_buffer(fits, 0, &status);
        failOnStatus(status);
        const auto length = static_cast<std::size_t>(primaryHeaderLength(buffer, size));
        std::string bytes(static_cast<const char*>(buffer), length);
        if (!naxisCard.empty()) bytes.replace(naxisCardOffset, fitsCardSize, naxisCard);
        return bytes;
    }

private:
    void open(const std::string& header) {
        size = header.size();
        buffer = std::malloc(size == 0 ? 1 : size);
        if (buffer == nullptr) throw Error("Nicht genug Arbeitsspeicher fuer diese FITS-Datei.");
        std::memcpy(buffer, header.data(), header.size());
        const std::optional<PrimaryDataUnit> own = ownDataUnit(header);
        if (own) {
            naxisCard = header.substr(naxisCardOffset, fitsCardSize);
            std::string noData = "NAXIS   =                    0";
            noData.resize(fitsCardSize, ' ');
            std::memcpy(static_cast<char*>(buffer) + naxisCardOffset, noData.data(), fitsCardSize);
        }
        prepareCfitsio();
        int status = 0;
        fits_open_memfile(&fits, "sqm-header", READWRITE, &buffer, &size, fitsBlockSize, std::realloc, &status);
        failOnStatus(status);
        dataUnit = own ? *own : cfitsioDataUnit();
    }

    void release() noexcept {
        if (fits != nullptr) {
            // Closing with an error status skips what closing a changed HDU does to its data
            // unit (writing the fill behind the data, here far beyond the header); the header
            // bytes were taken before.
            int notFinishing = NO_CLOSE_ERROR;
            fits_close_file(fits, &notFinishing);
            fits = nullptr;
        }
        std::free(buffer);
        buffer = nullptr;
    }

    PrimaryDataUnit cfitsioDataUnit() {
        int status = 0;
        LONGLONG headStart = 0;
        LONGLONG dataStart = 0;
        LONGLONG dataEnd = 0;
        fits_get_hduaddrll(fits, &headStart, &dataStart, &dataEnd, &status);
        failOnStatus(status);
        PrimaryDataUnit unit;
        unit.unitBytes = static_cast<std::uint64_t>(dataEnd - dataStart);
        // Without a size of its own for the data, no fill is known to check.
        unit.dataBytes = unit.unitBytes;
        return unit;
    }
};

// The sum CFITSIO's checksum routine takes over the header blocks, started from the data sum.
std::uint32_t headerSum(HeaderMemoryFile& memory, std::uint32_t dataSum, int& status) {
    if (status != 0) return 0;
    const std::string header = memory.header();
    return onesComplementSum(reinterpret_cast<const unsigned char*>(header.data()), header.size(), dataSum);
}

// What CFITSIO's fits_write_chksum does to the header, step for step, with the data sum taken
// from the payload scan instead of from its own read of the data unit.
void refreshChecksums(HeaderMemoryFile& memory, std::uint32_t dataSum) {
    fitsfile* const fits = memory.fits;
    int status = 0;
    char date[20] = {};
    fits_get_system_time(date, nullptr, &status);
    const std::string hduComment = std::string("HDU checksum updated ") + date;
    const std::string dataComment = std::string("data unit checksum updated ") + date;

    char checksum[FLEN_VALUE] = {};
    char datasum[FLEN_VALUE] = {};
    char comment[FLEN_COMMENT] = {};
    int before = status;
    if (fits_read_key_str(fits, "CHECKSUM", checksum, comment, &status) == KEY_NO_EXIST) {
        status = before;
        std::strcpy(checksum, undefinedChecksum);
        fits_write_key_str(fits, "CHECKSUM", checksum, hduComment.c_str(), &status);
    }
    // CFITSIO's own type and parsing, so that an odd old value compares as it does there.
    unsigned long oldDataSum = 0;
    before = status;
    if (fits_read_key_str(fits, "DATASUM", datasum, comment, &status) == KEY_NO_EXIST) {
        status = before;
        fits_write_key_str(fits, "DATASUM", "         0", dataComment.c_str(), &status);
        if (std::strcmp(checksum, undefinedChecksum) != 0) {
            std::strcpy(checksum, undefinedChecksum);
            fits_modify_key_str(fits, "CHECKSUM", checksum, hduComment.c_str(), &status);
        }
    } else {
        oldDataSum = static_cast<unsigned long>(std::atof(datasum));
    }
    fits_set_hdustruc(fits, &status);

    const unsigned long newDataSum = dataSum;
    if (newDataSum != oldDataSum) {
        std::snprintf(datasum, sizeof datasum, "%lu", newDataSum);
        fits_modify_key_str(fits, "DATASUM", datasum, dataComment.c_str(), &status);
        if (std::strcmp(checksum, undefinedChecksum) != 0) {
            std::strcpy(checksum, undefinedChecksum);
            fits_modify_key_str(fits, "CHECKSUM", checksum, hduComment.c_str(), &status);
        }
    }
    if (std::strcmp(checksum, undefinedChecksum) != 0) {
        const std::uint32_t sum = headerSum(memory, dataSum, status);
        if (status == 0 && (sum == 0 || sum == 0xFFFFFFFFu)) return;  // the old CHECKSUM still holds
        fits_modify_key_str(fits, "CHECKSUM", undefinedChecksum, hduComment.c_str(), &status);
    }
    const std::uint32_t sum = headerSum(memory, dataSum, status);
    fits_encode_chksum(sum, 1, checksum);
    fits_modify_key_str(fits, "CHECKSUM", checksum, "&", &status);
    failOnStatus(status);
}

// The new header with the SQM card; with dataSum, its checksum cards are complete.
SqmHeaderDraft editHeader(const std::string& previewHeader, double value, std::optional<std::uint32_t> dataSum) {
    HeaderMemoryFile memory(previewHeader);
    SqmHeaderDraft draft;
    draft.refreshChecksums = hasChecksumCards(previewHeader);
    draft.dataUnit = memory.dataUnit;

    // Every earlier SQM card goes, whatever its type, so the header ends with exactly one.
    int status = 0;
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
    if (draft.refreshChecksums) refreshChecksums(memory, dataSum.value_or(0));
    // The END card and the blank fill behind the last card, as closing the file would write them.
    fits_set_hdustruc(memory.fits, &status);
    failOnStatus(status);
    draft.header = memory.header();
    return draft;
}

}  // namespace

os::File openAsPreviewed(const std::filesystem::path& image, const Stamp& previewStamp,
                         const std::string& previewHeader) {
    if (previewStamp.size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw Error("FITS-Datei ist fuer den Arbeitsspeicher zu gross.");
    }
    if (previewStamp.size < previewHeader.size()) throw Error(changedSincePreview);
    os::File file;
    std::string start(previewHeader.size(), '\0');
    try {
        file = os::File::openRead(image);
        if (file.readFully(start.data(), start.size()) != start.size()) throw Error(changedSincePreview);
    } catch (const os::OsError&) {
        throw Error(changedSincePreview);
    }
    if (start != previewHeader) throw Error(changedSincePreview);
    if (fileStamp(image) != previewStamp) throw Error(changedSincePreview);
    return file;
}

SqmHeaderDraft draftSqmHeader(const std::string& previewHeader, double value) {
    return editHeader(previewHeader, value, std::nullopt);
}

SqmHeader completeSqmHeader(os::File& file, std::uint64_t imageSize, const std::string& previewHeader, double value,
                            const SqmHeaderDraft& draft, const PayloadPiece& piece) {
    const std::uint64_t payloadBytes = imageSize - previewHeader.size();
    PayloadScan scan;
    try {
        scan = scanPayload(file, payloadBytes, draft.dataUnit, draft.refreshChecksums, piece);
    } catch (const os::OsError&) {
        throw Error(dataCheckFailed);
    }
    // CFITSIO would have rewritten a fill that is not zero, so the data would not come out as it was.
    if (scan.bytesRead != payloadBytes || !scan.fillIsZero) throw Error(dataCheckFailed);
    SqmHeader result;
    result.header = draft.refreshChecksums ? editHeader(previewHeader, value, scan.dataSum).header : draft.header;
    result.payloadHash = scan.hash;
    return result;
}

SqmHeader composeSqmHeader(const std::filesystem::path& image, const Stamp& previewStamp,
                           const std::string& previewHeader, double value) {
    os::File file = openAsPreviewed(image, previewStamp, previewHeader);
    const SqmHeaderDraft draft = draftSqmHeader(previewHeader, value);
    return completeSqmHeader(file, previewStamp.size, previewHeader, value, draft);
}

}  // namespace sqm
