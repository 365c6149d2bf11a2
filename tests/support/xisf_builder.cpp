/*
 * Builds complete XISF files in memory for the tests. Samples are encoded, shuffled and compressed
 * as the spec asks, the XML is rendered around the blocks' positions, and the positions are
 * computed from the length of that XML. As each of these two needs the other's result, xisfFile
 * runs them in turn until the positions settle, and only then joins preamble, XML and blocks with
 * zeros in the gaps. Two readers go the other way and pull text out of a finished file. Nothing is
 * kept between calls.
 */
#include "support/xisf_builder.h"

#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>
#include <zstd.h>

#include <bit>
#include <cstdint>
#include <stdexcept>

namespace sqm::test {
namespace {

// imageBlock spells the geometry 32:24:1 out as text, so it has to change together with these two.
constexpr std::size_t width = 32;
constexpr std::size_t height = 24;

std::string pixels() {
    std::string bytes;
    for (std::size_t i = 0; i < width * height; ++i) {
        const auto value = static_cast<std::uint16_t>(1000 + (i * 37) % 4000);
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>(value >> 8);
    }
    return bytes;
}

std::size_t roundUp(std::size_t value, std::size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// Nina adds its 256 bytes before rounding, so at least that much stays free: a header ending at
// 700 puts the block at 1024, one ending at 800 (1056 with the spare bytes) at 2048. PixInsight
// and Indigo leave no gap when the end already lies on a multiple.
std::size_t blockPosition(XisfLayout layout, std::size_t headerEnd) {
    switch (layout) {
        case XisfLayout::Nina: return roundUp(headerEnd + 256, 1024);
        case XisfLayout::PixInsight: return roundUp(headerEnd, 4096);
        case XisfLayout::Indigo: return roundUp(headerEnd, 2880);
        case XisfLayout::Tight: break;
    }
    return headerEnd;
}

std::size_t sampleSize(const std::string& sampleFormat) {
    if (sampleFormat == "UInt8") return 1;
    if (sampleFormat == "UInt16") return 2;
    if (sampleFormat == "UInt32" || sampleFormat == "Float32") return 4;
    if (sampleFormat == "Float64") return 8;
    throw std::invalid_argument("no sample format " + sampleFormat);
}

// The image's block and the attributes that describe it.
struct ImageBlock {
    std::string bytes;
    std::string attributes;
};

ImageBlock imageBlock(const XisfSpec& spec) {
    if (!spec.pixels) return {pixels(), " geometry=\"32:24:1\" sampleFormat=\"UInt16\""};
    const XisfPixels& p = *spec.pixels;
    const std::string samples = p.block ? *p.block : xisfSamples(p.sampleFormat, p.values, p.byteOrder == "big");
    ImageBlock block;
    block.attributes = " geometry=\"" + p.geometry + "\" sampleFormat=\"" + p.sampleFormat + "\"";
    if (p.byteOrder != "little") block.attributes += " byteOrder=\"" + p.byteOrder + "\"";
    if (!p.pixelStorage.empty()) block.attributes += " pixelStorage=\"" + p.pixelStorage + "\"";
    std::string compression;
    // A ready block skips shuffling and the codec even when a codec is set, and gets a compression
    // attribute only through compressionAttribute.
    if (p.codec == XisfCodec::None || p.block) {
        block.bytes = samples;
    } else {
        const std::size_t item = sampleSize(p.sampleFormat);
        block.bytes = xisfCompressed(p.codec, p.shuffled ? xisfShuffled(samples, item) : samples);
        // The attribute names the size before compression and, when shuffled, the item size: 768
        // UInt16 samples with Zlib and shuffling give zlib+sh:1536:2.
        compression = xisfCodecName(p.codec, p.shuffled) + ":" + std::to_string(samples.size());
        if (p.shuffled) compression += ":" + std::to_string(item);
    }
    // An empty override leaves the attribute out although the block is compressed.
    if (p.compressionAttribute) compression = *p.compressionAttribute;
    if (!compression.empty()) block.attributes += " compression=\"" + compression + "\"";
    return block;
}

constexpr std::size_t thumbnailSize = 48;
constexpr std::size_t iccSize = 300;

struct Positions {
    std::size_t image = 0;
    std::size_t thumbnail = 0;
    std::size_t icc = 0;
};

// Names and values go in unescaped, so the spec must hold text that is valid inside a
// double-quoted attribute. The padding is the whole length of the trailing comment including its 7
// delimiter characters: either 0 or at least 7.
std::string xml(const XisfSpec& spec, const ImageBlock& image, const Positions& at, std::size_t padding) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<xisf version=\"1.0\" xmlns=\"http://www.pixinsight.com/xisf\">\n"
                       "<Image" + image.attributes + " colorSpace=\"Gray\" location=\"attachment:" +
                       std::to_string(at.image) + ":" + std::to_string(image.bytes.size()) + "\"" +
                       spec.imageAttributes + ">\n";
    for (const auto& [name, value] : spec.keywords) {
        text += "<FITSKeyword name=\"" + name + "\" value=\"" + value + "\" comment=\"\"/>\n";
    }
    for (const auto& [id, value] : spec.properties) {
        text += "<Property id=\"" + id + "\" type=\"String\" value=\"" + value + "\"/>\n";
    }
    if (spec.thumbnail) {
        text += "<Thumbnail geometry=\"8:6:1\" sampleFormat=\"UInt8\" colorSpace=\"Gray\" location=\"attachment:" +
                std::to_string(at.thumbnail) + ":" + std::to_string(thumbnailSize) + "\"/>\n";
    }
    if (spec.iccProfile) {
        text += "<ICCProfile location=\"attachment:" + std::to_string(at.icc) + ":" + std::to_string(iccSize) + "\"/>\n";
    }
    text += "</Image>\n" + spec.extraXml + "<Metadata><Property id=\"XISF:CreatorApplication\" type=\"String\">"
                                           "Velmora tests</Property></Metadata>\n";
    if (padding > 0) text += "<!--" + std::string(padding - 7, ' ') + "-->";
    return text + "</xisf>";
}

// The blocks laid out behind a header that ends at headerEnd.
Positions layOut(const XisfSpec& spec, std::size_t imageSize, std::size_t headerEnd) {
    const bool tight = spec.layout == XisfLayout::Tight;
    Positions at;
    // With PixInsight, a header ending at 1500 puts the 1536-byte image at 4096 (end 5632), the
    // thumbnail at 8192 (end 8240) and the ICC profile at 12288. A block not asked for keeps
    // position 0, which is then not read.
    at.image = blockPosition(spec.layout, headerEnd);
    std::size_t end = at.image + imageSize;
    if (spec.thumbnail) {
        at.thumbnail = tight ? end : blockPosition(spec.layout, end);
        end = at.thumbnail + thumbnailSize;
    }
    if (spec.iccProfile) at.icc = tight ? end : blockPosition(spec.layout, end);
    return at;
}

}  // namespace

std::string xisfSamples(const std::string& sampleFormat, const std::vector<double>& values, bool bigEndian) {
    const std::size_t size = sampleSize(sampleFormat);
    std::string bytes;
    bytes.reserve(values.size() * size);
    for (const double value : values) {
        std::uint64_t raw = 0;
        if (sampleFormat == "Float32") {
            raw = std::bit_cast<std::uint32_t>(static_cast<float>(value));
        } else if (sampleFormat == "Float64") {
            raw = std::bit_cast<std::uint64_t>(value);
        } else {
            // The fraction is cut off, and the loop below keeps only the low bytes: 12.9 becomes
            // 12, and 300 as UInt8 is stored as 44. Values of -1 and below have no defined
            // conversion.
            raw = static_cast<std::uint64_t>(value);
        }
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t shift = 8 * (bigEndian ? size - 1 - i : i);
            bytes += static_cast<char>((raw >> shift) & 0xFF);
        }
    }
    return bytes;
}

