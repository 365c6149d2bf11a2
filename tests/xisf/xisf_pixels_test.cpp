/*
 * Builds XISF files with a known sky level, writes them to a temporary folder and checks what the
 * pixel sampler takes from them. Sky values run from skyOf through pixelsOf and fileOf into
 * sampleOf, whose PixelSample is then held against the level put in, against the same pixels
 * stored uncompressed, or against an equal FITS image. The uncompressed file thus serves as the
 * reference for compressed, shuffled, split and big-endian blocks. A second group of tests feeds
 * in damaged or contradictory files and compares the start of the German error message. The tests
 * share constants and the formats table but no mutable state, so they can run in any order.
 */
#include "fits/pixel_sample.h"
#include "image/image_pixels.h"
#include "support/messages.h"
#include "support/pixel_image.h"
#include "support/real_data.h"
#include "support/temp_folder.h"
#include "support/xisf_builder.h"
#include "xisf/xisf_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace sqm {
namespace {

using test::XisfCodec;
using test::XisfPixels;

// Hands gtest the name field as the test's suffix, and is a template so that one functor serves
// the differing parameter types. gtest accepts letters, digits and underscores there and wants the
// names unique within a suite, which any new case has to respect.
struct CaseName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& caseInfo) const {
        return caseInfo.param.name;
    }
};

// 256 x 192 gives 49152 pixels, so a UInt16 block has 98304 bytes and a UInt8 block 49152. Both
// are large enough that an eighth of the block exceeds the 2880 bytes in the budget check of the
// block test.
constexpr std::uint64_t width = 256;
constexpr std::uint64_t height = 192;

// One sample format with the sky to draw in it. highest doubles as a switch: above 0 skyOf rounds
// and clips, at 0 the values stay fractional.
struct Format {
    std::string name;
    double level;
    double sigma;
    double blankFraction;
    double highest;  // the format's largest integer; 0 for floating point
};

// Tests pick formats[1] (UInt16) and formats[3] (Float32) by index, so a new entry belongs at the
// end. Blank pixels are asked for in the two floating-point formats alone.
const Format formats[] = {
    {"UInt8", 100, 5, 0, 255},
    {"UInt16", 1500, 20, 0, 65535},
    {"UInt32", 100000, 300, 0, 4294967295.0},
    {"Float32", 0.25, 0.004, 0.3, 0},
    {"Float64", 1234.5, 7, 0.1, 0},
};

// A sky with 20 % stars and hot pixels as the format holds it: integers rounded and clipped at
// the format's limit, as a camera saturates.
std::vector<double> skyOf(const Format& format, std::uint64_t count, unsigned seed = 7) {
    // The same count, format and seed are expected to give the same sky; 0.2 is the share of stars
    // and hot pixels.
    std::vector<double> values = test::skyValues(count, format.level, format.sigma, seed, 0.2, format.blankFraction);
    if (format.highest > 0) {
        // Rounding comes before clipping, so the result is a whole number within the range. In
        // UInt8 a star of 300.4 becomes 300 and then 255, and a value of -3 becomes 0.
        for (double& value : values) value = std::clamp(std::round(value), 0.0, format.highest);
    }
    if (format.name == "Float32") {
        // Going through float and back leaves doubles that a 32-bit sample can hold exactly: 0.1
        // turns into about 0.10000000149. Without it the vector would hold digits the file cannot
        // store.
        for (double& value : values) value = static_cast<float>(value);
    }
    return values;
}

// attributes is raw XML text for the image element. The caller that uses it begins the text with a
// space, to part it from the attribute before it.
std::string fileOf(const XisfPixels& pixels, const std::string& attributes = {}) {
    test::XisfSpec spec;
    spec.layout = test::XisfLayout::PixInsight;
    spec.pixels = pixels;
    spec.imageAttributes = attributes;
    return test::xisfFile(spec);
}

