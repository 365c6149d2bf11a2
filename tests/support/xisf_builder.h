// XISF files as the capture programs lay them out, for tests: the XML header with the first
// image's FITSKeyword and Property elements, the room each program leaves behind it, and the
// attached blocks (the image's pixels, and a thumbnail where asked) at the positions it picks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sqm::test {

enum class XisfLayout {
    Nina,        // header plus 256 spare bytes rounded up to a multiple of 1024
    PixInsight,  // blocks aligned to 4096
    Indigo,      // blocks aligned to 2880
    Tight,       // the block right behind the XML: no room at all
};

enum class XisfCodec { None, Zlib, Lz4, Lz4hc, Zstd };

// The image's own pixels instead of the fixed pattern: samples of one format, stored as they
// are or compressed here with the codec's own library, byte-shuffled where asked.
struct XisfPixels {
    std::string geometry = "32:24:1";
    std::string sampleFormat = "UInt16";  // UInt8/16/32, Float32/64
    std::vector<double> values;           // every sample in block order
    XisfCodec codec = XisfCodec::None;
    bool shuffled = false;
    std::string byteOrder = "little";     // "big" writes the samples big-endian (and the attribute)
    std::string pixelStorage;             // the attribute, when not empty
    // For files that lie: the compression attribute as written instead of the codec's, and the
    // block's bytes instead of the encoded samples.
    std::optional<std::string> compressionAttribute;
    std::optional<std::string> block;
};

// The samples as a block stores them, and the block a codec makes of bytes.
std::string xisfSamples(const std::string& sampleFormat, const std::vector<double>& values, bool bigEndian = false);
std::string xisfShuffled(const std::string& bytes, std::size_t itemSize);
std::string xisfCompressed(XisfCodec codec, const std::string& bytes);
// The codec's name in the compression attribute ("lz4hc", "zstd+sh", ...).
std::string xisfCodecName(XisfCodec codec, bool shuffled);

struct XisfSpec {
    // FITSKeyword elements of the first image: name and the value attribute as written.
    std::vector<std::pair<std::string, std::string>> keywords;
    // Property elements of the first image: id and value (written as the value attribute).
    std::vector<std::pair<std::string, std::string>> properties;
    XisfLayout layout = XisfLayout::Nina;
    bool thumbnail = false;        // a second block, behind the image's
    bool iccProfile = false;       // an ICC profile's block, behind the others
    // When set, the XML is padded with a comment so that only this many bytes are left before
    // the first block, as in a header another program filled up; the blocks keep the layout.
    std::optional<std::size_t> roomLeft;
    std::string extraXml;          // more elements inside <xisf>, behind the image
    std::string imageAttributes;   // more attributes of <Image>
    std::optional<XisfPixels> pixels;
};

// The whole file. The image is 32 x 24 UInt16 pixels of a fixed pattern unless spec.pixels
// says otherwise, the thumbnail 48 bytes, the ICC profile 300.
std::string xisfFile(const XisfSpec& spec);

// The XML header of a file (the bytes after the 16-byte preamble, of the length it names).
std::string xisfXml(const std::string& file);

// The FITSKeyword value of the first image's keyword, empty when absent, read by a plain text
// search independent of the program's reader.
std::string xisfKeywordValue(const std::string& file, const std::string& name);

}  // namespace sqm::test
