#include "change/disk_outcome.h"

#include <exception>

#include "platform/platform.h"

namespace sqm {

bool somethingExists(const std::filesystem::path& path) noexcept {
    std::error_code error;
    const auto type = std::filesystem::symlink_status(path, error).type();
    return type != std::filesystem::file_type::not_found;
}

bool renameVisible(const std::filesystem::path& from, const std::filesystem::path& to, bool isFolder,
                   const Stamp& stamp) noexcept {
    if (somethingExists(from)) return false;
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