// Describes a one-channel image of the fixed size, geometry "256:192:1", so values has to hold
// width * height entries. The fields not set here, byte order and pixel storage among them, keep
// the defaults of XisfPixels.
XisfPixels pixelsOf(const Format& format, const std::vector<double>& values, XisfCodec codec = XisfCodec::None,
                    bool shuffled = false) {
    XisfPixels pixels;
    pixels.geometry = std::to_string(width) + ":" + std::to_string(height) + ":1";
    pixels.sampleFormat = format.name;
    pixels.values = values;
    pixels.codec = codec;
    pixels.shuffled = shuffled;
    return pixels;
}

// Calls the XISF sampler directly, while the FITS comparison and the refusal tests go through
// sampleImagePixels. Files in one test need different names, as they share the folder.
PixelSample sampleOf(const test::TempFolder& folder, const std::string& name, const std::string& bytes,
                     const PixelSampleLimits& limits = {}) {
    test::writeFile(folder / name, bytes);
    return sampleXisfPixels(folder / name, limits);
}

// Compares bit patterns, which is stricter than == for zeros of opposite sign and, unlike ==, lets
// identical NaNs match. The size test comes first so that memcmp stays within both vectors. Two
// empty vectors count as equal, so a caller has to rule out an empty sample itself.
bool sameValues(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

struct BlockCase {
    std::string name;
    Format format;
    XisfCodec codec;
    bool shuffled;
};

// Yields 45 cases: for each of the five formats one plain block, plus four codecs with and without
// shuffling, 5 * (1 + 4 * 2).
std::vector<BlockCase> blockCases() {
    std::vector<BlockCase> cases;
    const XisfCodec codecs[] = {XisfCodec::Zlib, XisfCodec::Lz4, XisfCodec::Lz4hc, XisfCodec::Zstd};
    for (const Format& format : formats) {
        cases.push_back({format.name + "_plain", format, XisfCodec::None, false});
        for (const XisfCodec codec : codecs) {
            for (const bool shuffled : {false, true}) {
                // Shuffling is spelled out as a suffix because the "+sh" of the XISF notation has
                // a plus sign, which gtest does not allow in a name.
                std::string name = format.name + "_" + test::xisfCodecName(codec, false) + (shuffled ? "_shuffled" : "");
                cases.push_back({name, format, codec, shuffled});
            }
        }
    }
    return cases;
}

// gtest finds this overload through the namespace of BlockCase, so it has to stay beside the type.
// It makes a failure show the case's name.
void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }

class XisfBlockCase : public testing::TestWithParam<BlockCase> {};

// Every sample format and every way of storing the block gives the sky's level, and a
// compressed block gives exactly the pixels the same block stored as it is gives.
TEST_P(XisfBlockCase, GivesTheSkyLevelAndThePlainBlocksPixels) {
    const BlockCase& c = GetParam();
    const std::vector<double> values = skyOf(c.format, width * height);
    test::TempFolder folder;

    // The reference is written from the same vector as the image under test, so a difference
    // between the two samples can come only from how the block is stored.
    const PixelSample plain = sampleOf(folder, "plain.xisf", fileOf(pixelsOf(c.format, values)));
    const PixelSample sample = sampleOf(folder, "image.xisf", fileOf(pixelsOf(c.format, values, c.codec, c.shuffled)));

    // Stops the test here on an empty sample, since two empty samples would pass the comparison
    // below.
    ASSERT_FALSE(sample.values.empty());
    EXPECT_TRUE(std::all_of(sample.values.begin(), sample.values.end(), [](double v) { return std::isfinite(v); }));
    // Fewer values than pixels read is allowed, as the formats with blank pixels lose those from
    // the sample.
    EXPECT_LE(sample.values.size(), sample.pixelsRead);
    // The tolerance scales with the noise: 3 around 1500 for UInt16, 0.0006 around 0.25 for
    // Float32. The level has to hold although a fifth of the pixels are stars or hot pixels.
    EXPECT_NEAR(backgroundLevel(sample.values), c.format.level, 0.15 * c.format.sigma);
    EXPECT_TRUE(sameValues(sample.values, plain.values));
    EXPECT_EQ(sample.pixelsRead, plain.pixelsRead);
    EXPECT_LE(sample.dataBytesRead, sample.dataBudget);
    EXPECT_LE(sample.readEnd, sample.hduEnd);
    if (c.codec == XisfCodec::None) {
        // A plain block can be read in parts, so its budget is at most an eighth of it: 12288 of
        // 98304 bytes for UInt16. The 2880 bytes would take over for blocks under 23040 bytes.
        EXPECT_LE(sample.dataBudget, std::max<std::uint64_t>(2880, sample.dataBytes / 8));
    } else {
        EXPECT_EQ(sample.dataBytesRead, sample.dataBytes);  // a compressed block is read whole
    }
}

