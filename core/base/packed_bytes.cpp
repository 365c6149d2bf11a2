#include "base/packed_bytes.h"

#include <zlib.h>

#include <limits>

#include "base/error.h"

namespace sqm {
namespace {

// Headers are a few blocks of 2,880 bytes: alone, a 4 KiB window finds the repeats of one card in
// the next, and the small state keeps setting up a stream per header cheap. The fastest level
// already takes the runs of blanks, which are most of the saving.
constexpr int aloneWindowBits = 12;
constexpr int memoryLevel = 5;
constexpr int aloneLevel = Z_BEST_SPEED;
// Against a dictionary most of a header is a copy of it, one match per run of equal cards; a
// level that still uses the fast matcher but looks a little further finds a sixth fewer bytes.
constexpr int dictionaryLevel = 3;
// A card matches the same card of the dictionary a whole dictionary back, so the window must hold
// the dictionary and zlib's lookahead: a two-block header needs 8 KiB. Window and state cost
// about 6 times the window per stream; beyond 32 KiB, zlib's largest window, the head of a
// dictionary would be out of reach, so a dictionary keeps only its tail.
constexpr std::size_t lookahead = 262;  // zlib's MIN_LOOKAHEAD
constexpr int largestWindowBits = 15;
constexpr std::size_t largestDictionary = (std::size_t{1} << largestWindowBits) - lookahead;

int windowBitsFor(std::size_t dictionaryLength) {
    int bits = 9;
    while (bits < largestWindowBits && (std::size_t{1} << bits) - lookahead < dictionaryLength) ++bits;
    return bits;
}

const char* const notPackable = "Interner Fehler: FITS-Header nicht packbar.";
const char* const unreadable = "Interner Fehler: FITS-Header nicht lesbar.";

// One deflate stream, set up for one call. Not kept per thread: a thread's objects with
// destructors outlive their storage when a thread of a static mingw-w64 program ends.
class Deflater {
public:
    Deflater(int level, int windowBits) {
        ready_ = deflateInit2(&stream_, level, Z_DEFLATED, windowBits, memoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ready_) deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void preset(const std::string& dictionary) {
        if (!ready_ || deflateSetDictionary(&stream_, reinterpret_cast<const Bytef*>(dictionary.data()),
                                            static_cast<uInt>(dictionary.size())) != Z_OK) {
            throw Error(notPackable);
        }
    }

    std::string deflate(std::string_view bytes) {
        if (!ready_) throw Error(notPackable);
        std::string packed(deflateBound(&stream_, static_cast<uLong>(bytes.size())), '\0');
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream_.avail_in = static_cast<uInt>(bytes.size());
        stream_.next_out = reinterpret_cast<Bytef*>(packed.data());
        stream_.avail_out = static_cast<uInt>(packed.size());
        if (::deflate(&stream_, Z_FINISH) != Z_STREAM_END) throw Error(notPackable);
        packed.resize(packed.size() - stream_.avail_out);
        packed.shrink_to_fit();
        return packed;
    }

private:
    z_stream stream_{};
    bool ready_ = false;
};

void checkPackable(std::string_view bytes) {
    // A primary header is at most 64 MiB, far below what one zlib call takes.
    if (bytes.size() > std::numeric_limits<uInt>::max() / 2) throw Error("Interner Fehler: FITS-Header zu gross.");
}

}  // namespace

PackedBytes::Dictionary::Dictionary(std::string_view bytes)
    : plain_(bytes.substr(bytes.size() > largestDictionary ? bytes.size() - largestDictionary : 0)),
      packed_(plain_.empty() ? nullptr : std::make_shared<const PackedBytes>(plain_)) {}

PackedBytes::PackedBytes(std::string_view bytes) : size_(bytes.size()) {
    if (bytes.empty()) return;
    checkPackable(bytes);
    Deflater deflater(aloneLevel, aloneWindowBits);
    packed_ = deflater.deflate(bytes);
}

PackedBytes::PackedBytes(std::string_view bytes, const Dictionary& dictionary) : size_(bytes.size()) {
    if (bytes.empty()) return;
    checkPackable(bytes);
    if (dictionary.packed_ == nullptr) {
        Deflater deflater(aloneLevel, aloneWindowBits);
        packed_ = deflater.deflate(bytes);
        return;
    }
    Deflater deflater(dictionaryLevel, windowBitsFor(dictionary.plain_.size()));
    deflater.preset(dictionary.plain_);
    packed_ = deflater.deflate(bytes);
    dictionary_ = dictionary.packed_;
}

std::string PackedBytes::unpack() const {
    std::string bytes(size_, '\0');
    if (size_ == 0) return bytes;
    // The stream names its own window; the largest takes every one.
    z_stream stream{};
    if (inflateInit2(&stream, largestWindowBits) != Z_OK) throw Error(unreadable);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed_.data()));
    stream.avail_in = static_cast<uInt>(packed_.size());
    stream.next_out = reinterpret_cast<Bytef*>(bytes.data());
    stream.avail_out = static_cast<uInt>(bytes.size());
    int outcome = inflate(&stream, Z_FINISH);
    if (outcome == Z_NEED_DICT && dictionary_ != nullptr) {
        // zlib checks the dictionary's Adler-32 against the one the stream names.
        const std::string dictionary = dictionary_->unpack();
        outcome = inflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()),
                                       static_cast<uInt>(dictionary.size()));
        if (outcome == Z_OK) outcome = inflate(&stream, Z_FINISH);
    }
    const bool whole = outcome == Z_STREAM_END && stream.avail_out == 0;
    inflateEnd(&stream);
    if (!whole) throw Error(unreadable);
    return bytes;
}

bool operator==(const PackedBytes& left, const PackedBytes& right) noexcept {
    if (left.size_ != right.size_ || left.packed_ != right.packed_) return false;
    if (left.dictionary_ == right.dictionary_) return true;
    return left.dictionary_ != nullptr && right.dictionary_ != nullptr && *left.dictionary_ == *right.dictionary_;
}

}  // namespace sqm
