/*
 * Turns an image of physical values into FITS files, and makes up sky values to fill one.
 * pixelImageFile() encodes header and pixels by hand, through pixelImageCards() and
 * pixelImageData(), while writeCompressedImage() scales the pixels itself and leaves coding and
 * file to CFITSIO. A NaN among the values marks a blank pixel; an integer image needs BLANK to
 * store it.
 */
#include "support/pixel_image.h"

#include "support/fits_builder.h"

#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

namespace sqm::test {

namespace {

// Seventeen significant digits bring a double back unchanged when read. A whole number such as
// 32768 comes out without point or exponent and gets .0, so the card still reads as floating
// point; 1E+20 stays as it is.
std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17G", value);
    std::string result = text;
    if (result.find_first_of(".E") == std::string::npos) result += ".0";
    return result;
}

// FITS stores the most significant byte first: 0x1C40 in two bytes goes out as 0x1C, then 0x40.
void putBigEndian(std::string& out, std::uint64_t bits, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

// The value as stored: (physical - BZERO) / BSCALE, rounded for integers; blank for NaN.
void putPixel(std::string& out, const PixelImage& image, double value) {
    // A 16-bit image with BZERO 32768 and BSCALE 1 stores 40000 as 7232. A NaN stays NaN through
    // the arithmetic, which the float cases rely on; bscale must not be zero.
    const double stored = (value - image.bzero) / image.bscale;
    switch (image.bitpix) {
        case -32: {
            const float narrow = static_cast<float>(stored);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &narrow, sizeof bits);
            putBigEndian(out, bits, 4);
            return;
        }
        case -64: {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &stored, sizeof bits);
            putBigEndian(out, bits, 8);
            return;
        }
        default: {
            if (std::isnan(value) && !image.blank) throw std::logic_error("an integer image with blank pixels needs BLANK");
            // Stars beyond the type's range saturate, as a camera's do.
            const double lowest = image.bitpix == 8 ? 0 : -std::ldexp(1.0, image.bitpix - 1);
            // FITS bytes are unsigned, the wider integers signed: 16 bits give -32768 to 32767.
            const double highest = image.bitpix == 8 ? 255 : std::ldexp(1.0, image.bitpix - 1) - 1;
            // BLANK is a stored value, so it goes in without scaling or clamping.
            const auto integer = std::isnan(value) ? *image.blank
                                                   : static_cast<std::int64_t>(std::llround(std::clamp(stored, lowest, highest)));
            putBigEndian(out, static_cast<std::uint64_t>(integer), image.bitpix / 8);
        }
    }
}

// CFITSIO calls do nothing once status holds an error, so one check after several calls still
// reports the first failure. The loop empties the library's message stack, so no old text turns up
// in a later error.
void check(int status, const char* what) {
    if (status == 0) return;
    std::string text = std::string("CFITSIO ") + what + ": status " + std::to_string(status);
    char message[FLEN_ERRMSG];
    while (fits_read_errmsg(message) != 0) text += std::string("; ") + message;
    throw std::runtime_error(text);
}

}  // namespace

std::vector<std::string> pixelImageCards(const PixelImage& image, bool extension) {
    std::vector<std::string> cards =
        extension ? extensionCards("IMAGE", image.bitpix, image.axes) : primaryCards(image.bitpix, image.axes);
    if (image.bscale != 1) cards.push_back(card("BSCALE", number(image.bscale)));
    if (image.bzero != 0) cards.push_back(card("BZERO", number(image.bzero)));
    if (image.blank) cards.push_back(card("BLANK", std::to_string(*image.blank)));
    return cards;
}

std::string pixelImageData(const PixelImage& image) {
    std::string data;
    data.reserve(image.values.size() * static_cast<std::size_t>(std::abs(image.bitpix) / 8));
    for (const double value : image.values) putPixel(data, image, value);
    return data;
}

std::string pixelImageFile(const PixelImage& image) {
    return fitsFile({{pixelImageCards(image, false), pixelImageData(image)}});
}

