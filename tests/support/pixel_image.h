// Images with chosen pixel values for the tests of the pixel sample and the background level:
// uncompressed ones encoded here, byte by byte as the FITS standard lays them out, and
// tile-compressed ones written through CFITSIO.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sqm::test {

struct PixelImage {
    int bitpix = 16;
    std::vector<std::uint64_t> axes{64, 48};
    double bzero = 0;
    double bscale = 1;
    std::optional<std::int64_t> blank;  // integer images: the BLANK card
    // The physical value of every pixel, in file order; NaN is a blank pixel (BLANK for
    // integer images, which then need one).
    std::vector<double> values;
};

// The image's header cards (without END) and its data, as an HDU of fits_builder.h.
std::vector<std::string> pixelImageCards(const PixelImage& image, bool extension);
std::string pixelImageData(const PixelImage& image);
// A one-HDU file of the image.
std::string pixelImageFile(const PixelImage& image);

// Writes the image tile-compressed (CFITSIO's RICE_1, GZIP_1, ...) into an extension behind an
// empty primary HDU, rows as tiles. Floating-point images are compressed losslessly.
void writeCompressedImage(const std::filesystem::path& path, const PixelImage& image, int compressionType);

// `count` sky pixels around `level` with Gaussian noise of `sigma`, deterministic for a seed;
// a fraction of them replaced by stars and hot pixels far above the sky (level + 20..200
// sigma), and a fraction by NaN.
std::vector<double> skyValues(std::size_t count, double level, double sigma, unsigned seed,
                              double starFraction = 0, double blankFraction = 0);

}  // namespace sqm::test
