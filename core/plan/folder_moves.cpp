#include "plan/folder_moves.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "base/utf8.h"
#include "plan/paths.h"
#include "platform/platform.h"

namespace sqm {

namespace {

// Keys decide only which renames are tried; remapPath decides whether one applies. Folding
// ASCII case only is safe: names that differ in ASCII case alone compare equal on a file system
// that ignores case, so every key match is a real match. Paths from one preview share their
// folders' spelling, so the non-ASCII case variants this misses do not arise.
std::string elementKey(const std::filesystem::path& element, bool ignoreCase) {
    std::string text = toUtf8(element);
    return ignoreCase ? asciiLower(text) : text;
}

}  // namespace

std::string pathKey(const std::filesystem::path& path) {
    const bool ignoreCase = os::pathsIgnoreCase();
    std::string key;
    for (const std::filesystem::path& element : path) {
        key += elementKey(element, ignoreCase);
        key += '\0';
    }
    return key;
}

bool keyWithin(const std::string& key, const std::string& folderKey) noexcept {
    return key.size() >= folderKey.size() && key.compare(0, folderKey.size(), folderKey) == 0;
}

void FolderMoves::add(const std::filesystem::path& from, const std::filesystem::path& to) {
    byFrom_[pathKey(from)].push_back(moves_.size());
    moves_.push_back(Move{from, to});
}

template <typename Visit>
void FolderMoves::forEachCandidate(const std::filesystem::path& path, Visit&& visit) const {
    if (byFrom_.empty()) return;
    const bool ignoreCase = os::pathsIgnoreCase();
    std::string key;
    for (const std::filesystem::path& element : path) {
        key += elementKey(element, ignoreCase);
        key += '\0';
        const auto found = byFrom_.find(key);
        if (found != byFrom_.end()) visit(found->second);
    }
}

std::filesystem::path FolderMoves::followFrom(std::filesystem::path path, std::size_t first) const {
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    while (first < moves_.size()) {
        // The earliest move not yet considered among those of the path's ancestors: every move
        // before it leaves the path alone.
        std::size_t next = none;
        forEachCandidate(path, [&](const std::vector<std::size_t>& positions) {
            const auto at = std::lower_bound(positions.begin(), positions.end(), first);
            if (at != positions.end()) next = std::min(next, *at);
        });
        if (next == none) break;
        path = remapPath(path, moves_[next].from, moves_[next].to);
        first = next + 1;
    }
    return path;
}

std::filesystem::path FolderMoves::newest(const std::filesystem::path& path) const {
    std::vector<std::size_t> candidates;
    forEachCandidate(path, [&](const std::vector<std::size_t>& positions) {
        candidates.insert(candidates.end(), positions.begin(), positions.end());
    });
    std::sort(candidates.begin(), candidates.end(), std::greater<>());
    for (const std::size_t position : candidates) {
        std::filesystem::path moved = remapPath(path, moves_[position].from, moves_[position].to);
        if (moved != path) return moved;
    }
    return path;
}

}  // namespace sqm
