// What the tests that break apply and undo (a kill, a failing disk, a power cut) compare: every
// file and folder below a night with its bytes, time and mode, and an image's data.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace sqm::test {

// A file's bytes, modification time and permission bits; a folder by its presence only (its
// own times follow its contents).
struct NightEntry {
    bool isFolder = false;
    std::string bytes;
    std::filesystem::file_time_type mtime;
    std::filesystem::perms mode = std::filesystem::perms::none;
    friend bool operator==(const NightEntry&, const NightEntry&) = default;
};
// Relative path in generic form -> entry.
using NightTree = std::map<std::string, NightEntry>;

NightTree treeOf(const std::filesystem::path& root);

// Whether a relative path names an undo protocol or its header backup.
bool isJournalName(const std::string& relative);
// Whether a relative path names one of the temporary files of a header rewrite.
bool isTemporaryFileName(const std::string& relative);

// Everything after the header an SQM write replaces (the primary header, and a compressed
// image's table header): the image data, which no step may ever change.
std::string dataAfterHeader(const std::string& fits);

}  // namespace sqm::test
