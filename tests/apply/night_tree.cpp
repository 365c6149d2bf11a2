/*
 * Records a folder tree as a map from relative path to content, time and permissions, and tells
 * journal and temporary files apart by name.
 */
#include "night_tree.h"

#include "base/error.h"
#include "files/prepared_header.h"
#include "image/image_header.h"
#include "support/temp_folder.h"

namespace sqm::test {

namespace fs = std::filesystem;

NightTree treeOf(const fs::path& root) {
    NightTree tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        NightEntry entry;
        entry.isFolder = item.is_directory();
        if (!entry.isFolder) {
            entry.bytes = readFile(item.path());
            entry.mtime = fs::last_write_time(item.path());
            // symlink_status gives the permissions of a link itself, not of its target.
            entry.mode = fs::symlink_status(item.path()).permissions();
        }
        // The generic form uses forward slashes, so keys are the same on every platform.
        tree[fs::relative(item.path(), root).generic_string()] = std::move(entry);
    }
    return tree;
}

bool isJournalName(const std::string& relative) {
    const std::string name = fs::path(relative).filename().string();
    return (name.starts_with("Velmora_") && name.ends_with(".csv")) || name.ends_with(".headers");
}

bool isTemporaryFileName(const std::string& relative) { return isTemporaryName(fs::path(relative)); }

// Bytes without a readable header give a fixed marker, so the caller needs no error handling.
std::string dataAfterHeader(const std::string& fits) {
    try {
        return fits.substr(imageHeaderLength(fits));
    } catch (const Error&) {
        return "(no header)";
    }
}

}  // namespace sqm::test
