#include "xisf/xisf_pixels.h"

#include <lz4.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "fits/fits_header.h"
#include "platform/platform.h"
#include "xisf/xisf_header.h"

namespace sqm {
namespace {

// The unit of reading a block stored as it is: the FITS sample's block, a multiple of every
// sample size, so both formats take the same pixels of the same plane.
constexpr std::uint64_t unitBytes = fitsBlockSize;

enum class SampleKind { UInt8, UInt16, UInt32, Float32, Float64 };

struct SampleFormat {
    SampleKind kind = SampleKind::UInt16;
    std::uint64_t bytes = 2;
};

SampleFormat sampleFormatOf(const std::string& text) {
    if (text == "UInt8") return {SampleKind::UInt8, 1};
    if (text == "UInt16") return {SampleKind::UInt16, 2};
    if (text == "UInt32") return {SampleKind::UInt32, 4};
    if (text == "Float32") return {SampleKind::Float32, 4};
    if (text == "Float64") return {SampleKind::Float64, 8};
    throw Error("XISF-Bild: Sample-Format '" + text + "' wird nicht unterstuetzt.");
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

std::uint64_t checkedProduct(std::uint64_t a, std::uint64_t b, const std::string& geometry) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
        throw Error("XISF-Bild ist zu gross (Geometrie '" + geometry + "').");
    }
    return a * b;
}

// What the geometry says of the first channel's first plane and of the whole image.
struct Geometry {
    std::uint64_t width = 0;
    std::uint64_t planePixels = 0;  // width x height (a one-dimensional image: its width)
    std::uint64_t channelSamples = 0;
    std::uint64_t channels = 0;
};

Geometry geometryOf(const std::string& text) {
    // At least one dimension and the channel count, every one a positive number.
    const auto invalid = [&] { return Error("XISF-Bild: ungueltige Geometrie '" + text + "'."); };
    std::vector<std::uint64_t> numbers;
    for (const std::string_view part : split(text, ':')) {
        std::uint64_t value = 0;
        if (!xisfDecimal(part, value) || value == 0) throw invalid();
        numbers.push_back(value);
    }
    if (numbers.size() < 2) throw invalid();
    Geometry geometry;
    geometry.channels = numbers.back();
    numbers.pop_back();
    geometry.width = numbers[0];
    geometry.planePixels = numbers.size() > 1 ? checkedProduct(numbers[0], numbers[1], text) : numbers[0];
    geometry.channelSamples = 1;
    for (const std::uint64_t dimension : numbers) {
        geometry.channelSamples = checkedProduct(geometry.channelSamples, dimension, text);
    }
    checkedProduct(geometry.channelSamples, geometry.channels, text);
    return geometry;
}

enum class Codec { Zlib, Lz4, Zstd };

struct Compression {
    Codec codec = Codec::Zlib;
    std::string name;  // as written, for messages
    bool shuffled = false;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t itemSize = 0;
};

Compression compressionOf(const std::string& text) {
    const std::vector<std::string_view> parts = split(text, ':');
    Compression compression;
    const auto invalid = [&] { return Error("XISF-Bild: ungueltige Kompressionsangabe '" + text + "'."); };
    if (parts.size() < 2 || parts.size() > 3) throw invalid();
    std::string_view codec = parts[0];
    compression.name = std::string(codec);
    if (codec.ends_with("+sh")) {
        compression.shuffled = true;
        codec.remove_suffix(3);
    }
    if (codec == "zlib") {
        compression.codec = Codec::Zlib;
    } else if (codec == "lz4" || codec == "lz4hc") {
        compression.codec = Codec::Lz4;  // LZ4HC writes the same format LZ4 reads
    } else if (codec == "zstd") {
        compression.codec = Codec::Zstd;
    } else {
        throw Error("XISF-Bild: Kompressionsverfahren '" + compression.name + "' wird nicht unterstuetzt.");
    }
    if (!xisfDecimal(parts[1], compression.uncompressedSize)) throw invalid();
    if (parts.size() == 3 && !xisfDecimal(parts[2], compression.itemSize)) throw invalid();
    if (compression.shuffled && compression.itemSize == 0) {
        throw Error("XISF-Bild: Kompression '" + text + "' ohne Elementgroesse fuer das Byte-Shuffling.");
    }
    return compression;
}

struct Subblock {
    std::uint64_t compressed = 0;
    std::uint64_t uncompressed = 0;
};

// The codec's pieces, in order; one piece of the whole block when the image names none.
std::vector<Subblock> subblocksOf(const std::string& text, const XisfBlock& block, const Compression& compression) {
    if (text.empty()) return {{block.size, compression.uncompressedSize}};
    const auto invalid = [&] { return Error("XISF-Bild: ungueltige Teilblockangabe '" + text + "'."); };
    std::vector<Subblock> subblocks;
    std::uint64_t compressedTotal = 0;
    std::uint64_t uncompressedTotal = 0;
    for (const std::string_view pair : split(text, ':')) {
        const std::vector<std::string_view> sizes = split(pair, ',');
        Subblock subblock;
        if (sizes.size() != 2 || !xisfDecimal(sizes[0], subblock.compressed) ||
            !xisfDecimal(sizes[1], subblock.uncompressed)) {
            throw invalid();
        }
        // Compared before adding, so no sum can wrap.
        if (subblock.compressed > block.size - compressedTotal ||
            subblock.uncompressed > compression.uncompressedSize - uncompressedTotal) {
            throw invalid();
        }
        compressedTotal += subblock.compressed;
        uncompressedTotal += subblock.uncompressed;
        subblocks.push_back(subblock);
    }
    if (compressedTotal != block.size || uncompressedTotal != compression.uncompressedSize) throw invalid();
    return subblocks;
}

[[noreturn]] void failToUnpack(const Compression& compression) {
    throw Error("XISF-Datenblock laesst sich nicht entpacken (" + compression.name + ", beschaedigt).");
}

// One codec stream into exactly out.size() bytes.
void unpack(const Compression& compression, std::string_view in, char* out, std::size_t outSize) {
    switch (compression.codec) {
        case Codec::Zlib: {
            auto length = static_cast<uLongf>(outSize);
            const int status = ::uncompress(reinterpret_cast<Bytef*>(out), &length,
                                            reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()));
            if (status != Z_OK || length != outSize) failToUnpack(compression);
            return;
        }
        case Codec::Lz4: {
            const int length = LZ4_decompress_safe(in.data(), out, static_cast<int>(in.size()), static_cast<int>(outSize));
            if (length < 0 || static_cast<std::size_t>(length) != outSize) failToUnpack(compression);
            return;
        }
        case Codec::Zstd: {
            const std::size_t length = ZSTD_decompress(out, outSize, in.data(), in.size());
            if (ZSTD_isError(length) || length != outSize) failToUnpack(compression);
            return;
        }
    }
}

