#include "fits/compressed_tiles.h"

#include "base/error.h"
#include "fits/cfitsio_status.h"
#include "fits/fits_header.h"
#include "fits/hdu_walk.h"
#include "fits/rice_tile.h"
#include "fits/tile_streams.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace sqm {

namespace {

// CFITSIO unpacks a whole tile into memory it allocates at the size the header declares, and
// reads a tile's bytes into memory of the size the tile table states, before anything of the
// file can show them to be wrong. Both are held to bounds here first: a tile of at most this
// many pixels, and tile bytes within what is left of the budget.
constexpr std::uint64_t maxTilePixels = std::uint64_t{1} << 22;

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

struct CompressedShapeRefused {
    std::string message;
};

}  // namespace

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
        if (static_cast<std::uint64_t>(length) > maxTilePixels / pixels) throw Error(tilesTooLargeMessage);
        pixels *= static_cast<std::uint64_t>(length);
        table.tile.push_back(static_cast<long>(length));
    }
    table.tilePixels = pixels;
    char type[FLEN_VALUE] = {};
    int typeStatus = 0;
    fits_read_key(fits, TSTRING, "ZCMPTYPE", type, nullptr, &typeStatus);
    table.gzip = typeStatus == 0 && (std::string(type) == "GZIP_1" || std::string(type) == "GZIP_2");
    table.rice = typeStatus == 0 && isRiceType(type);
    table.hcompress = typeStatus == 0 && std::string(type) == "HCOMPRESS_1";
    table.plio = typeStatus == 0 && std::string(type) == "PLIO_1";
    if (table.rice) {
        int status = 0;
        int blockSize = 32;
        fits_read_key(fits, TINT, "ZVAL1", &blockSize, nullptr, &status);
        char secondName[FLEN_VALUE] = {};
        int nameStatus = 0;
        fits_read_key(fits, TSTRING, "ZNAME2", secondName, nullptr, &nameStatus);
        if (nameStatus != 0) secondName[0] = '\0';
        std::optional<long long> secondValue;
        if (std::string_view(secondName) != "NOISEBIT") {
            int value = 0;
            int valueStatus = 0;
            fits_read_key(fits, TINT, "ZVAL2", &value, nullptr, &valueStatus);
            if (valueStatus == 0) secondValue = value;
        }
        const RiceParameters rice = riceParameters(blockSize, secondValue, secondName);
        table.riceBlockSize = static_cast<int>(rice.blockSize);
        table.riceBytesPerPixel = static_cast<int>(rice.bytesPerPixel);
    }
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

// Calls visit(tableRow, tileColumn, tileRow) for each tile of the first plane under a piece of
// `count` pixels from pixel `first` of an image `width` pixels wide, left to right; tableRow
// is the tile's row of the tile table (from 1). A visit that returns false ends the walk, and
// then this returns false.
template <class Visit>
bool forEachTileUnder(const TileTable& table, std::uint64_t width, std::uint64_t first, std::uint64_t count,
                      Visit&& visit) {
    const auto tileWidth = static_cast<std::uint64_t>(table.tile[0]);
    const std::uint64_t tileHeight = table.tile.size() > 1 ? static_cast<std::uint64_t>(table.tile[1]) : 1;
    const std::uint64_t tilesPerRow = (width + tileWidth - 1) / tileWidth;
    const std::uint64_t row = first / width;
    const std::uint64_t x = first % width;
    for (std::uint64_t column = x / tileWidth; column <= (x + count - 1) / tileWidth; ++column) {
        if (!visit(row / tileHeight * tilesPerRow + column + 1, column, row / tileHeight)) return false;
    }
    return true;
}

// The bytes the tiles under a piece of a row hold, as the tile table states them (twice that
// for the columns CFITSIO reads into 16-bit units). Throws on a table that cannot be read.
std::uint64_t tileBytes(fitsfile* fits, const TileTable& table, std::uint64_t width, std::uint64_t first, std::uint64_t count) {
    std::uint64_t bytes = 0;
    forEachTileUnder(table, width, first, count, [&](std::uint64_t tableRow, std::uint64_t, std::uint64_t) {
        for (const int tableColumn : table.columns) {
            LONGLONG length = 0;
            LONGLONG offset = 0;
            int status = 0;
            fits_read_descriptll(fits, tableColumn, static_cast<LONGLONG>(tableRow), &length, &offset, &status);
            if (status != 0) failOnData(status);
            if (length < 0 || offset < 0) failOnData(NEG_BYTES);
            bytes += 2 * std::min<std::uint64_t>(static_cast<std::uint64_t>(length), std::uint64_t{1} << 40);
        }
        return true;
    });
    return bytes;
}