INSTANTIATE_TEST_SUITE_P(FormatsAndCodecs, XisfBlockCase, testing::ValuesIn(blockCases()),
                         CaseName{});

// bitpix and bzero describe the FITS side, codec and shuffled the XISF side; format supplies the
// sky both files are made from.
struct FitsCase {
    std::string name;
    Format format;
    int bitpix;
    double bzero;
    XisfCodec codec;
    bool shuffled;
};

void PrintTo(const FitsCase& c, std::ostream* out) { *out << c.name; }

class SameAsFits : public testing::TestWithParam<FitsCase> {};

// The clock check compares backgrounds across a night that may mix formats: an XISF image and
// the equal FITS image give the same pixels and so the same level.
TEST_P(SameAsFits, AnXisfImageGivesTheBackgroundOfTheEqualFitsImage) {
    const FitsCase& c = GetParam();
    test::PixelImage fits;
    fits.bitpix = c.bitpix;
    fits.bzero = c.bzero;
    fits.axes = {width, height};
    // Both files are written from this one vector, so the samplers must also choose the same pixel
    // positions for the comparison to hold.
    fits.values = skyOf(c.format, width * height, 11);
    test::TempFolder folder;
    test::writeFile(folder / "image.fits", test::pixelImageFile(fits));
    test::writeFile(folder / "image.xisf", fileOf(pixelsOf(c.format, fits.values, c.codec, c.shuffled)));

    const PixelSample fromFits = sampleImagePixels(folder / "image.fits");
    const PixelSample fromXisf = sampleImagePixels(folder / "image.xisf");

    EXPECT_TRUE(sameValues(fromXisf.values, fromFits.values));
    // No tolerance is needed: equal values must lead to the same level, down to the last bit.
    EXPECT_EQ(backgroundLevel(fromXisf.values), backgroundLevel(fromFits.values));
}

// FITS stores 16-bit integers signed, so unsigned values are shifted by bzero 32768: a sky of 1500
// is held as -31268. The Float32 cases need no shift and carry 30 % blank pixels.
INSTANTIATE_TEST_SUITE_P(
    Formats, SameAsFits,
    testing::Values(FitsCase{"uint16", formats[1], 16, 32768, XisfCodec::None, false},
                    FitsCase{"uint16_lz4hc_shuffled", formats[1], 16, 32768, XisfCodec::Lz4hc, true},
                    FitsCase{"float32_nan", formats[3], -32, 0, XisfCodec::None, false},
                    FitsCase{"float32_zlib", formats[3], -32, 0, XisfCodec::Zlib, false}),
    CaseName{});