// Byte shuffling stores the first bytes of every item, then the second bytes, and so on; the
// bytes of a last, incomplete item follow as they are. Only the bytes from `first` on, `length`
// of them, are put back in order: a sample needs a few pieces, not a second copy of the block.
std::string unshuffledPiece(std::string_view shuffled, std::uint64_t itemSize, std::uint64_t first,
                            std::uint64_t length) {
    if (itemSize <= 1 || itemSize > shuffled.size()) return std::string(shuffled.substr(first, length));
    const std::uint64_t items = shuffled.size() / itemSize;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    for (std::uint64_t q = first; q < first + length; ++q) {
        const std::uint64_t from = q < items * itemSize ? (q % itemSize) * items + q / itemSize : q;
        bytes[static_cast<std::size_t>(q - first)] = shuffled[static_cast<std::size_t>(from)];
    }
    return bytes;
}

// Pixels of the plane as the block lays them out: each pixel `stride` samples apart (the
// channels of a pixel side by side in normal storage), the first channel's sample first.
struct Layout {
    SampleFormat format;
    bool bigEndian = false;
    std::uint64_t stride = 1;
    std::uint64_t pixelBytes() const { return stride * format.bytes; }
};

double sampleValue(const Layout& layout, const unsigned char* bytes) {
    std::uint64_t raw = 0;
    const auto size = static_cast<std::size_t>(layout.format.bytes);
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t at = layout.bigEndian ? i : size - 1 - i;
        raw = (raw << 8) | bytes[at];
    }
    switch (layout.format.kind) {
        case SampleKind::UInt8:
        case SampleKind::UInt16:
        case SampleKind::UInt32: return static_cast<double>(raw);
        case SampleKind::Float32: return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(raw)));
        case SampleKind::Float64: return std::bit_cast<double>(raw);
    }
    return 0;
}