// Refuses a piece whose GZIP tiles do not end within their size (see gzipTileEnds) or whose
// Rice tiles CFITSIO would read beyond (see riceTileReadsWithin). Called once tileBytes found
// the tiles within the budget; false when reading them used it up (the input's limit then says
// so), with `status` set.
bool checkTileStreams(fitsfile* fits, const TileTable& table, std::uint64_t width, std::uint64_t first, std::uint64_t count, int& status) {
    status = 0;
    if ((!table.gzip && !table.rice && !table.hcompress && !table.plio) || table.compressedColumn == 0) return true;
    std::vector<unsigned char> bytes;
    std::vector<short> words;
    return forEachTileUnder(table, width, first, count, [&](std::uint64_t tileTableRow, std::uint64_t column,
                                                            std::uint64_t tileRow) {
        const auto tableRow = static_cast<LONGLONG>(tileTableRow);
        LONGLONG length = 0;
        LONGLONG offset = 0;
        fits_read_descriptll(fits, table.compressedColumn, tableRow, &length, &offset, &status);
        if (status != 0) return false;
        if (length == 0) return true;  // the tile is kept in one of the other columns, which CFITSIO bounds
        int anyNull = 0;
        const std::uint64_t pixels = tilePixelsAt(table, column, tileRow);
        bool sound = false;
        if (table.plio) {
            // A PLIO list is read as the 16-bit words CFITSIO hands its decoder.
            words.resize(static_cast<std::size_t>(length));
            short none = 0;
            fits_read_col(fits, TSHORT, table.compressedColumn, tableRow, 1, length, &none, words.data(), &anyNull, &status);
            if (status != 0) return false;
            sound = plioTileReadsWithin(words);
        } else {
            bytes.resize(static_cast<std::size_t>(length));
            unsigned char none = 0;
            fits_read_col(fits, TBYTE, table.compressedColumn, tableRow, 1, length, &none, bytes.data(), &anyNull, &status);
            if (status != 0) return false;
            sound = table.gzip   ? gzipTileEnds(bytes, pixels)
                    : table.rice ? riceTileReadsWithin(bytes, pixels, table.riceBlockSize, table.riceBytesPerPixel)
                                 : hcompressTileFits(bytes, pixels);
        }
        if (!sound) failOnData(DATA_DECOMPRESSION_ERR);
        return true;
    });
}

void checkHdusBeforeTheImage(const std::filesystem::path& image) {
    const char* const noImage = "FITS-Datei enthaelt kein Bild.";
    const auto visit = [&](const FitsHeader& header) {
        const auto text = [&](const char* keyword) {
            const auto found = header.values.find(keyword);
            return found == header.values.end() ? std::string() : found->second;
        };
        const std::optional<long long> naxis = wholeNumberValue(header, "NAXIS");
        const bool extension = header.values.count("XTENSION") != 0;
        if (!extension || text("XTENSION") == "IMAGE") {
            if (naxis && *naxis > 0) return;  // an image with pixels: CFITSIO stops here
            throw Error(noImage);
        }
        if (text("XTENSION") != "BINTABLE" || text("ZIMAGE") != "T") throw Error(noImage);
        const std::optional<long long> axes = wholeNumberValue(header, "ZNAXIS");
        const char* const refused = "Komprimiertes FITS-Bild: ungueltige Kachel- oder Achsenangaben.";
        if (!axes || *axes < 1 || *axes > 6) throw CompressedShapeRefused{refused};
        for (long long axis = 1; axis <= *axes; ++axis) {
            const std::optional<long long> length = wholeNumberValue(header, "ZNAXIS" + std::to_string(axis));
            if (!length || *length < 0) throw CompressedShapeRefused{refused};
            if (header.values.count("ZTILE" + std::to_string(axis)) == 0) continue;
            const std::optional<long long> tile = wholeNumberValue(header, "ZTILE" + std::to_string(axis));
            if (!tile || *tile < 1 || *tile > (1LL << 31)) throw CompressedShapeRefused{refused};
        }
    };
    try {
        walkHdus(image, visit);
    } catch (const CompressedShapeRefused& refused) {
        throw Error(refused.message);
    }
}

}  // namespace sqm
