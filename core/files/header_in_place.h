// A primary header rewritten where it lies, for a new header exactly as long as the old one:
// only the header's bytes are written, everything behind it is never touched, and the file
// keeps its identity, owner, mode and attributes. A write of several sectors is not atomic, so
// until the flush returns the file may hold any mix of both headers; callers journal the old
// header durably before and decide from the disk after any failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/error.h"
#include "files/stamp.h"

namespace sqm {

// The modification time a file gets with its rewritten header: nowSeconds (seconds since 1970)
// rounded up to an even second, so that a file system keeping times in steps of two seconds
// (FAT) stores exactly the journalled one, or two seconds after the old time when that would be
// the old time itself: the new stamp never equals the old one in its time word.
std::int64_t rewrittenModificationTime(const Stamp& old, std::int64_t nowSeconds);
// The same with the system clock.
std::int64_t rewrittenModificationTime(const Stamp& old);

// The stamp file will have once header lies over its first header.size() bytes and its
// modification time is `modified` (a file-clock count): same size, the hash of the new first
// 64 KiB. Reads the file's first 64 KiB. Throws sqm::Error.
Stamp stampWithHeader(const std::filesystem::path& file, std::string_view header, std::int64_t modified);

// The refusal when nothing of the file was written: it could not be opened for writing, or
// check refused it.
class HeaderNotWritten : public Error {
public:
    using Error::Error;
};

// Holds file against other writers, lets check (which throws to refuse) look at it while held,
// writes header over its first header.size() bytes, sets its modification time to `modified`
// and flushes all of it once. Throws HeaderNotWritten before the first write; any other
// sqm::Error after it, when part of the header may have reached the file.
void writeHeaderInPlace(const std::filesystem::path& file, std::string_view header, std::int64_t modified,
                        const std::function<void()>& check);

// FNV-1a of every byte of file from offset to its end, read in one pass of large pieces.
// Throws sqm::Error "FITS-Datei nicht vollstaendig lesbar." when it cannot be read.
std::uint64_t hashFrom(const std::filesystem::path& file, std::uint64_t offset);

}  // namespace sqm