// The first channel's values of `count` pixels laid out from `bytes` on.
void takePixels(const Layout& layout, const char* bytes, std::uint64_t count, PixelSample& sample) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    for (std::uint64_t p = 0; p < count; ++p, at += layout.pixelBytes()) {
        const double value = sampleValue(layout, at);
        if (std::isfinite(value)) sample.values.push_back(value);
    }
    sample.pixelsRead += count;
}

void reserveFor(const PlaneSelection& selection, PixelSample& sample) {
    std::uint64_t count = 0;
    for (const PlanePiece& piece : selection.pieces) count += piece.count;
    sample.values.reserve(static_cast<std::size_t>(count));
}

class BlockFile {
public:
    BlockFile(os::File& file, PixelSample& sample) : file_(file), sample_(sample) {}

    void read(std::uint64_t offset, char* into, std::size_t length) {
        try {
            file_.seek(offset);
            const std::size_t got = file_.readFully(into, length);
            sample_.bytesRead += got;
            sample_.dataBytesRead += got;
            sample_.readEnd = std::max(sample_.readEnd, offset + got);
            if (got != length) throw Error(xisfEndsEarlyMessage);
        } catch (const os::OsError& error) {
            failUnreadableXisf(error);
        }
    }

private:
    os::File& file_;
    PixelSample& sample_;
};

std::string bytesText(std::uint64_t bytes) { return std::to_string(bytes) + " Bytes"; }

// What the image's attributes say of its pixels and the block that holds them.
struct ImagePixels {
    Geometry geometry;
    Layout layout;
    std::uint64_t imageBytes = 0;  // every sample of every channel
};

ImagePixels imagePixelsOf(const XisfImageData& data) {
    ImagePixels image;
    image.geometry = geometryOf(data.geometry);
    image.layout.format = sampleFormatOf(data.sampleFormat);
    if (!data.byteOrder.empty() && data.byteOrder != "little" && data.byteOrder != "big") {
        throw Error("XISF-Bild: unbekannte Byte-Reihenfolge '" + data.byteOrder + "'.");
    }
    image.layout.bigEndian = data.byteOrder == "big";
    if (!data.pixelStorage.empty() && data.pixelStorage != "Planar" && data.pixelStorage != "Normal") {
        throw Error("XISF-Bild: unbekannte Pixelanordnung '" + data.pixelStorage + "'.");
    }
    if (data.pixelStorage == "Normal") {
        image.layout.stride = image.geometry.channels;
        if (image.layout.pixelBytes() > unitBytes) {
            throw Error("XISF-Bild: zu viele Kanaele (" + std::to_string(image.geometry.channels) +
                        ") fuer die Stichprobe.");
        }
    }
    image.imageBytes = checkedProduct(checkedProduct(image.geometry.channelSamples, image.geometry.channels, data.geometry),
                                      image.layout.format.bytes, data.geometry);
    return image;
}

// A block stored as it is: the spread pieces, each read from the file.
void samplePlainBlock(os::File& file, const XisfBlock& block, const ImagePixels& image, const PixelSampleLimits& limits,
                      PixelSample& sample) {
    if (block.size != image.imageBytes) {
        throw Error("XISF-Datenblock hat " + bytesText(block.size) + ", Geometrie und Sample-Format verlangen " +
                    bytesText(image.imageBytes) + ".");
    }
    const Layout& layout = image.layout;
    const PlaneSelection selection =
        spreadUnits(limits, block.size, image.geometry.planePixels, layout.pixelBytes(), unitBytes);
    sample.dataBudget = selection.budgetBytes;
    BlockFile blockFile(file, sample);
    reserveFor(selection, sample);
    std::string buffer;
    for (const PlanePiece& piece : selection.pieces) {
        // Only the first channel's sample of the piece's last pixel is needed, not the rest.
        const std::uint64_t length = (piece.count - 1) * layout.pixelBytes() + layout.format.bytes;
        buffer.resize(static_cast<std::size_t>(length));
        blockFile.read(block.position + piece.first * layout.pixelBytes(), buffer.data(), buffer.size());
        takePixels(layout, buffer.data(), piece.count, sample);
    }
}

// The clock check samples many images at once; a whole compressed block and what it unpacks to
// may take a few hundred MiB, so only this many are held at a time, however many readers run.
class WholeBlockSlots {
public:
    void take() {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [&] { return inUse_ < slots; });
        ++inUse_;
    }
    void give() {
        {
            std::lock_guard lock(mutex_);
            --inUse_;
        }
        freed_.notify_one();
    }

