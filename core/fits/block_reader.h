// The 2880-byte blocks of a FITS file, read through one open handle. Near the start of the
// file, where every header read lands and which the file stamp reads anyway, several blocks
// are fetched with one request; further in, one block at a time, so that a walk that skips
// an HDU's data never reads that data.
#pragma once

#include "fits/fits_header.h"
#include "platform/platform.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sqm {

// The first bytes of a file as they were read a moment ago (the bytes its stamp hashed), and
// the file's size at that moment. A reader given them serves the blocks inside them without
// touching the file; the caller's later stamp shows whether the file still holds them.
struct KnownStart {
    std::string_view bytes;
    std::uint64_t fileSize = 0;
};

class FitsBlockReader {
public:
    // Opens the file at once; throws sqm::Error(openFailure) when that fails.
    FitsBlockReader(const std::filesystem::path& path, std::string openFailure);
    // Opens the file only when a block outside the known start is asked for.
    FitsBlockReader(const std::filesystem::path& path, KnownStart known, std::string openFailure);

    // The whole block that starts at offset, or nullptr when the file ends before it is
    // complete or cannot be read there. Valid until the next call. Throws sqm::Error with the
    // open failure when the file must be opened now and cannot be.
    const char* block(std::uint64_t offset);

    // The size of the file, asked at most once and only when a caller needs it.
    std::uint64_t fileSize();

private:
    static constexpr std::uint64_t blocksPerRequest = 4;
    static constexpr std::uint64_t readAheadLimit = 65536;

    os::File& file();

    std::filesystem::path path_;
    std::string openFailure_;
    std::optional<KnownStart> known_;
    os::File file_;
    std::array<char, blocksPerRequest * fitsBlockSize> buffer_;
    std::uint64_t bufferOffset_ = 0;
    std::uint64_t bufferLength_ = 0;
    std::uint64_t position_ = 0;
    std::optional<std::uint64_t> fileSize_;
};

}  // namespace sqm