// Three channels at levels 1000, 5000 and 9000; the sample keeps to the first, whether the
// channels follow each other (planar) or lie side by side in every pixel (normal storage).
TEST(XisfPixels, ReadsOnlyTheFirstChannel) {
    const std::uint64_t plane = 128 * 96;
    const std::vector<double> levels = {1000, 5000, 9000};
    std::vector<std::vector<double>> channels;
    for (std::size_t c = 0; c < 3; ++c) {
        // Each channel has its own seed (3, 4, 5), so the channels differ in their noise as well
        // as in their level.
        channels.push_back(skyOf({"UInt16", levels[c], 10, 0, 65535}, plane, static_cast<unsigned>(c + 3)));
    }
    for (const std::string storage : {"Planar", "Normal"}) {
        SCOPED_TRACE(storage);
        XisfPixels pixels;
        pixels.geometry = "128:96:3";
        pixels.pixelStorage = storage;
        for (std::uint64_t i = 0; i < 3 * plane; ++i) {
            // Planar order takes the channel from i / plane and the pixel from i % plane; normal
            // order takes them from i % 3 and i / 3. With plane = 12288, i = 12289 is channel 1,
            // pixel 1 in planar order and channel 1, pixel 4096 in normal order.
            pixels.values.push_back(storage == "Planar" ? channels[i / plane][i % plane] : channels[i % 3][i / 3]);
        }
        pixels.codec = XisfCodec::Zstd;
        pixels.shuffled = true;
        test::TempFolder folder;

        const PixelSample sample = sampleOf(folder, "rgb.xisf", fileOf(pixels));

        EXPECT_NEAR(backgroundLevel(sample.values), 1000, 2);
        // The background alone could hide a few strays from another channel. One ordinary pixel of
        // the second channel, near 5000, breaks this bound.
        EXPECT_LT(*std::max_element(sample.values.begin(), sample.values.end()), 3000);
        // The same pixels go out again uncompressed, where the sampler can pick parts of the
        // block, and have to give the same sample.
        pixels.codec = XisfCodec::None;
        EXPECT_TRUE(sameValues(sampleOf(folder, "plain.xisf", fileOf(pixels)).values, sample.values));
    }
}

// A block the codec ran on in pieces, and samples stored big-endian, read as their writer meant.
TEST(XisfPixels, ReadsSubblocksAndBigEndianSamples) {
    const Format& format = formats[1];
    const std::vector<double> values = skyOf(format, width * height);
    test::TempFolder folder;
    const PixelSample plain = sampleOf(folder, "plain.xisf", fileOf(pixelsOf(format, values)));

    const std::string samples = test::xisfSamples("UInt16", values);
    // The samples take 98304 bytes, so each half has 49152 and ends on a whole 2-byte sample.
    const std::size_t half = samples.size() / 2;
    // Each half is compressed as a stream of its own; the two are joined below without anything
    // between them.
    const std::string first = test::xisfCompressed(XisfCodec::Zlib, samples.substr(0, half));
    const std::string second = test::xisfCompressed(XisfCodec::Zlib, samples.substr(half));
    XisfPixels pieces = pixelsOf(format, values);
    pieces.block = first + second;
    // The compression attribute gives the unpacked size of the whole block, not that of one piece.
    pieces.compressionAttribute = "zlib:" + std::to_string(samples.size());
    // Each piece is listed as compressed size, comma, unpacked size, with a colon between pieces.
    // The order has to be that of the streams in the block.
    const std::string subblocks = " subblocks=\"" + std::to_string(first.size()) + "," + std::to_string(half) + ":" +
                                  std::to_string(second.size()) + "," + std::to_string(samples.size() - half) + "\"";
    EXPECT_TRUE(sameValues(sampleOf(folder, "pieces.xisf", fileOf(pieces, subblocks)).values, plain.values));

    XisfPixels big = pixelsOf(format, values, XisfCodec::Lz4, true);
    // The values stay the same numbers; just their bytes swap. 1500 is 0x05DC, stored as 05 DC in
    // big-endian order and as DC 05 in little-endian order.
    big.byteOrder = "big";
    EXPECT_TRUE(sameValues(sampleOf(folder, "big.xisf", fileOf(big)).values, plain.values));
}

