#include "fits/pixel_sample.h"

#include "base/error.h"
#include "fits/cfitsio_input.h"
#include "fits/fits_header.h"
#include "fits/hdu_walk.h"
#include "platform/platform.h"

#include <fitsio.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace sqm {

namespace {

constexpr std::uint64_t blockBytes = 2880;

// Every message names the cause in German; CFITSIO's own texts never reach the user.
[[noreturn]] void failOnHeader(int status) {
    if (status == NOT_IMAGE || status == BAD_HDU_NUM) throw Error("FITS-Datei enthaelt kein Bild.");
    throw Error("FITS-Header nicht lesbar (CFITSIO-Status " + std::to_string(status) + ").");
}

[[noreturn]] void failOnData(int status) {
    switch (status) {
        case END_OF_FILE:
            throw Error("FITS-Datei ist kuerzer, als ihr Header angibt.");
        case READ_ERROR:
            throw Error("Lesefehler in den Bilddaten der FITS-Datei.");
        case DATA_DECOMPRESSION_ERR:
            throw Error("Komprimierte FITS-Bilddaten sind beschaedigt.");
        default:
            throw Error("FITS-Bilddaten nicht lesbar (CFITSIO-Status " + std::to_string(status) + ").");
    }
}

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

// CFITSIO unpacks a whole tile into memory it allocates at the size the header declares, and
// reads a tile's bytes into memory of the size the tile table states, before anything of the
// file can show them to be wrong. Both are held to bounds here first: a tile of at most this
// many pixels, and tile bytes within what is left of the budget.
constexpr std::uint64_t maxTilePixels = std::uint64_t{1} << 22;
const char* const tilesTooLarge = "Komprimiertes FITS-Bild: Kacheln zu gross fuer eine Stichprobe.";

struct TileTable {
    std::vector<long> tile;    // pixels per tile along each axis
    std::vector<LONGLONG> axes;  // the image's, along the same axes
    std::uint64_t tilePixels = 0;
    std::vector<int> columns;  // the table's columns that may hold a tile's bytes
    int compressedColumn = 0;  // COMPRESSED_DATA, 0 when absent
    bool gzip = false;         // GZIP_1 or GZIP_2
};

// CFITSIO unpacks a GZIP tile into a buffer it enlarges for as long as the stream has not ended,
// so a damaged or cut stream makes it take memory without bound. A tile's stream is therefore
// unpacked here first, as CFITSIO does (gzip framing), into at most the largest tile it accepts
// (8 bytes a pixel); one that does not end there is refused.
// CFITSIO also leaks the tile's bytes when the stream ends at a size other than 1, 2, 4 or 8
// bytes a pixel of the tile, so that is refused as well.
bool gzipTileEnds(const std::vector<unsigned char>& bytes, std::uint64_t tilePixels) {
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return false;
    std::vector<unsigned char> out(static_cast<std::size_t>(std::min<std::uint64_t>(tilePixels * 8, 65536)));
    std::uint64_t room = tilePixels * 8;
    stream.next_in = const_cast<unsigned char*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    int result = Z_OK;
    while (result == Z_OK) {
        const std::uint64_t chunk = std::min<std::uint64_t>(out.size(), room);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(chunk);
        result = inflate(&stream, Z_NO_FLUSH);
        room -= chunk - stream.avail_out;
        if (result == Z_OK && (room == 0 || stream.avail_out == chunk)) break;  // no room left, or no progress
    }
    const std::uint64_t size = stream.total_out;
    inflateEnd(&stream);
    if (result != Z_STREAM_END) return false;
    return size == tilePixels || size == 2 * tilePixels || size == 4 * tilePixels || size == 8 * tilePixels;
}

// The pixels of one tile of the first plane: the tiles at the right and bottom edge are cut.
std::uint64_t tilePixelsAt(const TileTable& table, std::uint64_t tileColumn, std::uint64_t tileRow) {
    std::uint64_t pixels = 1;
    for (std::size_t axis = 0; axis < table.tile.size(); ++axis) {
        const auto length = static_cast<std::uint64_t>(table.tile[axis]);
        const auto extent = static_cast<std::uint64_t>(table.axes[axis]);
        const std::uint64_t start = axis == 0 ? tileColumn * length : axis == 1 ? tileRow * length : 0;
        pixels *= start < extent ? std::min(length, extent - start) : 0;
    }
    return pixels;
}

// The tile's shape from the ZTILEn cards: by the standard's default rows when they are absent.
TileTable tileTableOf(fitsfile* fits, int naxis, const LONGLONG* axes) {
    TileTable table;
    std::uint64_t pixels = 1;
    for (int axis = 1; axis <= std::clamp(naxis, 1, 6); ++axis) {
        table.axes.push_back(std::max<LONGLONG>(axes[axis - 1], 0));
        LONGLONG length = axis == 1 ? axes[0] : 1;
        int status = 0;
        const std::string keyword = "ZTILE" + std::to_string(axis);
        fits_read_key(fits, TLONGLONG, keyword.c_str(), &length, nullptr, &status);
        if (status != 0 && status != KEY_NO_EXIST) failOnHeader(status);
        if (length <= 0) failOnHeader(BAD_DIMEN);
        if (static_cast<std::uint64_t>(length) > maxTilePixels / pixels) throw Error(tilesTooLarge);
        pixels *= static_cast<std::uint64_t>(length);
        table.tile.push_back(static_cast<long>(length));
    }
    table.tilePixels = pixels;
    char type[FLEN_VALUE] = {};
    int typeStatus = 0;
    fits_read_key(fits, TSTRING, "ZCMPTYPE", type, nullptr, &typeStatus);
    table.gzip = typeStatus == 0 && (std::string(type) == "GZIP_1" || std::string(type) == "GZIP_2");
    for (const char* name : {"COMPRESSED_DATA", "GZIP_COMPRESSED_DATA", "UNCOMPRESSED_DATA"}) {
        int column = 0;
        int status = 0;
        fits_get_colnum(fits, CASEINSEN, const_cast<char*>(name), &column, &status);
        if (status != 0) continue;
        table.columns.push_back(column);
        if (std::string(name) == "COMPRESSED_DATA") table.compressedColumn = column;
    }
    return table;
}

// The bytes the tiles under a piece of a row hold, as the tile table states them (twice that
// for the columns CFITSIO reads into 16-bit units). Throws on a table that cannot be read.
std::uint64_t tileBytes(fitsfile* fits, const TileTable& table, std::uint64_t width, const Piece& piece) {
    const auto tileWidth = static_cast<std::uint64_t>(table.tile[0]);
    const std::uint64_t tileHeight = table.tile.size() > 1 ? static_cast<std::uint64_t>(table.tile[1]) : 1;
    const std::uint64_t tilesPerRow = (width + tileWidth - 1) / tileWidth;
    const std::uint64_t row = piece.first / width;
    const std::uint64_t x = piece.first % width;
    std::uint64_t bytes = 0;
    for (std::uint64_t column = x / tileWidth; column <= (x + piece.count - 1) / tileWidth; ++column) {
        const std::uint64_t tableRow = row / tileHeight * tilesPerRow + column + 1;
        for (const int tableColumn : table.columns) {
            LONGLONG length = 0;
            LONGLONG offset = 0;
            int status = 0;
            fits_read_descriptll(fits, tableColumn, static_cast<LONGLONG>(tableRow), &length, &offset, &status);
            if (status != 0) failOnData(status);
            if (length < 0 || offset < 0) failOnData(NEG_BYTES);
            bytes += 2 * std::min<std::uint64_t>(static_cast<std::uint64_t>(length), std::uint64_t{1} << 40);
        }
    }
    return bytes;
}

// Refuses a piece whose GZIP tiles do not end within their size (see gzipTileEnds). Called
// once tileBytes found the tiles within the budget; false when reading them used it up (the
// input's limit then says so), with `status` set.
bool checkGzipTiles(fitsfile* fits, const TileTable& table, std::uint64_t width, const Piece& piece, int& status) {
    status = 0;
    if (!table.gzip || table.compressedColumn == 0) return true;
    const auto tileWidth = static_cast<std::uint64_t>(table.tile[0]);
    const std::uint64_t tileHeight = table.tile.size() > 1 ? static_cast<std::uint64_t>(table.tile[1]) : 1;
    const std::uint64_t tilesPerRow = (width + tileWidth - 1) / tileWidth;
    const std::uint64_t row = piece.first / width;
    const std::uint64_t x = piece.first % width;
    std::vector<unsigned char> bytes;
    for (std::uint64_t column = x / tileWidth; column <= (x + piece.count - 1) / tileWidth; ++column) {
        const auto tableRow = static_cast<LONGLONG>(row / tileHeight * tilesPerRow + column + 1);
        LONGLONG length = 0;
        LONGLONG offset = 0;
        fits_read_descriptll(fits, table.compressedColumn, tableRow, &length, &offset, &status);
        if (status != 0) return false;
        if (length == 0) continue;  // the tile is kept in one of the other columns, which CFITSIO bounds
        bytes.resize(static_cast<std::size_t>(length));
        unsigned char none = 0;
        int anyNull = 0;
        fits_read_col(fits, TBYTE, table.compressedColumn, tableRow, 1, length, &none, bytes.data(), &anyNull, &status);
        if (status != 0) return false;
        if (!gzipTileEnds(bytes, tilePixelsAt(table, column, row / tileHeight))) failOnData(DATA_DECOMPRESSION_ERR);
    }
    return true;
}

// CFITSIO divides by the tile sizes of every tile-compressed HDU it passes while it looks for
// the first image, before anything can be asked of it, and a tile size of 0 stops the process.
// So the HDUs it will pass are read here first, by the program's own header reader: each
// compressed one must state a shape CFITSIO can take (ZNAXIS 1 to 6, ZNAXISn and ZTILEn whole
// numbers, ZTILEn at least 1). The walk stops where CFITSIO stops: at the first image with
// pixels.
struct CompressedShapeRefused {
    std::string message;
};

std::optional<long long> wholeNumber(const FitsHeader& header, const std::string& keyword) {
    const std::optional<double> value = numberValue(header, keyword);
    if (!value || !(std::abs(*value) < 9.0e15) || std::floor(*value) != *value) return std::nullopt;
    return static_cast<long long>(*value);
}

void checkHdusBeforeTheImage(const std::filesystem::path& image) {
    const char* const noImage = "FITS-Datei enthaelt kein Bild.";
    const auto visit = [&](const FitsHeader& header) {
        const auto text = [&](const char* keyword) {
            const auto found = header.values.find(keyword);
            return found == header.values.end() ? std::string() : found->second;
        };
        const std::optional<long long> naxis = wholeNumber(header, "NAXIS");
        const bool extension = header.values.count("XTENSION") != 0;
        if (!extension || text("XTENSION") == "IMAGE") {
            if (naxis && *naxis > 0) return;  // an image with pixels: CFITSIO stops here
            throw Error(noImage);
        }
        if (text("XTENSION") != "BINTABLE" || text("ZIMAGE") != "T") throw Error(noImage);
        const std::optional<long long> axes = wholeNumber(header, "ZNAXIS");
        const char* const refused = "Komprimiertes FITS-Bild: ungueltige Kachel- oder Achsenangaben.";
        if (!axes || *axes < 1 || *axes > 6) throw CompressedShapeRefused{refused};
        for (long long axis = 1; axis <= *axes; ++axis) {
            const std::optional<long long> length = wholeNumber(header, "ZNAXIS" + std::to_string(axis));
            if (!length || *length < 0) throw CompressedShapeRefused{refused};
            if (header.values.count("ZTILE" + std::to_string(axis)) == 0) continue;
            const std::optional<long long> tile = wholeNumber(header, "ZTILE" + std::to_string(axis));
            if (!tile || *tile < 1 || *tile > (1LL << 31)) throw CompressedShapeRefused{refused};
        }
    };
    try {
        walkHdus(image, visit);
    } catch (const CompressedShapeRefused& refused) {
        throw Error(refused.message);
    }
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
        throw Error("FITS-Datei nicht lesbar (" + os::errorLabel(failure.code()) + ").");
    }
    if (input->size() == 0) throw Error("FITS-Datei ist leer.");
    checkHdusBeforeTheImage(image);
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
            if (tileBytes(open.fits, *tiles, width, piece) > sample.dataBudget - std::min(used, sample.dataBudget)) {
                if (sample.pixelsRead == 0) throw Error(tilesTooLarge);
                break;
            }
        }
        if ((!tiles || checkGzipTiles(open.fits, *tiles, width, piece, status)) &&
            readPiece(open.fits, piece, buffer, sample, status)) {
            continue;
        }
        // A compressed image stops where its tiles used up the budget; what was read stands.
        if (compressed && input->limitReached()) {
            if (sample.pixelsRead == 0) throw Error(tilesTooLarge);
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
