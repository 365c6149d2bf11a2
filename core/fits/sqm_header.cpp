#include "fits/sqm_header.h"

#include "base/error.h"
#include "base/text.h"
#include "files/previewed_file.h"
#include "fits/cfitsio_input.h"
#include "fits/fits_header.h"
#include "fits/cfitsio_alike.h"
#include "fits/header_span.h"
#include "fits/primary_header.h"
#include "fits/sqm_writer.h"

#include <fitsio.h>

#include <cmath>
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

// Whether the image's header as the preview read it carries checksum cards: only then are they
// recomputed, so a header without them keeps having none.
bool hasChecksumCards(const std::string& span) {
    bool found = false;
    forEachCard(imageHeaderOf(span), [&](std::string_view card) {
        found = found || card.starts_with("CHECKSUM") || card.starts_with("DATASUM ");
    });
    return found;
}

// CFITSIO enlarges a memory file to the whole last HDU and zeroes it, as large as the header
// declares it: a header this program cannot size itself would have it take and touch memory
// without bound. The memory files here grow only so far; beyond that CFITSIO is told there is
// no memory, and the header is refused with its message.
constexpr std::size_t maxMemoryFileBytes = std::size_t{256} << 20;

void* boundedRealloc(void* memory, std::size_t size) {
    return size > maxMemoryFileBytes ? nullptr : std::realloc(memory, size);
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
        forEachCard(header, [&](std::string_view card) { parseCard(parsed, card); });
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
//
// A tile-compressed image's span holds the primary header and the table's header; CFITSIO edits
// the table's (HDU 2), given as a table without rows or heap (NAXIS2 = 0, PCOUNT = 0) for the
// same reason, and its own two cards are put back the same way.
struct HeaderMemoryFile {
    void* buffer = nullptr;
    std::size_t size = 0;
    fitsfile* fits = nullptr;
    std::string naxisCard;  // when CFITSIO holds NAXIS = 0 in its place
    PrimaryDataUnit dataUnit;
    HeaderSpanLayout layout;
    std::string tableCards;  // NAXIS2 and PCOUNT of a compressed image's table, when faked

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
        std::string bytes(static_cast<const char*>(buffer), size);
        if (!layout.compressed) {
            bytes.resize(static_cast<std::size_t>(primaryHeaderLength(buffer, size)));
            if (!naxisCard.empty()) bytes.replace(naxisCardOffset, fitsCardSize, naxisCard);
            return bytes;
        }
        const HeaderSpanLayout now = headerSpanLayout(bytes);
        if (!now.compressed) throw Error("FITS-Header: komprimiertes Bild nicht mehr erkennbar.");
        bytes.resize(static_cast<std::size_t>(now.length));
        bytes.replace(static_cast<std::size_t>(now.imageOffset + tableCardsOffset), tableCards.size(), tableCards);
        return bytes;
    }

    // Where NAXIS2 and PCOUNT stand in every binary table's header: XTENSION, BITPIX, NAXIS,
    // NAXIS1 come first.
    static constexpr std::size_t tableCardsOffset = 4 * fitsCardSize;

private:
    void open(const std::string& header) {
        layout = headerSpanLayout(header);
        if (layout.compressed) return openCompressed(header);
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
        fits_open_memfile(&fits, "sqm-header", READWRITE, &buffer, &size, fitsBlockSize, boundedRealloc, &status);
        failOnStatus(status);
        dataUnit = own ? *own : cfitsioDataUnit();
    }

    void openCompressed(const std::string& span) {
        const std::string table = span.substr(static_cast<std::size_t>(layout.imageOffset));
        if (table.size() < tableCardsOffset + 2 * fitsCardSize || table.compare(tableCardsOffset, 8, "NAXIS2  ") != 0 ||
            table.compare(tableCardsOffset + fitsCardSize, 8, "PCOUNT  ") != 0) {
            throw Error("FITS-Header: Tabelle des komprimierten Bildes nicht im Standardaufbau.");
        }
        const char* const refused = "FITS-Header: Tabelle des komprimierten Bildes nicht im Standardaufbau.";
        const std::string_view primary = std::string_view(span).substr(0, static_cast<std::size_t>(layout.primaryLength));
        if (!readsAlikeInCfitsio(primary) || !readsAlikeInCfitsio(table)) throw Error(refused);
        FitsHeader parsed;
        forEachCard(table, [&](std::string_view card) { parseCard(parsed, card); });
        // CFITSIO sizes its tables by these before anything can be asked of it: a hostile
        // count there would have it allocate without bound, so the standard's limits hold first.
        // It also divides by the tile sizes.
        const auto whole = [&](const std::string& keyword, double low, double high) {
            const std::optional<double> value = numberValue(parsed, keyword);
            return value && *value >= low && *value <= high && *value == std::floor(*value);
        };
        if (!whole("TFIELDS", 1, 999) || !whole("ZNAXIS", 1, 6)) throw Error(refused);
        const auto axes = static_cast<int>(*numberValue(parsed, "ZNAXIS"));
        for (int axis = 1; axis <= axes; ++axis) {
            const std::string n = std::to_string(axis);
            if (!whole("ZNAXIS" + n, 0, 1e12)) throw Error(refused);
            if (parsed.values.count("ZTILE" + n) != 0 && !whole("ZTILE" + n, 1, 2147483648.0)) throw Error(refused);
        }
        dataUnit.dataBytes = hduDataSize(parsed);
        dataUnit.unitBytes = (dataUnit.dataBytes + fitsBlockSize - 1) / fitsBlockSize * fitsBlockSize;
        if (dataUnit.unitBytes < dataUnit.dataBytes) throw Error("FITS-Datengroesse ungueltig.");
        tableCards = table.substr(tableCardsOffset, 2 * fitsCardSize);

        std::string fake = span;
        std::string noRows = "NAXIS2  =                    0";
        std::string noHeap = "PCOUNT  =                    0";
        noRows.resize(fitsCardSize, ' ');
        noHeap.resize(fitsCardSize, ' ');
        fake.replace(static_cast<std::size_t>(layout.imageOffset + tableCardsOffset), 2 * fitsCardSize, noRows + noHeap);
        size = fake.size();
        buffer = std::malloc(size);
        if (buffer == nullptr) throw Error("Nicht genug Arbeitsspeicher fuer diese FITS-Datei.");
        std::memcpy(buffer, fake.data(), fake.size());
        prepareCfitsio();
        int status = 0;
        fits_open_memfile(&fits, "sqm-header", READWRITE, &buffer, &size, fitsBlockSize, boundedRealloc, &status);
        int type = 0;
        fits_movabs_hdu(fits, 2, &type, &status);
        failOnStatus(status);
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

// The sum CFITSIO's checksum routine takes over the image's header blocks, started from the
// data sum.
std::uint32_t headerSum(HeaderMemoryFile& memory, std::uint32_t dataSum, int& status) {
    if (status != 0) return 0;
    const std::string span = memory.header();
    const std::string_view header = imageHeaderOf(span);
    return onesComplementSum(reinterpret_cast<const unsigned char*>(header.data()), header.size(), dataSum);
}

// fpack keeps the uncompressed image's checksum as ZHECKSUM and its data sum as ZDATASUM, so
// that funpack gives back an image that verifies. SQM changes the header funpack restores, so
// ZHECKSUM is computed anew over that header as CFITSIO restores it, the data sum unchanged.
void refreshRestoredChecksum(HeaderMemoryFile& memory) {
    fitsfile* const fits = memory.fits;
    int status = 0;
    char zhecksum[FLEN_VALUE] = {};
    char zdatasum[FLEN_VALUE] = {};
    char comment[FLEN_COMMENT] = {};
    fits_read_key_str(fits, "ZHECKSUM", zhecksum, comment, &status);
    fits_read_key_str(fits, "ZDATASUM", zdatasum, comment, &status);
    if (status == KEY_NO_EXIST) {
        fits_clear_errmsg();
        return;
    }
    failOnStatus(status);

    void* restoredBuffer = nullptr;
    std::size_t restoredSize = 0;
    fitsfile* restored = nullptr;
    fits_create_memfile(&restored, &restoredBuffer, &restoredSize, fitsBlockSize, boundedRealloc, &status);
    fits_img_decompress_header(fits, restored, &status);
    // The restored header carries ZHECKSUM as CHECKSUM, with its comment: the sum is taken with
    // the card at its undefined value and the comment it is about to get.
    char date[20] = {};
    fits_get_system_time(date, nullptr, &status);
    const std::string hduComment = std::string("HDU checksum updated ") + date;
    fits_update_key_str(restored, "CHECKSUM", undefinedChecksum, hduComment.c_str(), &status);
    // The header's blocks as CFITSIO writes them: its records, END and blanks. Built from the
    // records, since flushing the file would have CFITSIO allocate the restored image's data.
    int records = 0;
    fits_get_hdrspace(restored, &records, nullptr, &status);
    std::string header;
    for (int record = 1; record <= records && status == 0; ++record) {
        char card[FLEN_CARD] = {};
        fits_read_record(restored, record, card, &status);
        std::string padded(card);
        padded.resize(fitsCardSize, ' ');
        header += padded;
    }
    std::string end = "END";
    end.resize(fitsCardSize, ' ');
    header += end;
    header.resize((header.size() + fitsBlockSize - 1) / fitsBlockSize * fitsBlockSize, ' ');
    const std::uint32_t sum =
        onesComplementSum(reinterpret_cast<const unsigned char*>(header.data()), header.size(),
                          static_cast<std::uint32_t>(std::strtoul(zdatasum, nullptr, 10)));
    // Closing with an error status skips writing the restored image's data fill.
    int notFinishing = NO_CLOSE_ERROR;
    fits_close_file(restored, &notFinishing);
    std::free(restoredBuffer);
    failOnStatus(status);

    char encoded[FLEN_VALUE] = {};
    fits_encode_chksum(sum, 1, encoded);
    fits_modify_key_str(fits, "ZHECKSUM", encoded, hduComment.c_str(), &status);
    failOnStatus(status);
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
    if (memory.layout.compressed) refreshRestoredChecksum(memory);
    if (draft.refreshChecksums) refreshChecksums(memory, dataSum.value_or(0));
    // The END card and the blank fill behind the last card, as closing the file would write them.
    fits_set_hdustruc(memory.fits, &status);
    failOnStatus(status);
    draft.header = memory.header();
    // CFITSIO reads a header that breaks the standard in its own way (a card " END", a keyword
    // twice): what it wrote must be what this program reads back, or the image is refused.
    if (!headerHasSqm(imageHeaderOf(draft.header), value)) {
        throw Error("FITS-Header: SQM-Karte laesst sich in diesen Header nicht eindeutig schreiben.");
    }
    return draft;
}

}  // namespace

os::File openAsPreviewed(const std::filesystem::path& image, const Stamp& previewStamp,
                         const std::string& previewHeader) {
    if (previewStamp.size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw Error("FITS-Datei ist fuer den Arbeitsspeicher zu gross.");
    }
    try {
        return openUnchangedSincePreview(image, previewStamp, previewHeader, changedSincePreview);
    } catch (const os::OsError&) {
        throw Error(changedSincePreview);
    }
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
