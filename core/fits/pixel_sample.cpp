#include "fits/pixel_sample.h"

#include "base/error.h"
#include "base/file_failure.h"
#include "fits/cfitsio_input.h"
#include "fits/cfitsio_status.h"
#include "fits/compressed_tiles.h"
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

constexpr std::uint64_t blockBytes = 2880;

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

struct Piece {
    std::uint64_t first = 0;  // pixel index in the plane, from 0
    std::uint64_t count = 0;
};

// Reads one piece into the sample; false when CFITSIO refused it with `status` set.
bool readPiece(fitsfile* fits, const Piece& piece, std::vector<double>& buffer, PixelSample& sample, int& status) {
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

// The k of n indices 0..n-1, evenly spread: the middle of each of k equal parts.
std::uint64_t spreadIndex(std::uint64_t j, std::uint64_t k, std::uint64_t n) {
    const long double at = (static_cast<long double>(j) + 0.5L) * static_cast<long double>(n) / static_cast<long double>(k);
    return std::min(n - 1, static_cast<std::uint64_t>(at));
}

// The order 0..k-1 in which an early stop still leaves a spread: by bit-reversed rank, so the
// first pieces read halve, then quarter the plane, and so on.
std::vector<std::uint64_t> spreadOrder(std::uint64_t k) {
    std::vector<std::uint64_t> order(static_cast<std::size_t>(k));
    for (std::uint64_t j = 0; j < k; ++j) order[static_cast<std::size_t>(j)] = j;
    const auto reversed = [](std::uint64_t value) {
        std::uint64_t result = 0;
        for (int bit = 0; bit < 64; ++bit) {
            result = (result << 1) | (value & 1);
            value >>= 1;
        }
        return result;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint64_t a, std::uint64_t b) { return reversed(a) < reversed(b); });
    return order;
}

// An uncompressed plane: whole blocks of the data unit at evenly spread places, each read
// once. Pixels never straddle blocks (2880 is a multiple of every pixel size), and CFITSIO
// reads a block it has not buffered as one block, so the pieces cost exactly their blocks.
std::vector<Piece> blockPieces(std::uint64_t planePixels, std::uint64_t pixelBytes, std::uint64_t budgetBlocks) {
    const std::uint64_t pixelsPerBlock = blockBytes / pixelBytes;
    const std::uint64_t planeBlocks = (planePixels + pixelsPerBlock - 1) / pixelsPerBlock;
    const std::uint64_t k = std::min(planeBlocks, budgetBlocks);
    std::vector<Piece> pieces;
    for (std::uint64_t j = 0; j < k; ++j) {
        const std::uint64_t block = spreadIndex(j, k, planeBlocks);
        const std::uint64_t first = block * pixelsPerBlock;
        const std::uint64_t count = std::min(pixelsPerBlock, planePixels - first);
        // Neighbouring blocks become one read.
        if (!pieces.empty() && pieces.back().first + pieces.back().count == first) {
            pieces.back().count += count;
        } else {
            pieces.push_back({first, count});
        }
    }
    return pieces;
}

// A compressed plane: evenly spread rows (or the start of them, for rows wider than the
// budget), in spread order, since CFITSIO reads whole tiles and the limit may stop the sample
// before its end.
std::vector<Piece> rowPieces(std::uint64_t width, std::uint64_t rows, std::uint64_t budgetPixels) {
    const std::uint64_t length = std::min(width, budgetPixels);
    const std::uint64_t k = std::min(rows, std::max<std::uint64_t>(1, budgetPixels / length));
    std::vector<Piece> pieces;
    for (const std::uint64_t j : spreadOrder(k)) pieces.push_back({spreadIndex(j, k, rows) * width, length});
    return pieces;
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
    const std::uint64_t wanted = std::min(limits.maxDataBytes, sample.dataBytes / std::max<std::uint64_t>(1, limits.dataFraction));
    const std::uint64_t pixelCap = checkedProduct(std::max<std::size_t>(1, limits.maxPixels), pixelBytes);

    std::optional<TileTable> tiles;
    if (compressed) tiles = tileTableOf(open.fits, naxis, axes);
    std::vector<Piece> pieces;
    if (compressed) {
        // The pieces are counted in unpacked pixels; what their tiles cost on disk is held to the
        // budget tile by tile before each read, and by the input's limit during it.
        sample.dataBudget = std::max(wanted, 4 * blockBytes);
        const std::uint64_t budgetPixels = std::max<std::uint64_t>(1, std::min(wanted, pixelCap) / pixelBytes);
        pieces = rowPieces(width, rows, budgetPixels);
    } else {
        const std::uint64_t budgetBlocks = std::max<std::uint64_t>(1, std::min(wanted, pixelCap + blockBytes - 1) / blockBytes);
        sample.dataBudget = budgetBlocks * blockBytes;
        pieces = blockPieces(planePixels, pixelBytes, budgetBlocks);
    }
    const std::uint64_t headerBytes = input->bytesRead();
    sample.hduEnd = static_cast<std::uint64_t>(std::max<LONGLONG>(dataEnd, 0));
    input->limitFurtherReads(sample.dataBudget, sample.hduEnd);

    std::vector<double> buffer;
    sample.values.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limits.maxPixels, planePixels)));
    for (const Piece& piece : pieces) {
        if (tiles) {
            const std::uint64_t used = input->bytesRead() - headerBytes;
            if (tileBytes(open.fits, *tiles, width, piece.first, piece.count) > sample.dataBudget - std::min(used, sample.dataBudget)) {
                if (sample.pixelsRead == 0) throw Error(tilesTooLargeMessage);
                break;
            }
        }
        if ((!tiles || checkGzipTiles(open.fits, *tiles, width, piece.first, piece.count, status)) &&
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
