#include "image/image_names.h"

#include <array>

#include "base/utf8.h"

namespace sqm {
namespace {

// Longest first, so that ".fits.fz" is not taken for ".fz".
constexpr std::array<std::string_view, 8> imageExtensions{".fits.fz", ".fit.fz", ".fts.fz", ".fits",
                                                          ".fit",     ".fts",    ".fz",      ".xisf"};

// Image files a capture program or camera writes that this program cannot change: whole-file
// gzip, camera raw, TIFF, and the header of a distributed XISF (its blocks lie in other files).
constexpr std::array<std::string_view, 15> unsupportedExtensions{
    ".fits.gz", ".fit.gz", ".fts.gz", ".cr2", ".cr3", ".nef", ".arw", ".dng", ".raf", ".orf", ".rw2", ".pef",
    ".tif",     ".tiff",   ".xish"};

bool endsWithIgnoringCase(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size()) return false;
    return asciiLower(name.substr(name.size() - ending.size())) == ending;
}

}  // namespace

std::string_view imageExtension(std::string_view fileName) {
    for (const std::string_view extension : imageExtensions) {
        if (fileName.size() > extension.size() && endsWithIgnoringCase(fileName, extension)) {
            return fileName.substr(fileName.size() - extension.size());
        }
    }
    return {};
}

bool isImageFile(const std::filesystem::path& path) { return !imageExtension(toUtf8(path.filename())).empty(); }

std::optional<std::string> unsupportedImageExtension(const std::filesystem::path& path) {
    const std::string name = toUtf8(path.filename());
    for (const std::string_view extension : unsupportedExtensions) {
        if (name.size() > extension.size() && endsWithIgnoringCase(name, extension)) return std::string(extension);
    }
    return std::nullopt;
}

}  // namespace sqm