void writeCompressedImage(const std::filesystem::path& path, const PixelImage& image, int compressionType) {
    fitsfile* fits = nullptr;
    int status = 0;
    // The leading ! makes CFITSIO replace a file already at that path.
    fits_create_file(&fits, ("!" + path.string()).c_str(), &status);
    check(status, "create");
    std::vector<long> axes(image.axes.begin(), image.axes.end());
    // A tile is one row unless changed below: axes of 100 by 40 give tiles of 100 by 1.
    std::vector<long> tile(axes.size(), 1);
    tile[0] = axes[0];
    // HCOMPRESS codes tiles of two sides only; 16 rows, as fpack takes them, leave a cut tile.
    if (compressionType == HCOMPRESS_1 && tile.size() > 1) tile[1] = std::min<long>(16, axes[1]);
    // Compression type, tile size and quantization apply to images created afterwards, so they
    // must be set before fits_create_img.
    fits_set_compression_type(fits, compressionType, &status);
    fits_set_tile_dim(fits, static_cast<int>(tile.size()), tile.data(), &status);
    if (image.bitpix < 0) fits_set_quantize_level(fits, 0, &status);  // lossless
    fits_create_img(fits, image.bitpix, static_cast<int>(axes.size()), axes.data(), &status);
    check(status, "create image");
    if (image.bscale != 1) fits_write_key_dbl(fits, "BSCALE", image.bscale, -17, "", &status);
    if (image.bzero != 0) fits_write_key_dbl(fits, "BZERO", image.bzero, -17, "", &status);
    if (image.blank) fits_write_key_lng(fits, "BLANK", static_cast<LONGLONG>(*image.blank), "", &status);
    check(status, "keywords");
    // The stored values go in as they are, so the file holds exactly what the cards describe.
    fits_set_bscale(fits, 1, 0, &status);
    std::vector<double> stored;
    stored.reserve(image.values.size());
    for (const double value : image.values) {
        if (std::isnan(value)) {
            stored.push_back(image.blank ? static_cast<double>(*image.blank) : value);
        } else {
            const double raw = (value - image.bzero) / image.bscale;
            const double highest = std::ldexp(1.0, image.bitpix - 1) - 1;
            stored.push_back(image.bitpix > 0 ? std::round(std::clamp(raw, -highest - 1, highest)) : raw);
        }
    }
    if (image.bitpix < 0) {
        double nanNull = std::nan("");
        fits_write_imgnull(fits, TDOUBLE, 1, static_cast<LONGLONG>(stored.size()), stored.data(), &nanNull, &status);
    } else {
        // CFITSIO compresses only values of the image's own type.
        const auto count = static_cast<LONGLONG>(stored.size());
        if (image.bitpix == 8) {
            std::vector<unsigned char> integers(stored.begin(), stored.end());
            fits_write_img(fits, TBYTE, 1, count, integers.data(), &status);
        } else if (image.bitpix == 16) {
            // The vector's constructor truncates, which loses nothing because the values were
            // rounded before.
            std::vector<short> integers(stored.begin(), stored.end());
            fits_write_img(fits, TSHORT, 1, count, integers.data(), &status);
        } else {
            std::vector<int> integers(stored.begin(), stored.end());
            fits_write_img(fits, TINT, 1, count, integers.data(), &status);
        }
    }
    check(status, "write");
    // Closing writes out what CFITSIO still buffers, so an error can surface only here.
    fits_close_file(fits, &status);
    check(status, "close");
}

std::vector<double> skyValues(std::size_t count, double level, double sigma, unsigned seed, double starFraction,
                              double blankFraction) {
    // Equal arguments repeat the same values within one standard library; the distributions may
    // give others elsewhere.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(level, sigma);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> values(count);
    for (double& value : values) {
        // One draw picks the kind of pixel: with blankFraction 0.01 and starFraction 0.05, a draw
        // below 0.01 is blank, one below 0.06 a star, and the rest noise.
        const double pick = unit(random);
        if (pick < blankFraction) {
            value = std::nan("");
        } else if (pick < blankFraction + starFraction) {
            // Stars stand 20 to 200 sigma above the level: level 1000 and sigma 10 give 1200 to
            // 3000.
            value = level + sigma * (20 + 180 * unit(random));
        } else {
            value = noise(random);
        }
    }
    return values;
}

}  // namespace sqm::test
