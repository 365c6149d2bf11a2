/*
 * Builds small Rice-compressed FITS images in memory and reads such files back, all through
 * CFITSIO. Building writes a plain image into one memory file, compresses it into a second one
 * behind an empty primary HDU and returns the second one's bytes; the readers open a copy of the
 * bytes they are given. CFITSIO calls do nothing once the status handed to them reports an error,
 * so one check after a run of calls is enough to catch the first failure.
 */
#include "support/compressed_fits.h"

#include <fitsio.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace sqm::test {
namespace {

void check(int status, const char* step) {
    if (status != 0) throw std::runtime_error(std::string("CFITSIO in the test builder: ") + step);
}

// A memory file CFITSIO grows, released with the object.
struct MemoryFile {
    void* buffer = nullptr;
    std::size_t size = 0;
    fitsfile* fits = nullptr;

    MemoryFile() {
        int status = 0;
        size = 2880;
        buffer = std::malloc(size);
        // CFITSIO keeps the addresses of buffer and size and updates both when realloc moves the
        // memory, so the object must stay where it is while the file is open.
        fits_create_memfile(&fits, &buffer, &size, 2880, std::realloc, &status);
        check(status, "create");
    }
    explicit MemoryFile(const std::string& bytes) {
        int status = 0;
        size = bytes.size();
        // The destructor releases buffer with free, so the bytes are copied into memory from
        // malloc.
        buffer = std::malloc(size);
        std::memcpy(buffer, bytes.data(), size);
        fits_open_memfile(&fits, "test", READONLY, &buffer, &size, 2880, std::realloc, &status);
        check(status, "open");
    }
    ~MemoryFile() {
        int status = 0;
        // After close() fits is null and only the buffer is left to free; otherwise the file is
        // closed while its memory still exists.
        if (fits != nullptr) fits_close_file(fits, &status);
        std::free(buffer);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Closes the file, whose current HDU must be its last, and returns its bytes.
    std::string close() {
        int status = 0;
        fits_flush_file(fits, &status);
        LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
        fits_get_hduaddrll(fits, &headStart, &dataStart, &dataEnd, &status);
        fits_close_file(fits, &status);
        fits = nullptr;
        check(status, "close");
        // The allocation may reach beyond the file, which ends with its last HDU.
        return std::string(static_cast<const char*>(buffer), static_cast<std::size_t>(dataEnd));
    }
};

}  // namespace

std::vector<std::int16_t> testPixels(long width, long height) {
    std::vector<std::int16_t> pixels(static_cast<std::size_t>(width * height));
    // The same size always gives the same pixels, from 1000 to 1899: index 24 gives 1000 + 888 =
    // 1888, index 25 wraps to 1000 + 925 % 900 = 1025.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::int16_t>(1000 + (i * 37) % 900);
    return pixels;
}

std::string compressedFits(const CompressedImage& image) {
    MemoryFile plain;
    int status = 0;
    long axes[2] = {image.width, image.height};
    fits_create_img(plain.fits, SHORT_IMG, 2, axes, &status);
    for (const auto& [keyword, value] : image.cards) {
        std::string card = keyword;
        // Pads the keyword to the eight columns of a FITS card, so GAIN becomes "GAIN    = " and
        // the value; a longer keyword is cut.
        card.resize(8, ' ');
        card += "= " + value;
        int type = 0;
        char parsed[FLEN_CARD] = {};
        fits_parse_template(card.data(), parsed, &type, &status);
        fits_write_record(plain.fits, parsed, &status);
    }
    std::vector<std::int16_t> pixels = testPixels(image.width, image.height);
    fits_write_img(plain.fits, TSHORT, 1, static_cast<LONGLONG>(pixels.size()), pixels.data(), &status);
    // Comes after the cards and pixels, because the checksums cover the HDU as it stands.
    if (image.checksums) fits_write_chksum(plain.fits, &status);
    check(status, "image");

    MemoryFile packed;
    // A compressed image is stored as a binary table, which cannot be the primary HDU.
    fits_create_img(packed.fits, SHORT_IMG, 0, nullptr, &status);
    fits_write_chksum(packed.fits, &status);
    fits_set_compression_type(packed.fits, RICE_1, &status);
    fits_img_compress(plain.fits, packed.fits, &status);
    // The compressed table is now the current HDU and the last, as close() requires.
    fits_write_chksum(packed.fits, &status);
    check(status, "compress");
    return packed.close();
}

std::vector<std::int16_t> decompressedPixels(const std::string& file) {
    MemoryFile input(file);
    int status = 0, type = 0;
    fits_movabs_hdu(input.fits, 2, &type, &status);
    long axes[2] = {0, 0};
    int naxis = 0;
    fits_get_img_dim(input.fits, &naxis, &status);
    fits_get_img_size(input.fits, 2, axes, &status);
    std::vector<std::int16_t> pixels(static_cast<std::size_t>(axes[0] * axes[1]));
    int anyNull = 0;
    fits_read_img(input.fits, TSHORT, 1, static_cast<LONGLONG>(pixels.size()), nullptr, pixels.data(), &anyNull,
                  &status);
    check(status, "read pixels");
    return pixels;
}

ChecksumVerdicts checksumVerdicts(const std::string& file) {
    ChecksumVerdicts verdicts;
    MemoryFile input(file);
    int status = 0, type = 0;
    fits_movabs_hdu(input.fits, 2, &type, &status);
    fits_verify_chksum(input.fits, &verdicts.tableData, &verdicts.tableHeader, &status);
    MemoryFile restored;
    // Decompressing into an empty file shows whether the image's own checksums hold again after
    // the round trip.
    fits_img_decompress(input.fits, restored.fits, &status);
    fits_verify_chksum(restored.fits, &verdicts.restoredData, &verdicts.restoredHeader, &status);
    check(status, "verify");
    return verdicts;
}

std::string keywordOf(const std::string& file, int hdu, const char* keyword) {
    MemoryFile input(file);
    int status = 0, type = 0;
    fits_movabs_hdu(input.fits, hdu, &type, &status);
    // Read the raw table header, not the image CFITSIO presents in its place.
    char value[FLEN_VALUE] = {};
    char comment[FLEN_COMMENT] = {};
    fits_read_keyword(input.fits, keyword, value, comment, &status);
    // A missing keyword gives an empty string and must be caught before check, which would throw.
    if (status == KEY_NO_EXIST) return {};
    check(status, "keyword");
    return value;
}

}  // namespace sqm::test