// A 2048 x 2048 16-bit image: 8 MiB stored as it is, read in spread pieces within the budget.
TEST(XisfPixels, ReadsNoMoreOfAPlainBlockThanTheBudget) {
    XisfPixels pixels;
    pixels.geometry = "2048:2048:1";
    pixels.values.assign(2048 * 2048, 1000);
    test::TempFolder folder;

    const PixelSample sample = sampleOf(folder, "large.xisf", fileOf(pixels));

    // 65536 samples of 2 bytes plus 2880 bytes make 133952, far below an eighth of the
    // 8388608-byte block. The sample count is therefore what bounds the reading of a large image.
    EXPECT_LE(sample.dataBytesRead, 65536 * 2 + 2880);
    // The lower bound keeps a sampler that reads next to nothing from passing.
    EXPECT_GT(sample.dataBytesRead, 65536);
    EXPECT_EQ(sample.values.size(), sample.pixelsRead);
    EXPECT_LE(sample.bytesRead, sample.dataBytesRead + 4096);  // the header, not the room behind it
}

// A full frame compressed and shuffled as N.I.N.A. saves it unpacks beyond the plain budget; it
// is read whole and gives the pixels the same frame stored as it is gives.
TEST(XisfPixels, SamplesACompressedFrameLargerThanThePlainBudget) {
    XisfPixels plain;
    plain.geometry = "2048:2048:1";
    plain.values = skyOf(formats[1], 2048 * 2048);
    // Copied before the codec is set, so both files hold the same pixels.
    XisfPixels packed = plain;
    packed.codec = XisfCodec::Lz4hc;
    packed.shuffled = true;
    test::TempFolder folder;

    const PixelSample stored = sampleOf(folder, "plain.xisf", fileOf(plain));
    const PixelSample sample = sampleOf(folder, "packed.xisf", fileOf(packed));

    // Checks the test's own premise: the 8388608 unpacked bytes have to exceed the default
    // maxDataBytes. Were that limit raised above them, the test would no longer cover what its
    // name says, and this line reports it.
    ASSERT_GT(2048u * 2048u * 2u, PixelSampleLimits{}.maxDataBytes);
    EXPECT_TRUE(sameValues(sample.values, stored.values));
    EXPECT_EQ(sample.dataBytesRead, sample.dataBytes);
}

// The real file INDI's CCD simulator wrote (lz4hc, byte-shuffled), through the seam the clock
// check calls. Its sky lies at 5 ADU, as a plain decoder of the whole block finds.
TEST(XisfPixels, ReadsTheRealIndiFile) {
    const std::filesystem::path folder = test::realDataFolder();
    // The recorded files are optional: an empty path skips the test instead of failing it.
    if (folder.empty()) GTEST_SKIP() << test::realDataAbsent;
    const std::filesystem::path path = folder / "xisf" / "mountwizzard4_test.xisf";

    const PixelSample sample = sampleImagePixels(path);

    EXPECT_GT(sample.pixelsRead, 60000u);
    // Equal counts mean that no pixel was dropped as blank.
    EXPECT_EQ(sample.values.size(), sample.pixelsRead);
    EXPECT_EQ(sample.dataBytesRead, 845041u);
    // The compressed block is the last thing in the file, so reading it whole ends at the file's
    // last byte.
    EXPECT_EQ(sample.readEnd, std::filesystem::file_size(path));
    EXPECT_NEAR(backgroundLevel(sample.values), 5, 1);
}

