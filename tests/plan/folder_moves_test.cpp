// The folder-move index must give exactly what trying every rename on every path gives; apply
// and undo rely on it for their folder checks, final locations and undo's move list.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "plan/folder_moves.h"
#include "plan/paths.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;

struct Move {
    fs::path from;
    fs::path to;
};

// Built by appending: "M" + std::to_string(i) trips a false -Wrestrict in g++ 12.
std::string movedName(std::size_t i) {
    std::string name = "M";
    name += std::to_string(i);
    return name;
}

fs::path root() { return fs::temp_directory_path() / "night"; }

// Paths from a small alphabet of names, so that moves often hit each other's results.
fs::path randomPath(std::mt19937& random, std::size_t maxDepth) {
    static const std::vector<std::string> names = {"Obj", "Red", "Red_SQM_20.10", "Blue", "a.fits", "b.fits", "X"};
    fs::path path = root();
    const std::size_t depth = 1 + random() % maxDepth;
    for (std::size_t i = 0; i < depth; ++i) path /= names[random() % names.size()];
    return path;
}

// Up to eight renames of random folders, each added to the index as it is made.
std::vector<Move> randomMoves(std::mt19937& random, FolderMoves& index) {
    std::vector<Move> moves;
    for (std::size_t i = 0; i < 1 + random() % 8; ++i) {
        const fs::path from = randomPath(random, 3);
        const fs::path to = from.parent_path() / movedName(i);
        moves.push_back({from, to});
        index.add(from, to);
    }
    return moves;
}

TEST(FolderMoves, FollowingMovesInOrderMatchesRemappingThroughEachOne) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        FolderMoves index;
        const std::vector<Move> moves = randomMoves(random, index);
        for (int probe = 0; probe < 20; ++probe) {
            const fs::path start = randomPath(random, 4);
            const std::size_t first = random() % (moves.size() + 1);
            fs::path expected = start;
            for (std::size_t i = first; i < moves.size(); ++i) expected = remapPath(expected, moves[i].from, moves[i].to);
            EXPECT_EQ(index.followFrom(start, first).native(), expected.native()) << start;
        }
    }
}

TEST(FolderMoves, NewestContainingMoveWinsAndIsAppliedOnce) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        FolderMoves index;
        const std::vector<Move> moves = randomMoves(random, index);
        for (int probe = 0; probe < 20; ++probe) {
            const fs::path path = randomPath(random, 4);
            fs::path expected = path;
            for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
                const fs::path moved = remapPath(path, move->from, move->to);
                if (moved != path) {
                    expected = moved;
                    break;
                }
            }
            EXPECT_EQ(index.newest(path).native(), expected.native()) << path;
        }
    }
}

TEST(FolderMoves, AFolderKeyIsAPrefixOnlyOfWholeElements) {
    const std::string folder = pathKey(root() / "Red");
    EXPECT_TRUE(keyWithin(pathKey(root() / "Red" / "a.fits"), folder));
    EXPECT_TRUE(keyWithin(pathKey(root() / "Red"), folder));
    EXPECT_FALSE(keyWithin(pathKey(root() / "Red_SQM_20.10" / "a.fits"), folder));
    EXPECT_FALSE(keyWithin(pathKey(root()), folder));
}

}  // namespace
}  // namespace sqm
