/*
 * Spells paths one way and answers equality, containment and relocation questions on them.
 * normalizePathList puts each entry through canonicalPath before looking for duplicates, whereas
 * isWithin and remapPath compare exactly what they are given, so their callers canonicalise first.
 * Both walk the base's elements as a prefix, and the platform layer decides whether two elements
 * match. No state is kept between calls.
 */
#include "plan/paths.h"

#include <iterator>
#include <string>

#include "base/error.h"
#include "base/file_failure.h"
#include "base/utf8.h"
#include "platform/platform.h"

namespace sqm {

std::filesystem::path canonicalPath(const std::filesystem::path& path) {
    std::filesystem::path result;
    try {
        result = os::fullPath(path);
    } catch (const os::OsError& error) {
        throw Error(fileFailure("Pfad kann nicht bestimmt werden", error));
    }
    // A trailing separator would make "C:\Data\" and "C:\Data" two entries; a root keeps its
    // separator, since "C:" alone names the drive's current directory.
    while (!result.has_filename() && result != result.root_path()) {
        std::filesystem::path parent = result.parent_path();
        // Ends the loop if parent_path hands back its own input, which would otherwise repeat
        // forever.
        if (parent == result) break;
        result = std::move(parent);
    }
    result.make_preferred();
    return result;
}

bool isWithin(const std::filesystem::path& path, const std::filesystem::path& base) {
    auto element = path.begin();
    for (auto baseElement = base.begin(); baseElement != base.end(); ++baseElement, ++element) {
        // The end test must come first, since the end iterator may not be dereferenced. A path
        // shorter than the base fails here: /a is not within /a/b.
        if (element == path.end() || !os::sameElement(*element, *baseElement)) return false;
    }
    return true;
}

std::vector<std::filesystem::path> normalizePathList(const std::vector<std::filesystem::path>& paths) {
    const bool ignoreCase = os::pathsIgnoreCase();
    std::vector<std::filesystem::path> kept;
    std::vector<std::string> keptTexts;
    for (const std::filesystem::path& entry : paths) {
        if (entry.empty()) throw Error("Leerer CSV-Dateipfad.");
        std::filesystem::path canonical = canonicalPath(entry);
        // Where names are case-sensitive, a.csv and A.csv are two logs; folding them would
        // silently drop one. The identity test still catches other spellings of one file.
        std::string text = ignoreCase ? asciiLower(toUtf8(canonical)) : toUtf8(canonical);
        bool duplicate = false;
        for (std::size_t i = 0; i < kept.size() && !duplicate; ++i) {
            // Equal texts settle it without asking the file system. kept and keptTexts grow
            // together, so index i means the same entry in both.
            duplicate = keptTexts[i] == text || os::sameFile(kept[i], canonical);
        }
        if (duplicate) continue;
        kept.push_back(std::move(canonical));
        keptTexts.push_back(std::move(text));
    }
    return kept;
}

std::filesystem::path remapPath(const std::filesystem::path& path, const std::filesystem::path& from,
                                const std::filesystem::path& to) {
    auto element = path.begin();
    for (auto fromElement = from.begin(); fromElement != from.end(); ++fromElement, ++element) {
        if (element == path.end() || !os::sameElement(*element, *fromElement)) return path;
    }
    // element now stands behind the matched prefix, so the rest is appended to the new folder:
    // /a/b/c with /a/b renamed to /x gives /x/c. For the folder itself nothing is left and the
    // result is exactly `to`, without a trailing separator.
    std::filesystem::path result = to;
    for (; element != path.end(); ++element) result /= *element;
    return result;
}

std::size_t pathElementCount(const std::filesystem::path& path) {
    return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

}  // namespace sqm