// message is compared as a prefix because the text of an unpacking error goes on with a detail
// after the codec's name.
struct RefusalCase {
    std::string name;
    std::string bytes;
    std::string message;  // its start
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class XisfPixelsRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(XisfPixelsRefusal, IsRefusedWithAGermanMessage) {
    test::TempFolder folder;
    test::writeFile(folder / "bad.xisf", GetParam().bytes);
    PixelSampleLimits limits;
    // Both caps are lowered to 1048576 bytes, so a block one byte larger is enough to trigger the
    // size refusal.
    limits.maxDataBytes = 1 << 20;
    limits.maxWholeBlockBytes = 1 << 20;

    const std::string message = test::messageOf([&] { sampleImagePixels(folder / "bad.xisf", limits); });

    // rfind with position 0 can match at the very start alone, which makes it a "starts with"
    // test. On failure the whole message is printed.
    EXPECT_EQ(message.rfind(GetParam().message, 0), 0u) << message;
}

// 32 x 24 UInt16: 1536 bytes.
XisfPixels small(XisfCodec codec = XisfCodec::None) {
    // Geometry and sample format stay at their defaults, which come to 32 * 24 * 2 = 1536 bytes,
    // the number the refusal messages name.
    XisfPixels pixels;
    pixels.values = skyOf(formats[1], 32 * 24);
    pixels.codec = codec;
    return pixels;
}

// Sets the attribute and the block's bytes independently, so the two can contradict each other. An
// empty compression stands for a plain block.
XisfPixels with(XisfPixels pixels, const std::string& compression, const std::string& block) {
    pixels.compressionAttribute = compression;
    pixels.block = block;
    return pixels;
}

XisfPixels withGeometry(const std::string& geometry, const std::string& sampleFormat = "UInt16") {
    XisfPixels pixels = small();
    pixels.geometry = geometry;
    pixels.sampleFormat = sampleFormat;
    // The block has the size that 32:24:1 in UInt16 needs and is set explicitly, so it need not be
    // derived from a geometry or a format that makes no sense.
    pixels.block = std::string(1536, '\1');
    return pixels;
}

XisfPixels withOrder(const std::string& byteOrder, const std::string& storage) {
    XisfPixels pixels = small();
    // The samples are encoded here in the ordinary way; only the two attributes announce something
    // unknown.
    pixels.block = test::xisfSamples("UInt16", pixels.values);
    pixels.byteOrder = byteOrder;
    pixels.pixelStorage = storage;
    return pixels;
}

std::string samplesOfSmall() { return test::xisfSamples("UInt16", small().values); }

std::vector<RefusalCase> refusals() {
    const std::string plainFile = fileOf(small());
    const std::string samples = samplesOfSmall();
    // Bytes that none of the codecs tried here accepts as a stream.
    const std::string junk(400, '\x5a');
    const std::string zstd = test::xisfCompressed(XisfCodec::Zstd, samples);
    // Most entries spoil one thing. Declared as 1536 bytes, one stream unpacks to 1000 and another
    // to 3072, so both directions of a wrong size are covered. 100000 * 100000 * 2 is exactly the
    // declared 20000000000, so that case agrees with its geometry and fails on the cap alone.
    // 4294967296 squared, times 2, is 2 to the power of 65 and does not fit into 64 bits.
    return {
        {"block_outside_the_file", plainFile.substr(0, plainFile.size() - 1), "XISF-Datenblock liegt ausserhalb der Datei."},
        {"plain_block_too_short", fileOf(with(small(), "", samples.substr(0, 1000))),
         "XISF-Datenblock hat 1000 Bytes, Geometrie und Sample-Format verlangen 1536 Bytes."},
        {"plain_block_too_long", fileOf(with(small(), "", samples + "xx")),
         "XISF-Datenblock hat 1538 Bytes, Geometrie und Sample-Format verlangen 1536 Bytes."},
        {"zlib_fails", fileOf(with(small(), "zlib:1536", junk)), "XISF-Datenblock laesst sich nicht entpacken (zlib, "},
        {"lz4_fails", fileOf(with(small(), "lz4:1536", junk)), "XISF-Datenblock laesst sich nicht entpacken (lz4, "},
        {"lz4hc_shuffled_fails", fileOf(with(small(), "lz4hc+sh:1536:2", junk)),
         "XISF-Datenblock laesst sich nicht entpacken (lz4hc+sh, "},
        {"zstd_cut_short", fileOf(with(small(), "zstd:1536", zstd.substr(0, zstd.size() - 8))),
         "XISF-Datenblock laesst sich nicht entpacken (zstd, "},
        {"zlib_of_fewer_bytes", fileOf(with(small(), "zlib:1536", test::xisfCompressed(XisfCodec::Zlib, samples.substr(0, 1000)))),
         "XISF-Datenblock laesst sich nicht entpacken (zlib, "},
        {"lz4_of_more_bytes", fileOf(with(small(), "lz4:1536", test::xisfCompressed(XisfCodec::Lz4, samples + samples))),
         "XISF-Datenblock laesst sich nicht entpacken (lz4, "},
        {"uncompressed_size_not_the_geometrys", fileOf(with(small(), "zlib:1000", test::xisfCompressed(XisfCodec::Zlib, samples))),
         "XISF-Bild: entpackte Groesse 1000 Bytes passt nicht zu Geometrie und Sample-Format (1536 Bytes)."},
        {"unknown_codec", fileOf(with(small(), "bzip2:1536", junk)),
         "XISF-Bild: Kompressionsverfahren 'bzip2' wird nicht unterstuetzt."},
        {"malformed_compression", fileOf(with(small(), "zlib", junk)), "XISF-Bild: ungueltige Kompressionsangabe 'zlib'."},
        {"shuffled_without_item_size", fileOf(with(small(), "zlib+sh:1536", junk)),
         "XISF-Bild: Kompression 'zlib+sh:1536' ohne Elementgroesse fuer das Byte-Shuffling."},
        {"subblocks_not_the_block", fileOf(with(small(), "zstd:1536", zstd), " subblocks=\"10,1536\""),
         "XISF-Bild: ungueltige Teilblockangabe '10,1536'."},
        // What the block unpacks to is held to the cap before anything is allocated for it.
        {"uncompressed_beyond_the_budget",
         fileOf(with(withGeometry("100000:100000:1"), "zstd:20000000000", zstd)),
         "XISF-Datenblock ist fuer die Stichprobe zu gross (komprimiert "},
        {"block_beyond_the_budget", fileOf(with(small(), "zlib:1536", std::string((1 << 20) + 1, '\0'))),
         "XISF-Datenblock ist fuer die Stichprobe zu gross (komprimiert 1048577 Bytes, entpackt 1536 Bytes; "
         "hoechstens 1048576 Bytes)."},
        {"unknown_sample_format", fileOf(withGeometry("32:24:1", "Complex32")),
         "XISF-Bild: Sample-Format 'Complex32' wird nicht unterstuetzt."},
        {"zero_height", fileOf(withGeometry("32:0:1")), "XISF-Bild: ungueltige Geometrie '32:0:1'."},
        {"geometry_without_channels", fileOf(withGeometry("1536")), "XISF-Bild: ungueltige Geometrie '1536'."},
        {"geometry_not_a_number", fileOf(withGeometry("32:-24:1")), "XISF-Bild: ungueltige Geometrie '32:-24:1'."},
        {"geometry_overflows", fileOf(withGeometry("4294967296:4294967296:2")),
         "XISF-Bild ist zu gross (Geometrie '4294967296:4294967296:2')."},
        {"unknown_byte_order", fileOf(withOrder("middle", "")), "XISF-Bild: unbekannte Byte-Reihenfolge 'middle'."},
        {"unknown_storage", fileOf(withOrder("little", "Tiled")), "XISF-Bild: unbekannte Pixelanordnung 'Tiled'."},
        {"not_xisf", "XISF0099" + std::string(100, '\0'), "Keine XISF-Datei (Signatur XISF0100 fehlt)."},
        {"empty", "", "Keine XISF-Datei (Signatur XISF0100 fehlt)."},
    };
}

INSTANTIATE_TEST_SUITE_P(Files, XisfPixelsRefusal, testing::ValuesIn(refusals()),
                         CaseName{});

// Stands apart from the refusal cases because those write their file first. The comparison ends at
// the bracket, as the cause behind it comes from the system.
TEST(XisfPixels, RefusesAMissingFileNamingTheCause) {
    test::TempFolder folder;
    const std::string message = test::messageOf([&] { sampleImagePixels(folder / "missing.xisf"); });
    EXPECT_EQ(message.rfind("XISF-Datei nicht lesbar (", 0), 0u) << message;
}

}  // namespace
}  // namespace sqm
