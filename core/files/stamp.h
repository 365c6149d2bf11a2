// Cheap fingerprints of one regular file or one folder, compared before every change so that
// nothing is touched unless it is still exactly what the preview saw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace sqm {

// A file's stamp sets the first three fields, a folder's the last three; the others stay 0.
// The kind is not recorded; the caller always knows it, and a protocol stores the three set.
struct Stamp {
    // Regular file.
    std::uint64_t size = 0;
    std::uint64_t contentHash = 0;  // FNV-1a of the first 64 KiB
    std::int64_t modified = 0;      // modification time as a file-clock count
    // Folder (POSIX: device, inode, birth time).
    std::uint64_t volume = 0;
    std::uint64_t fileIndex = 0;
    std::int64_t created = 0;       // creation time as a file-clock count

    friend bool operator==(const Stamp&, const Stamp&) = default;
};

// Seconds between 1970-01-01 and the epoch of the file clock; a file-clock count is
// (seconds since 1970 - fileClockEpochOffset) * 1e9.
inline constexpr std::int64_t fileClockEpochOffset = 6437664000;

// The bytes a file stamp hashed: the first min(size, 64 KiB) bytes of the file, and their
// hash. One kept across stamps reuses its buffer.
struct StampedBytes {
    std::vector<char> buffer;
    std::size_t length = 0;
    std::uint64_t hash = 0;
    std::string_view bytes() const { return {buffer.data(), length}; }
};

Stamp fileStamp(const std::filesystem::path& path);
// The same stamp, handing back the bytes it hashed, so that a caller who reads the start of
// the file next can take it from memory and let its following stamp vouch for it.
Stamp fileStamp(const std::filesystem::path& path, StampedBytes& hashed);
// The same stamp again, for a file stamped before with `earlier`: the file is queried, opened
// and read as always, but bytes equal to the earlier ones take the earlier hash instead of being
// hashed once more. The hash is a function of the bytes, so the stamp is the one a fresh stamp
// gives; a preview stamps every image three times, and the hashing dominates its time.
Stamp restampFile(const std::filesystem::path& path, const StampedBytes& earlier);
Stamp folderStamp(const std::filesystem::path& path);
// Whether two folder stamps name the same folder object: the same volume and file index. The
// creation time is left out: some file systems (Wine's, a network share whose server keeps no
// birth time) report a folder's last change as its creation time, so it moves whenever a name
// inside the folder changes. Callers that accept a moved creation time must check the folder's
// contents themselves.
bool sameFolderObject(const Stamp& a, const Stamp& b) noexcept;
void setModificationTime(const std::filesystem::path& path, std::int64_t fileClockCount);
// The same through an open file, so a replacement carries its time into the flush that makes
// it durable. Both throw sqm::Error.
void setModificationTime(os::File& file, std::int64_t fileClockCount);
// The modification time of an open file as a stamp carries it. Throws sqm::Error.
std::int64_t modificationTimeCount(const os::File& file);

}  // namespace sqm
