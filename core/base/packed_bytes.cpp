#include "base/packed_bytes.h"

#include <zlib.h>

#include <limits>

#include "base/error.h"

namespace sqm {
namespace {

// Headers are a few blocks of 2,880 bytes: a 4 KiB window finds the repeats of one card in the
// next, and the small state keeps setting up a stream per header cheap. The fastest level already
// takes the runs of blanks, which are most of the saving.
constexpr int windowBits = 12;
constexpr int memoryLevel = 5;
constexpr int level = Z_BEST_SPEED;

// One deflate stream, set up small. Not kept per thread: a thread's objects with destructors
// outlive their storage when a thread of a static mingw-w64 program ends.
class Deflater {
public:
    Deflater() { ready_ = deflateInit2(&stream_, level, Z_DEFLATED, windowBits, memoryLevel, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater() {
        if (ready_) deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    std::string deflate(std::string_view bytes) {
        if (!ready_) throw Error("Interner Fehler: FITS-Header nicht packbar.");
        std::string packed(deflateBound(&stream_, static_cast<uLong>(bytes.size())), '\0');
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream_.avail_in = static_cast<uInt>(bytes.size());
        stream_.next_out = reinterpret_cast<Bytef*>(packed.data());
        stream_.avail_out = static_cast<uInt>(packed.size());
        if (::deflate(&stream_, Z_FINISH) != Z_STREAM_END) throw Error("Interner Fehler: FITS-Header nicht packbar.");
        packed.resize(packed.size() - stream_.avail_out);
        packed.shrink_to_fit();
        return packed;
    }

private:
    z_stream stream_{};
    bool ready_ = false;
};

}  // namespace

PackedBytes::PackedBytes(std::string_view bytes) : size_(bytes.size()) {
    if (bytes.empty()) return;
    // A primary header is at most 64 MiB, far below what one zlib call takes.
    if (bytes.size() > std::numeric_limits<uInt>::max() / 2) throw Error("Interner Fehler: FITS-Header zu gross.");
    Deflater deflater;
    packed_ = deflater.deflate(bytes);
}

std::string PackedBytes::unpack() const {
    std::string bytes(size_, '\0');
    if (size_ == 0) return bytes;
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) throw Error("Interner Fehler: FITS-Header nicht lesbar.");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed_.data()));
    stream.avail_in = static_cast<uInt>(packed_.size());
    stream.next_out = reinterpret_cast<Bytef*>(bytes.data());
    stream.avail_out = static_cast<uInt>(bytes.size());
    const int outcome = inflate(&stream, Z_FINISH);
    const bool whole = outcome == Z_STREAM_END && stream.avail_out == 0;
    inflateEnd(&stream);
    if (!whole) throw Error("Interner Fehler: FITS-Header nicht lesbar.");
    return bytes;
}

}  // namespace sqm
