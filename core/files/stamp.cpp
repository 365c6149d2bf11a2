#include "files/stamp.h"

#include "base/error.h"
#include "base/file_failure.h"
#include "base/hash.h"
#include "base/utf8.h"
#include "platform/platform.h"

#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

namespace sqm {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t stampedPrefixBytes = 65536;
constexpr std::int64_t nanosecondsPerSecond = 1000000000;
// The latest modification time a stamp can carry, in seconds since 1970.
constexpr std::int64_t latestStampableSeconds = 9223372035;

std::int64_t fileClockCount(std::int64_t seconds, const fs::path& path) {
    const std::int64_t sinceFileEpoch = seconds - fileClockEpochOffset;
    if (seconds > latestStampableSeconds ||
        sinceFileEpoch < std::numeric_limits<std::int64_t>::min() / nanosecondsPerSecond) {
        throw Error("Aenderungszeit liegt ausserhalb des darstellbaren Bereichs: " + toUtf8(path));
    }
    return sinceFileEpoch * nanosecondsPerSecond;
}

// Seconds since 1970 of a file-clock count, truncated toward zero like the division of the
// whole count would be, computed without overflowing for any count.
std::int64_t secondsOfCount(std::int64_t count) {
    const std::int64_t whole = count / nanosecondsPerSecond + fileClockEpochOffset;
    const std::int64_t rest = count % nanosecondsPerSecond;
    if (whole > 0 && rest < 0) return whole - 1;
    if (whole < 0 && rest > 0) return whole + 1;
    return whole;
}

}  // namespace

// One query of the path for its kind, size and time, one open and one read. The buffer is the
// call's own, not one kept per thread: a thread's objects with destructors are destroyed after
// their storage is gone when a thread of a static mingw-w64 program ends, and stamps are taken
// on the preview's reader threads and on every job's worker.
Stamp fileStamp(const fs::path& path) {
    StampedBytes hashed;
    return fileStamp(path, hashed);
}

namespace {

// Everything of a file stamp but the hash: the query, the open and the read of the first
// min(size, 64 KiB) bytes into `read`.
[[noreturn]] void failReading(const fs::path& path, const os::OsError& error) {
    if (error.cause() == os::OsError::Cause::heldByAnotherProgram) throw Error(fileHeldForReading(error, path));
    throw Error(fileFailure("Datei nicht lesbar", error, path));
}

Stamp stampWithoutHash(const fs::path& path, StampedBytes& read) {
    read.length = 0;
    // A path that is not a link has the same status with and without following links, so the
    // link status alone decides both refusals.
    const os::PathStatus status = os::linkStatus(path);
    if (status.kind != os::PathStatus::Kind::regular) throw Error("Keine regulaere Datei oder symbolischer Link.");
    Stamp stamp;
    stamp.size = status.size;
    stamp.modified = fileClockCount(status.modificationTimeSeconds, path);
    stamp.contentHash = fnvOffsetBasis;

    os::File file;
    try {
        file = os::File::openRead(path);
    } catch (const os::OsError& error) {
        failReading(path, error);
    }
    const std::size_t wanted =
        stamp.size < stampedPrefixBytes ? static_cast<std::size_t>(stamp.size) : stampedPrefixBytes;
    if (read.buffer.size() < stampedPrefixBytes) read.buffer.assign(stampedPrefixBytes, 0);
    std::size_t got = 0;
    try {
        got = file.readFully(read.buffer.data(), wanted);
    } catch (const os::OsError& error) {
        failReading(path, error);
    }
    // The file shrank since its size was taken: the stamp would describe neither state.
    if (got < wanted) throw Error("Datei wurde beim Lesen veraendert.");
    read.length = wanted;
    return stamp;
}

}  // namespace

Stamp fileStamp(const fs::path& path, StampedBytes& hashed) {
    Stamp stamp = stampWithoutHash(path, hashed);
    if (stamp.size != 0) stamp.contentHash = fnv1a(hashed.buffer.data(), hashed.length, fnvOffsetBasis);
    hashed.hash = stamp.contentHash;
    return stamp;
}

Stamp restampFile(const fs::path& path, const StampedBytes& earlier) {
    StampedBytes read;  // the call's own, as in fileStamp
    Stamp stamp = stampWithoutHash(path, read);
    if (stamp.size == 0) return stamp;
    // Comparing 64 KiB costs a few microseconds; hashing them, byte after byte, about eighty.
    const bool sameBytes = read.length == earlier.length &&
                           std::memcmp(read.buffer.data(), earlier.buffer.data(), read.length) == 0;
    stamp.contentHash = sameBytes ? earlier.hash : fnv1a(read.buffer.data(), read.length, fnvOffsetBasis);
    return stamp;
}

Stamp folderStamp(const fs::path& path) {
    std::error_code ignored;
    if (!fs::is_directory(fs::status(path, ignored)) || fs::is_symlink(fs::symlink_status(path, ignored))) {
        throw Error("Kein regulaerer Ordner oder symbolischer Link.");
    }
    const os::FolderIdentity identity = os::folderIdentity(path);
    switch (identity.outcome) {
        case os::FolderIdentity::Outcome::ok:
            break;
        case os::FolderIdentity::Outcome::openFailed:
            throw Error("Ordneridentitaet kann nicht gelesen werden.");
        case os::FolderIdentity::Outcome::queryFailed:
        case os::FolderIdentity::Outcome::reparsePoint:
            throw Error("Ordneridentitaet ist ungueltig oder ein Verweis.");
    }
    Stamp stamp;
    stamp.volume = identity.volume;
    stamp.fileIndex = identity.index;
    stamp.created = identity.created;
    return stamp;
}

bool sameFolderObject(const Stamp& a, const Stamp& b) noexcept {
    return a.volume == b.volume && a.fileIndex == b.fileIndex;
}

namespace {

[[noreturn]] void failSettingTime(const os::OsError& error) {
    throw Error(fileFailure("Aenderungszeit konnte nicht gesetzt werden", error));
}

}  // namespace

void setModificationTime(const fs::path& path, std::int64_t fileClockCount) {
    try {
        os::setModificationTimeSeconds(path, secondsOfCount(fileClockCount));
    } catch (const os::OsError& error) {
        failSettingTime(error);
    }
}

void setModificationTime(os::File& file, std::int64_t fileClockCount) {
    try {
        file.setModificationTimeSeconds(secondsOfCount(fileClockCount));
    } catch (const os::OsError& error) {
        failSettingTime(error);
    }
}

std::int64_t modificationTimeCount(const os::File& file) {
    try {
        return fileClockCount(file.status().modificationTimeSeconds, file.path());
    } catch (const os::OsError& error) {
        throw Error(fileFailure("Aenderungszeit nicht lesbar", error));
    }
}

}  // namespace sqm