// Gathers the first byte of every item, then the second bytes and so on. Bytes behind the last
// whole item follow unshuffled: 01234 with items of 2 becomes 02134.
std::string xisfShuffled(const std::string& bytes, std::size_t itemSize) {
    const std::size_t items = bytes.size() / itemSize;
    std::string shuffled;
    shuffled.reserve(bytes.size());
    for (std::size_t j = 0; j < itemSize; ++j) {
        for (std::size_t i = 0; i < items; ++i) shuffled += bytes[i * itemSize + j];
    }
    shuffled += bytes.substr(items * itemSize);
    return shuffled;
}

std::string xisfCompressed(XisfCodec codec, const std::string& bytes) {
    std::string out;
    switch (codec) {
        case XisfCodec::None: return bytes;
        case XisfCodec::Zlib: {
            uLongf length = compressBound(static_cast<uLong>(bytes.size()));
            out.resize(length);
            if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.data()),
                          static_cast<uLong>(bytes.size()), 6) != Z_OK) {
                throw std::runtime_error("zlib failed");
            }
            out.resize(length);
            return out;
        }
        case XisfCodec::Lz4:
        case XisfCodec::Lz4hc: {
            out.resize(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(bytes.size()))));
            const int length =
                codec == XisfCodec::Lz4
                    ? LZ4_compress_default(bytes.data(), out.data(), static_cast<int>(bytes.size()), static_cast<int>(out.size()))
                    : LZ4_compress_HC(bytes.data(), out.data(), static_cast<int>(bytes.size()), static_cast<int>(out.size()), 9);
            if (length <= 0) throw std::runtime_error("lz4 failed");
            out.resize(static_cast<std::size_t>(length));
            return out;
        }
        case XisfCodec::Zstd: {
            out.resize(ZSTD_compressBound(bytes.size()));
            const std::size_t length = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
            // zstd reports a failure through the returned size, so it must be tested before the
            // resize.
            if (ZSTD_isError(length)) throw std::runtime_error("zstd failed");
            out.resize(length);
            return out;
        }
    }
    return out;
}

