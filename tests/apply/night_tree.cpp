/*
 * Reads a folder tree into a comparable map and classifies or cuts up its files, so that two
 * states of a night can be checked against each other.
 */
#include "night_tree.h"

#include "files/prepared_header.h"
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
            entry.mode = fs::symlink_status(item.path()).permissions();
        }
        tree[fs::relative(item.path(), root).generic_string()] = std::move(entry);
    }
    return tree;
}

bool isJournalName(const std::string& relative) {
    const std::string name = fs::path(relative).filename().string();
    return (name.starts_with("Velmora_") && name.ends_with(".csv")) || name.ends_with(".headers");
}

bool isTemporaryFileName(const std::string& relative) { return isTemporaryName(fs::path(relative)); }

std::string dataAfterPrimaryHeader(const std::string& fits) {
    for (std::size_t card = 0; card + 80 <= fits.size(); card += 80) {
        // The data starts at the next 2880-byte block after the one holding END: END at byte 2720
        // gives 2880, END at 2880 gives 5760. The padded keyword keeps longer names that begin
        // with END from matching.
        if (fits.compare(card, 8, "END     ") == 0) return fits.substr((card / 2880 + 1) * 2880);
    }
    return "(no primary header)";
}

}  // namespace sqm::test
