#include "files/header_in_place.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/error.h"
#include "base/file_failure.h"
#include "base/hash.h"
#include "files/durable_file.h"
#include "files/prepared_header.h"
#include "platform/platform.h"

namespace sqm {

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1000000000;
// Large pieces keep a share or a USB disk streaming; one buffer per pass.
constexpr std::size_t hashPiece = 4 << 20;

std::int64_t countOfSeconds(std::int64_t seconds) { return (seconds - fileClockEpochOffset) * nanosecondsPerSecond; }

}  // namespace

std::int64_t rewrittenModificationTime(const Stamp& old, std::int64_t nowSeconds) {
    std::int64_t count = countOfSeconds(nowSeconds + (nowSeconds % 2 != 0 ? 1 : 0));
    if (count == old.modified) count += 2 * nanosecondsPerSecond;
    return count;
}

std::int64_t rewrittenModificationTime(const Stamp& old) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return rewrittenModificationTime(old, std::chrono::floor<std::chrono::seconds>(now).count());
}

Stamp stampWithHeader(const std::filesystem::path& file, std::string_view header, std::int64_t modified) {
    StampedBytes start;
    Stamp stamp = fileStamp(file, start);
    std::string_view rest = start.bytes();
    const std::size_t replaced = std::min(header.size(), rest.size());
    std::uint64_t hash = fnv1a(header.substr(0, replaced));
    hash = fnv1a(rest.substr(replaced), hash);
    stamp.contentHash = hash;
    stamp.modified = modified;
    return stamp;
}

void writeHeaderInPlace(const std::filesystem::path& file, std::string_view header, std::int64_t modified,
                        const std::function<void()>& check) {
    std::unique_ptr<DurableFile> out;
    try {
        // The same refusals as a replacement: the user's write protection, and further names
        // of the file, which the journal does not know and undo would not look at.
        refuseProtectedFile(file);
        out = std::make_unique<DurableFile>(file, false);
        if (check) check();
        out->file().seek(0);
    } catch (const os::OsError& error) {
        throw HeaderNotWritten(fileFailure("Datei kann nicht sicher geschrieben werden", error));
    } catch (const HeaderNotWritten&) {
        throw;
    } catch (const Error& error) {
        throw HeaderNotWritten(error.what());
    }
    out->writeAll(header);
    // The time is set before the one flush, so the header and its time reach the disk together.
    setModificationTime(out->file(), modified);
    out->flush();
}

std::uint64_t hashFrom(const std::filesystem::path& file, std::uint64_t offset) {
    std::uint64_t hash = fnvOffsetBasis;
    try {
        os::File in = os::File::openRead(file);
        in.seek(offset);
        std::vector<char> piece(hashPiece);
        for (;;) {
            const std::size_t got = in.readFully(piece.data(), piece.size());
            hash = fnv1a(piece.data(), got, hash);
            if (got < piece.size()) break;
        }
    } catch (const os::OsError& error) {
        throw Error(fileFailure("FITS-Datei nicht vollstaendig lesbar", error));
    }
    return hash;
}

}  // namespace sqm
