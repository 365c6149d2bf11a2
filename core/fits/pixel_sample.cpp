#include "fits/pixel_sample.h"

#include "base/error.h"
#include "base/file_failure.h"
#include "fits/cfitsio_input.h"
#include "fits/cfitsio_status.h"
#include "fits/compressed_tiles.h"
#include "fits/fits_header.h"
#include "fits/cfitsio_alike.h"
#include "fits/header_span.h"
#include "platform/platform.h"

#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace sqm {

namespace {

// The CFITSIO file, closed whatever happens, before its input goes.
struct OpenImage {
    fitsfile* fits = nullptr;
    OpenImage() = default;
    OpenImage(const OpenImage&) = delete;
    OpenImage& operator=(const OpenImage&) = delete;
    ~OpenImage() {
        if (fits == nullptr) return;
        int ignored = 0;
        fits_close_file(fits, &ignored);
    }
};

// Reads one piece into the sample; false when CFITSIO refused it with `status` set.
bool readPiece(fitsfile* fits, const PlanePiece& piece, std::vector<double>& buffer, PixelSample& sample, int& status) {
    buffer.resize(static_cast<std::size_t>(piece.count));
    double blank = std::numeric_limits<double>::quiet_NaN();
    int anyBlank = 0;
    status = 0;
    fits_read_img(fits, TDOUBLE, static_cast<LONGLONG>(piece.first + 1), static_cast<LONGLONG>(piece.count), &blank,
                  buffer.data(), &anyBlank, &status);
    if (status != 0) return false;
    sample.pixelsRead += piece.count;
    for (const double value : buffer) {
        if (std::isfinite(value)) sample.values.push_back(value);
    }
    return true;
}

std::uint64_t checkedProduct(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) throw Error("FITS-Bild ist zu gross.");
    return a * b;
}

}  // namespace

PixelSample samplePixels(const std::filesystem::path& image, const PixelSampleLimits& limits) {
    std::optional<CfitsioInput> input;
    try {
        input.emplace(image);
    } catch (const os::OsError& failure) {
        throw Error(fileFailure("FITS-Datei nicht lesbar", failure));
    }
    if (input->size() == 0) throw Error("FITS-Datei ist leer.");
    checkHdusBeforeTheImage(image);
    // Headers whose cards CFITSIO would read otherwise than the checks above (a sizing keyword
    // twice, a count in another format, no END card) could have it trust sizes nobody checked:
    // such an image is refused.
    if (!headersReadAlikeInCfitsio(image)) {
        throw Error("FITS-Header nicht im Standardaufbau (doppelte oder ungueltige Strukturkarten).");
    }
    OpenImage open;
    int status = 0;
    fits_open_image(&open.fits, input->url().c_str(), READONLY, &status);
    if (status != 0) failOnHeader(status);

    int bitpix = 0;
    int naxis = 0;
    LONGLONG axes[6] = {0, 0, 0, 0, 0, 0};
    fits_get_img_paramll(open.fits, 6, &bitpix, &naxis, axes, &status);
    int compressed = fits_is_compressed_image(open.fits, &status);
    LONGLONG headerStart = 0;
    LONGLONG dataStart = 0;
    LONGLONG dataEnd = 0;
    fits_get_hduaddrll(open.fits, &headerStart, &dataStart, &dataEnd, &status);
    if (status != 0) failOnHeader(status);
    if (naxis <= 0 || axes[0] <= 0 || (naxis > 1 && axes[1] <= 0) || (naxis > 2 && axes[2] <= 0)) {
        throw Error("FITS-Datei enthaelt kein Bild.");
    }
    if (bitpix != 8 && bitpix != 16 && bitpix != 32 && bitpix != 64 && bitpix != -32 && bitpix != -64) {
        failOnHeader(BAD_BITPIX);
    }

    PixelSample sample;
    const auto width = static_cast<std::uint64_t>(axes[0]);
    const std::uint64_t rows = naxis > 1 ? static_cast<std::uint64_t>(axes[1]) : 1;
    const std::uint64_t planePixels = checkedProduct(width, rows);
    const auto pixelBytes = static_cast<std::uint64_t>(std::abs(bitpix) / 8);
    sample.dataBytes = dataEnd > dataStart ? static_cast<std::uint64_t>(dataEnd - dataStart) : 0;
    if (!compressed && checkedProduct(planePixels, pixelBytes) > sample.dataBytes) {
        throw Error("FITS-Datei ist kuerzer, als ihr Header angibt.");
    }
    std::optional<TileTable> tiles;
    if (compressed) tiles = tileTableOf(open.fits, naxis, axes);
    // A compressed plane is read in rows: CFITSIO unpacks whole tiles, and what they cost on disk
    // is held to the budget tile by tile before each read, and by the input's limit during it.
    // An uncompressed plane in whole blocks at evenly spread places, each read once: pixels never
    // straddle blocks (2880 is a multiple of every pixel size), and CFITSIO reads a block it has
    // not buffered as one block, so the pieces cost exactly their blocks.
    const PlaneSelection selection = compressed
                                         ? spreadRows(limits, sample.dataBytes, width, rows, pixelBytes, 4 * fitsBlockSize)
                                         : spreadUnits(limits, sample.dataBytes, planePixels, pixelBytes, fitsBlockSize);
    sample.dataBudget = selection.budgetBytes;
    const std::uint64_t headerBytes = input->bytesRead();
    sample.hduEnd = static_cast<std::uint64_t>(std::max<LONGLONG>(dataEnd, 0));
    input->limitFurtherReads(sample.dataBudget, sample.hduEnd);

    std::vector<double> buffer;
    sample.values.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limits.maxPixels, planePixels)));
    for (const PlanePiece& piece : selection.pieces) {
        if (tiles) {
            const std::uint64_t used = input->bytesRead() - headerBytes;
            if (tileBytes(open.fits, *tiles, width, piece.first, piece.count) > sample.dataBudget - std::min(used, sample.dataBudget)) {
                if (sample.pixelsRead == 0) throw Error(tilesTooLargeMessage);
                break;
            }
        }
        if ((!tiles || checkTileStreams(open.fits, *tiles, width, piece.first, piece.count, status)) &&
            readPiece(open.fits, piece, buffer, sample, status)) {
            continue;
        }
        // A compressed image stops where its tiles used up the budget; what was read stands.
        if (compressed && input->limitReached()) {
            if (sample.pixelsRead == 0) throw Error(tilesTooLargeMessage);
            break;
        }
        failOnData(status);
    }
    sample.bytesRead = input->bytesRead();
    sample.dataBytesRead = sample.bytesRead - headerBytes;
    sample.readEnd = input->readEnd();
    return sample;
}

}  // namespace sqm
