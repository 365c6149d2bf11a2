// One canonical spelling for every path the system keeps, so that one file or folder entered in
// different spellings is one entry, and containment and moving along with a renamed folder can
// be decided by comparing path elements. Elements compare as the platform's file system does:
// case-insensitively on Windows, exactly on POSIX.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace sqm {

// Absolute against the current directory, "." and ".." resolved as text, no trailing separator
// except on a root, in the platform's separator. Links are not resolved; the path need not exist.
std::filesystem::path canonicalPath(const std::filesystem::path& path);

// True when `path` equals `base` or lies below it, comparing whole elements (text only; pass
// canonical paths). An empty base contains everything.
bool isWithin(const std::filesystem::path& path, const std::filesystem::path& base);

// Canonical paths without duplicates, in first-occurrence order. Two entries are one when their
// texts are equal (ignoring ASCII case where the file system does) or the file system reports
// the same file. Throws sqm::Error for an empty entry anywhere in the list.
std::vector<std::filesystem::path> normalizePathList(const std::vector<std::filesystem::path>& paths);

// Where `path` is after the folder `from` was renamed to `to`: unchanged unless it is `from` or
// lies below it (compared as in isWithin).
std::filesystem::path remapPath(const std::filesystem::path& path, const std::filesystem::path& from,
                                const std::filesystem::path& to);

// How many elements the path has ("/a/b" has three: the root, "a" and "b"): how deep it lies.
std::size_t pathElementCount(const std::filesystem::path& path);

// The refusal of a folder that cannot be listed, before the platform's error and the folder
// (base/file_failure.h).
inline constexpr std::string_view folderUnreadableText = "Ordner kann nicht gelesen werden";

}  // namespace sqm
