#include "plan/naming.h"

#include <charconv>
#include <regex>
#include <string_view>

#include "base/utf8.h"
#include "image/image_names.h"

namespace sqm {
namespace {

// The patterns are compiled once per process and only read afterwards; a function-local
// static is initialised exactly once even when two threads arrive together.
constexpr auto patternFlags = std::regex::ECMAScript | std::regex::icase | std::regex::optimize;

const std::regex& fileSuffixPattern() {
    static const std::regex pattern(R"(_SQM_[+-]?\d+(?:[.,]\d+)?$)", patternFlags);
    return pattern;
}

const std::regex& folderSuffixPattern() {
    static const std::regex pattern(R"((?:_SQM_[+-]?\d+(?:[.,]\d+)?|_[+-]?\d+(?:[.,]\d+)?_mag)+$)",
                                    patternFlags);
    return pattern;
}

const std::regex& legacyFolderSuffixPattern() {
    static const std::regex pattern(R"((?:_[+-]?\d+(?:[.,]\d+)?_mag)+$)", patternFlags);
    return pattern;
}

// Every pattern is anchored at the end, so this removes at most the one trailing run.
std::string withoutMatch(const std::string& text, const std::regex& pattern) {
    return std::regex_replace(text, pattern, "");
}

std::filesystem::path besideIn(const std::filesystem::path& path, const std::string& name) {
    return path.parent_path() / pathFromUtf8(name);
}

}  // namespace

std::string formatFixed(double value, int decimals) {
    // printf treats a negative precision as omitted.
    if (decimals < 0) decimals = 6;
    // std::to_chars rounds the exact binary value like glibc's printf, independent of the
    // locale and of the C runtime (the Windows runtime's printf rounds ties differently).
    // The largest double has 309 integral digits.
    std::string text(static_cast<std::size_t>(decimals) + 320, '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed, decimals);
    text.resize(static_cast<std::size_t>(result.ptr - text.data()));
    return text;
}

bool isFitsFile(const std::filesystem::path& path) { return isImageFile(path); }

std::filesystem::path fileTargetPath(const std::filesystem::path& path, double value) {
    // The suffix goes before the whole image extension: Red_0001.fits.fz keeps ".fits.fz".
    const std::string name = toUtf8(path.filename());
    std::string_view extension = imageExtension(name);
    if (extension.empty()) extension = std::string_view(name).substr(name.size() - toUtf8(path.extension()).size());
    const std::string stem = withoutMatch(name.substr(0, name.size() - extension.size()), fileSuffixPattern());
    return besideIn(path, stem + "_SQM_" + formatFixed(value, 2) + std::string(extension));
}

std::filesystem::path folderTargetPath(const std::filesystem::path& path, double value, int decimals) {
    return besideIn(path, folderBaseName(toUtf8(path.filename())) + "_SQM_" + formatFixed(value, decimals));
}

std::string folderBaseName(const std::string& name) { return withoutMatch(name, folderSuffixPattern()); }

std::filesystem::path legacyFolderTargetPath(const std::filesystem::path& path, double value) {
    const std::string name = withoutMatch(toUtf8(path.filename()), legacyFolderSuffixPattern());
    return besideIn(path, name + "_" + formatFixed(value, 1) + "_mag");
}

}  // namespace sqm
