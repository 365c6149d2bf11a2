// Where a path is after a series of folder renames, found without trying every rename on every
// path: the renames are indexed by the folder they moved, so a path looks up only its own
// ancestors. Apply and undo both handle a hundred thousand images against hundreds of folders.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace sqm {

// A text key of a path: its elements one after the other, each followed by a zero byte, folded
// to ASCII lower case where the file system ignores case. The key of a folder is a prefix of the
// key of everything inside it, so sorted keys keep a folder's contents together.
std::string pathKey(const std::filesystem::path& path);

// True when the key of a path starts with the key of a folder.
bool keyWithin(const std::string& key, const std::string& folderKey) noexcept;

class FolderMoves {
public:
    // Records that the folder (or file) `from` now is `to`. Moves are kept in the order added.
    void add(const std::filesystem::path& from, const std::filesystem::path& to);

    std::size_t size() const noexcept { return moves_.size(); }

    // The path after every recorded move from position `first` on, applied one after the other
    // in their order (a move changes the path when it lies in or is the moved folder at that
    // moment), as remapPath applied to each move in turn would give.
    std::filesystem::path followFrom(std::filesystem::path path, std::size_t first = 0) const;

    // The path moved by the newest recorded move that contains it, applied once; the path
    // itself when none does.
    std::filesystem::path newest(const std::filesystem::path& path) const;

private:
    struct Move {
        std::filesystem::path from;
        std::filesystem::path to;
    };
    // Positions in moves_ of the moves of each folder key, ascending.
    std::vector<Move> moves_;
    std::unordered_map<std::string, std::vector<std::size_t>> byFrom_;

    template <typename Visit>
    void forEachCandidate(const std::filesystem::path& path, Visit&& visit) const;
};

}  // namespace sqm
