/*
 * Synthetic images with a known sky level are written to a temporary folder, sampled through
 * samplePixels and judged by what comes back. An image's values are set in physical units before
 * it is written, so the level that backgroundLevel takes from the sample can be compared directly
 * with the one put in. The sample also reports how many bytes it read, which the tests hold
 * against its budget. Broken or unusual files go the same way, but there the thrown message is
 * compared instead of values.
 */
#include "fits/background_level.h"
#include "fits/pixel_sample.h"
#include "fits_test_support.h"
#include "support/fits_builder.h"
#include "support/pixel_image.h"
#include "support/temp_folder.h"

#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace sqm {
namespace {

using test::messageOf;
using test::PixelImage;

enum class Layout { Primary, Extension, Compressed };

// The level and sigma are in physical units, after BZERO and BSCALE, and the tolerance of the
// check scales with sigma. The name serves as file name and as test name, so it may hold only
// letters, digits and underscores.
struct SampleCase {
    std::string name;
    PixelImage image;  // values filled by the test
    double level;
    double sigma;
    double starFraction;
    double blankFraction;
    Layout layout = Layout::Primary;
    // Read only for Layout::Compressed, where it is a CFITSIO compression constant such as RICE_1.
    int compression = 0;
};

// The default axes give 256 * 192 = 49152 pixels, which is 98304 bytes at 16 bits. An eighth of
// that is 12288 bytes, well above the 2880-byte floor in the budget check.
PixelImage imageOf(int bitpix, double bzero = 0, double bscale = 1, std::optional<std::int64_t> blank = {},
                   std::vector<std::uint64_t> axes = {256, 192}) {
    PixelImage image;
    image.bitpix = bitpix;
    image.axes = std::move(axes);
    image.bzero = bzero;
    image.bscale = bscale;
    image.blank = blank;
    return image;
}

// The values have to match this count, as the file's header declares the same axes.
std::uint64_t pixelCount(const PixelImage& image) {
    std::uint64_t count = 1;
    for (const std::uint64_t axis : image.axes) count *= axis;
    return count;
}

std::filesystem::path writeCase(const test::TempFolder& folder, const SampleCase& c, const PixelImage& image) {
    const std::filesystem::path path = folder / (c.name + ".fits");
    switch (c.layout) {
        case Layout::Primary:
            test::writeFile(path, test::pixelImageFile(image));
            break;
        case Layout::Extension:
            // The primary unit carries no data here, so the sampler has to go on to the extension
            // to find the image.
            test::writeFile(path, test::fitsFile({{test::primaryCards(8), ""},
                                                  {test::pixelImageCards(image, true), test::pixelImageData(image)}}));
            break;
        case Layout::Compressed:
            test::writeCompressedImage(path, image, c.compression);
            break;
    }
    return path;
}

class PixelSampleCase : public testing::TestWithParam<SampleCase> {};

// Every pixel encoding a camera or a processing program writes gives the sky's level in
// physical units; 20 % stars and hot pixels would move a plain median by a third of a sigma.
TEST_P(PixelSampleCase, GivesTheSkyLevelWithinTheBudget) {
    const SampleCase& c = GetParam();
    PixelImage image = c.image;
    // The parameter is shared and const, so the values go into the copy, and they must be there
    // before writeCase turns the image into bytes.
    image.values = test::skyValues(pixelCount(image), c.level, c.sigma, 7, c.starFraction, c.blankFraction);
    test::TempFolder folder;
    const std::filesystem::path path = writeCase(folder, c, image);

    const PixelSample sample = samplePixels(path);

    // An empty sample has to stop the test here, because all_of passes on an empty range and there
    // would be no level to take.
    ASSERT_FALSE(sample.values.empty());
    EXPECT_TRUE(std::all_of(sample.values.begin(), sample.values.end(), [](double v) { return std::isfinite(v); }));
    EXPECT_LE(sample.values.size(), sample.pixelsRead);
    // The budget is 0.15 sigma: 3 units for bitpix16 with sigma 20, but only 0.0006 for
    // float32_nan with sigma 0.004.
    EXPECT_NEAR(backgroundLevel(sample.values), c.level, 0.15 * c.sigma);
    EXPECT_LE(sample.dataBytesRead, sample.dataBudget);
    EXPECT_LE(sample.readEnd, sample.hduEnd);
    // Uncompressed images may cost at most an eighth of their data, or one 2880-byte block if that
    // is more: bitpix8 has 49152 bytes and so a limit of 6144. Compressed ones are held only to
    // the budget the sample itself reports.
    if (c.layout != Layout::Compressed) {
        EXPECT_LE(sample.dataBudget, std::max<std::uint64_t>(2880, sample.dataBytes / 8));
    }
}

// Scaled cases catch a sampler that returns stored numbers: in bitpix16_bscale the level 3000 is
// stored as (3000 - 1000) / 0.5 = 4000, in bitpix16_unsigned 40000 as 7232. In bitpix32_blank the
// blank value is 7, so a blank need not be the type's smallest number.
INSTANTIATE_TEST_SUITE_P(
    Encodings, PixelSampleCase,
    testing::Values(
        SampleCase{"bitpix8", imageOf(8), 100, 5, 0.2, 0},
        SampleCase{"bitpix16", imageOf(16), 1500, 20, 0.2, 0},
        SampleCase{"bitpix16_unsigned", imageOf(16, 32768), 40000, 50, 0.2, 0},
        SampleCase{"bitpix16_bscale", imageOf(16, 1000, 0.5), 3000, 10, 0.2, 0},
        SampleCase{"bitpix16_blank", imageOf(16, 0, 1, -32768), 1500, 20, 0.2, 0.3},
        SampleCase{"bitpix32", imageOf(32), 100000, 300, 0.2, 0},
        SampleCase{"bitpix64", imageOf(64), 5e6, 1000, 0.2, 0},
        SampleCase{"bitpix32_blank", imageOf(32, 0, 1, 7), 100000, 300, 0.1, 0.3},
        SampleCase{"float32_nan", imageOf(-32), 0.25, 0.004, 0.2, 0.3},
        SampleCase{"float64_scaled", imageOf(-64, 10, 2), 1234.5, 7, 0.2, 0.1},
        SampleCase{"image_extension", imageOf(16, 32768), 2000, 30, 0.2, 0, Layout::Extension},
        SampleCase{"rice_unsigned", imageOf(16, 32768), 40000, 50, 0.2, 0, Layout::Compressed, RICE_1},
        SampleCase{"rice_blank", imageOf(16, 0, 1, -32768), 1500, 20, 0.2, 0.3, Layout::Compressed, RICE_1},
        SampleCase{"gzip_float_nan", imageOf(-32), 0.25, 0.004, 0.2, 0.3, Layout::Compressed, GZIP_1},
        SampleCase{"plio", imageOf(16), 1500, 20, 0.2, 0, Layout::Compressed, PLIO_1},
        SampleCase{"hcompress_cut_tile", imageOf(16, 0, 1, {}, {512, 1000}), 1500, 20, 0.2, 0, Layout::Compressed,
                   HCOMPRESS_1}),
    test::CaseName{});

// A colour image's planes differ in level; the sample keeps to the first.
TEST(PixelSample, ReadsOnlyTheFirstPlaneOfACube) {
    PixelImage image = imageOf(16, 32768, 1, {}, {128, 96, 3});
    const std::size_t plane = 128 * 96;
    image.values = test::skyValues(plane, 1000, 10, 3);
    const std::vector<double> other = test::skyValues(2 * plane, 5000, 10, 4);
    // The third axis varies slowest in a FITS image, so appending the other planes' values puts
    // them behind the first plane in the file.
    image.values.insert(image.values.end(), other.begin(), other.end());
    test::TempFolder folder;
    test::writeFile(folder / "cube.fits", test::pixelImageFile(image));

    const PixelSample sample = samplePixels(folder / "cube.fits");

    EXPECT_NEAR(backgroundLevel(sample.values), 1000, 2);
    // The level alone could hide a few foreign pixels. The limit 2000 lies 100 sigma above the
    // first plane and 300 sigma below the others, so a single value from them fails here.
    EXPECT_LT(*std::max_element(sample.values.begin(), sample.values.end()), 2000);
}

// The limits go to samplePixels as they are; mostRead is the number of data bytes they should
// allow for the 2048 x 2048 image.
struct BudgetCase {
    std::string name;
    PixelSampleLimits limits;
    std::uint64_t mostRead;
};

class PixelSampleBudget : public testing::TestWithParam<BudgetCase> {};

// A 2048 x 2048 16-bit image: 8 MiB of data, of which an eighth is 1 MiB.
TEST_P(PixelSampleBudget, ReadsNoMoreOfTheDataThanAllowed) {
    PixelImage image = imageOf(16, 32768, 1, {}, {2048, 2048});
    // A constant image is enough, as only the amount read is checked.
    image.values.assign(2048 * 2048, 1000);
    test::TempFolder folder;
    test::writeFile(folder / "large.fits", test::pixelImageFile(image));

    const PixelSample sample = samplePixels(folder / "large.fits", GetParam().limits);

    EXPECT_LE(sample.dataBytesRead, GetParam().mostRead);
    // The lower bound fails a sampler that keeps within the limit merely by reading far too
    // little.
    EXPECT_GT(sample.dataBytesRead, GetParam().mostRead / 2);
    // Each pixel takes two bytes and none is blank, so every pixel read has to appear in the
    // sample.
    EXPECT_EQ(sample.values.size(), sample.dataBytesRead / 2);
}

// A different limit decides in each case. An eighth of 8 MiB is 1 MiB, below the 4 MiB cap; the
// cap of 256 KiB then undercuts that eighth; 65536 pixels need only 131072 bytes, with one block
// of 2880 allowed on top.
INSTANTIATE_TEST_SUITE_P(Limits, PixelSampleBudget,
                         testing::Values(BudgetCase{"an_eighth", {8, 4 << 20, 1 << 24}, 1 << 20},
                                         BudgetCase{"at_most_the_bytes", {8, 256 << 10, 1 << 24}, 256 << 10},
                                         BudgetCase{"pixels_enough", {8, 4 << 20, 65536}, 65536 * 2 + 2880}),
                         test::CaseName{});

struct HostileCase {
    std::string name;
    std::string bytes;
    std::string messageStart;
};

class PixelSampleHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(PixelSampleHostile, IsRefusedWithAGermanMessage) {
    test::TempFolder folder;
    test::writeFile(folder / "hostile.fits", GetParam().bytes);