std::string xisfCodecName(XisfCodec codec, bool shuffled) {
    // Indexed by the enum's value, so the order must follow XisfCodec.
    const char* names[] = {"", "zlib", "lz4", "lz4hc", "zstd"};
    return std::string(names[static_cast<int>(codec)]) + (shuffled ? "+sh" : "");
}

std::string xisfFile(const XisfSpec& spec) {
    const ImageBlock image = imageBlock(spec);
    // Room for the padding comment ("<!--" and "-->") besides what is to be left.
    const std::size_t reserve = spec.roomLeft ? *spec.roomLeft + 7 : 0;
    // The positions are digits in the XML, so its length depends on them: lay out until stable.
    Positions at;
    std::string header;
    // Longer positions push the end of the header on. With Tight, a header that ends at 998 while
    // the position is the single digit 0 ends at 1000 with three digits and at 1001 with four,
    // where it stays; the fourth round confirms it.
    for (int round = 0; round < 4; ++round) {
        header = xml(spec, image, at, 0);
        at = layOut(spec, image.bytes.size(), 16 + header.size() + reserve);
    }
    header = xml(spec, image, at, 0);
    // The room reserved above keeps this padding at 7 or more. With the image at 4096, an XML of
    // 1500 bytes and 20 bytes to leave, it is 2560: the header then ends at 16 + 4060 = 4076. The
    // positions stay valid because the image does not move.
    if (spec.roomLeft) header = xml(spec, image, at, at.image - 16 - header.size() - *spec.roomLeft);
    std::string file = "XISF0100";
    for (int i = 0; i < 4; ++i) file += static_cast<char>((header.size() >> (8 * i)) & 0xFF);
    file += std::string(4, '\0');
    file += header;
    // The position is never before the end of the XML; a smaller one would make resize cut the
    // header off.
    file.resize(at.image, '\0');
    file += image.bytes;
    if (spec.thumbnail) {
        file.resize(at.thumbnail, '\0');
        // Counts up in fives to 235, while the ICC bytes below count down from 255 to 5 and start
        // over, so a block taken from a wrong place shows in a byte comparison.
        for (std::size_t i = 0; i < thumbnailSize; ++i) file += static_cast<char>(i * 5);
    }
    if (spec.iccProfile) {
        file.resize(at.icc, '\0');
        for (std::size_t i = 0; i < iccSize; ++i) file += static_cast<char>(255 - i % 251);
    }
    return file;
}

std::string xisfXml(const std::string& file) {
    std::size_t length = 0;
    for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(file[8 + static_cast<std::size_t>(i)]);
    return file.substr(16, length);
}

// Finds the first match only, and only with name and value in the order and spacing written here.
// The value comes back as it stands in the XML, with entities undecoded; an empty value looks the
// same as an absent keyword.
std::string xisfKeywordValue(const std::string& file, const std::string& name) {
    const std::string text = xisfXml(file);
    const std::string opening = "<FITSKeyword name=\"" + name + "\" value=\"";
    const std::size_t at = text.find(opening);
    if (at == std::string::npos) return {};
    const std::size_t from = at + opening.size();
    return text.substr(from, text.find('"', from) - from);
}

}  // namespace sqm::test
