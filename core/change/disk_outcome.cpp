/*
 * Judges an action by comparing the disk with a recorded stamp; a path that cannot be stamped
 * counts as not changed instead of raising an error.
 */
#include "change/disk_outcome.h"

#include <exception>

#include "platform/platform.h"

namespace sqm {

bool renameVisible(const std::filesystem::path& from, const std::filesystem::path& to, bool isFolder,
                   const Stamp& stamp) noexcept {
    // A source name still taken settles it before any stamp is read.
    if (os::nameTaken(from)) return false;
    try {
        return (isFolder ? folderStamp(to) : fileStamp(to)) == stamp;
    } catch (const std::exception&) {
        return false;
    }
}

bool contentVisible(const std::filesystem::path& file, const Stamp& stamp) noexcept {
    try {
        return fileStamp(file) == stamp;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace sqm