    const std::string message = messageOf([&] { samplePixels(folder / "hostile.fits"); });

    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    // Messages may therefore go on with details such as a CFITSIO status number.
    EXPECT_EQ(message.rfind(GetParam().messageStart, 0), 0u) << message;
}

// The header declares 64 * 48 * 2 = 6144 data bytes, but the cut leaves only 1000 behind the first
// 2880 bytes.
std::string truncatedImage() {
    PixelImage image = imageOf(16, 0, 1, {}, {64, 48});
    image.values.assign(64 * 48, 100);
    return test::pixelImageFile(image).substr(0, 2880 + 1000);
}

// In huge_axes the declared data comes to 2^31 * 2^31 * 2 = 2^63 bytes, one more than a signed
// 64-bit number holds, so the size has to be computed without wrapping to be found too large. The
// header in header_cut_short ends at 2000 bytes, before its first block is full.
INSTANTIATE_TEST_SUITE_P(
    Files, PixelSampleHostile,
    testing::Values(
        HostileCase{"shorter_than_declared", truncatedImage(), "FITS-Datei ist kuerzer, als ihr Header angibt."},
        HostileCase{"huge_axes", test::headerUnit(test::primaryCards(16, {1ull << 31, 1ull << 31})),
                    "FITS-Datei ist kuerzer, als ihr Header angibt."},
        HostileCase{"no_image", test::headerUnit(test::primaryCards(16)), "FITS-Datei enthaelt kein Bild."},
        HostileCase{"only_a_table",
                    test::fitsFile({{test::primaryCards(8), ""},
                                    {test::concat(test::extensionCards("BINTABLE", 8, {4, 2}),
                                                  {test::card("TFIELDS", "1"), test::card("TFORM1", "'4B'")}),
                                     std::string(8, '\x01')}}),
                    "FITS-Datei enthaelt kein Bild."},
        HostileCase{"bad_bitpix",
                    test::fitsFile({{test::concat({test::card("SIMPLE", "T"), test::card("BITPIX", "12")},
                                                  {test::card("NAXIS", "2"), test::card("NAXIS1", "4"),
                                                   test::card("NAXIS2", "4")}),
                                     std::string(24, '\0')}}),
                    "FITS-Header nicht lesbar (CFITSIO-Status "},
        HostileCase{"not_fits", std::string(5000, 'x'), "Keine gueltige FITS-Datei"},
        HostileCase{"zero_tile",
                    test::fitsFile({{test::primaryCards(8), ""},
                                    {test::concat(test::extensionCards("BINTABLE", 8, {8, 4}),
                                                  {test::card("TFIELDS", "1"), test::card("TTYPE1", "'COMPRESSED_DATA'"),
                                                   test::card("TFORM1", "'1PB(16)'"), test::card("ZIMAGE", "T"),
                                                   test::card("ZCMPTYPE", "'GZIP_1'"), test::card("ZBITPIX", "16"),
                                                   test::card("ZNAXIS", "2"), test::card("ZNAXIS1", "8"),
                                                   test::card("ZNAXIS2", "4"), test::card("ZTILE1", "8"),
                                                   test::card("ZTILE2", "0")}),
                                     std::string(32, '\0')}}),
                    "Komprimiertes FITS-Bild: ungueltige Kachel- oder Achsenangaben."},
        // CFITSIO ends the primary header at the first card, this program at the second; what
        // CFITSIO would read behind it nobody checked.
        HostileCase{"an_end_only_cfitsio_sees",
                    test::fitsFile({{test::concat(test::primaryCards(16, {4, 4}), {test::rawCard("END    \r")}),
                                     std::string(32, '\0')}}),
                    "FITS-Header nicht im Standardaufbau"},
        HostileCase{"header_cut_short", test::headerUnit(test::primaryCards(16, {4, 4})).substr(0, 2000),
                    "FITS-Header ist abgeschnitten"},
        HostileCase{"empty", "", "FITS-Datei ist leer."}),
    test::CaseName{});

TEST(PixelSample, RefusesAMissingFileNamingTheCause) {
    test::TempFolder folder;
    const std::string message = messageOf([&] { samplePixels(folder / "missing.fits"); });
    // Only the text up to the bracket is fixed; the cause inside it is left open but shown on
    // failure.
    EXPECT_EQ(message.rfind("FITS-Datei nicht lesbar (", 0), 0u) << message;
}

}  // namespace
}  // namespace sqm
