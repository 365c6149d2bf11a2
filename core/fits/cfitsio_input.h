// An image file that CFITSIO reads through core/platform rather than through its own fopen:
// paths reach the platform layer as they are (wide on Windows, where CFITSIO's narrow names
// would lose every character outside the code page), and every byte CFITSIO reads is counted
// and can be capped, so a sample of an image provably reads no more than it may.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace sqm {

// Sets up CFITSIO's global driver table once per process: its own drivers and the one
// CfitsioInput reads through. CFITSIO fills the table lazily on its first call, and two threads
// making that first call at once race on it (one reads the table while the other writes), so
// every user calls this before any other CFITSIO function; later calls return at once.
void prepareCfitsio();

class CfitsioInput {
public:
    // Opens the file for reading. Throws os::OsError.
    explicit CfitsioInput(const std::filesystem::path& path);
    ~CfitsioInput();
    CfitsioInput(const CfitsioInput&) = delete;
    CfitsioInput& operator=(const CfitsioInput&) = delete;

    // The name under which CFITSIO's fits_open_* functions find this file, while it lives. A
    // CFITSIO file opened under it must be closed before this object goes.
    const std::string& url() const noexcept { return url_; }

    // From now on CFITSIO may read at most `bytes` more, and nothing at or beyond the offset
    // `end`; a read beyond either fails as a read error of the file, which CFITSIO reports as
    // such.
    void limitFurtherReads(std::uint64_t bytes, std::uint64_t end) noexcept;
    // Whether a read was refused by the limit of bytes.
    bool limitReached() const noexcept;
    // The file's size when it was opened.
    std::uint64_t size() const noexcept;
    // Bytes CFITSIO has read so far, headers included.
    std::uint64_t bytesRead() const noexcept;
    // The offset just behind the furthest byte read so far.
    std::uint64_t readEnd() const noexcept;

    struct Slot;

private:
    std::unique_ptr<Slot> slot_;
    std::string url_;
};

}  // namespace sqm