private:
    static constexpr int slots = 2;
    std::mutex mutex_;
    std::condition_variable freed_;
    int inUse_ = 0;
};

WholeBlockSlots wholeBlockSlots;

struct WholeBlockSlot {
    WholeBlockSlot() { wholeBlockSlots.take(); }
    ~WholeBlockSlot() { wholeBlockSlots.give(); }
    WholeBlockSlot(const WholeBlockSlot&) = delete;
    WholeBlockSlot& operator=(const WholeBlockSlot&) = delete;
};

// A compressed block: read and unpacked whole when it fits the cap, since it unpacks only as a
// whole (shuffled bytes are spread over all of it), then the same pieces as of the block stored
// as it is.
void sampleCompressedBlock(os::File& file, const XisfImageData& data, const ImagePixels& image,
                           const PixelSampleLimits& limits, PixelSample& sample) {
    const XisfBlock& block = data.block;
    const Compression compression = compressionOf(data.compression);
    if (compression.uncompressedSize != image.imageBytes) {
        throw Error("XISF-Bild: entpackte Groesse " + bytesText(compression.uncompressedSize) +
                    " passt nicht zu Geometrie und Sample-Format (" + bytesText(image.imageBytes) + ").");
    }
    // Checked before anything is allocated; the codecs count in int.
    const std::uint64_t cap = std::min<std::uint64_t>(limits.maxWholeBlockBytes, INT_MAX);
    if (block.size > cap || compression.uncompressedSize > cap) {
        throw Error("XISF-Datenblock ist fuer die Stichprobe zu gross (komprimiert " + bytesText(block.size) +
                    ", entpackt " + bytesText(compression.uncompressedSize) + "; hoechstens " + bytesText(cap) + ").");
    }
    const std::vector<Subblock> subblocks = subblocksOf(data.subblocks, block, compression);
    sample.dataBudget = cap;
    const WholeBlockSlot slot;
    std::string stored(static_cast<std::size_t>(block.size), '\0');
    BlockFile(file, sample).read(block.position, stored.data(), stored.size());
    std::string unpacked(static_cast<std::size_t>(compression.uncompressedSize), '\0');
    std::size_t from = 0;
    std::size_t to = 0;
    for (const Subblock& subblock : subblocks) {
        unpack(compression, std::string_view(stored).substr(from, static_cast<std::size_t>(subblock.compressed)),
               unpacked.data() + to, static_cast<std::size_t>(subblock.uncompressed));
        from += static_cast<std::size_t>(subblock.compressed);
        to += static_cast<std::size_t>(subblock.uncompressed);
    }
    stored = std::string();
    const Layout& layout = image.layout;
    const PlaneSelection selection =
        spreadUnits(limits, image.imageBytes, image.geometry.planePixels, layout.pixelBytes(), unitBytes);
    reserveFor(selection, sample);
    for (const PlanePiece& piece : selection.pieces) {
        const std::uint64_t start = piece.first * layout.pixelBytes();
        if (compression.shuffled) {
            const std::string bytes = unshuffledPiece(unpacked, compression.itemSize, start, piece.count * layout.pixelBytes());
            takePixels(layout, bytes.data(), piece.count, sample);
        } else {
            takePixels(layout, unpacked.data() + start, piece.count, sample);
        }
    }
}

}  // namespace

PixelSample sampleXisfPixels(const std::filesystem::path& image, const PixelSampleLimits& limits) {
    os::File file;
    std::uint64_t fileSize = 0;
    try {
        file = os::File::openRead(image);
        fileSize = file.size();
    } catch (const os::OsError& error) {
        failUnreadableXisf(error);
    }
    PixelSample sample;
    const XisfHeader header = readXisfHeader(file, fileSize, sample.bytesRead);
    const XisfImageData& data = header.imageData;
    const ImagePixels pixels = imagePixelsOf(data);
    sample.dataBytes = data.block.size;
    sample.hduEnd = data.block.position + data.block.size;
    if (data.compression.empty()) {
        samplePlainBlock(file, data.block, pixels, limits, sample);
    } else {
        sampleCompressedBlock(file, data, pixels, limits, sample);
    }
    return sample;
}

}  // namespace sqm
