#include "support/night_tree.h"

#include <algorithm>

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

// An XISF header torn by a power cut mixes sectors of the old and the new XML and reads as
// neither; its blocks still lie where both name them, so the first position its text names
// tells where the data begins.
std::string dataAfterTornXisfHeader(const std::string& xisf) {
    const std::string_view marker = "location=\"attachment:";
    std::size_t first = std::string::npos;
    for (std::size_t at = xisf.find(marker); at != std::string::npos && at < 65536; at = xisf.find(marker, at + 1)) {
        std::size_t position = 0;
        std::size_t digit = at + marker.size();
        while (digit < xisf.size() && xisf[digit] >= '0' && xisf[digit] <= '9') {
            position = position * 10 + static_cast<std::size_t>(xisf[digit++] - '0');
        }
        first = std::min(first, position);
    }
    return first < xisf.size() ? xisf.substr(first) : std::string("(no header)");
}

std::string dataAfterHeader(const std::string& fits) {
    try {
        return fits.substr(imageHeaderLength(fits));
    } catch (const Error&) {
        if (fits.starts_with("XISF0100")) return dataAfterTornXisfHeader(fits);
        return "(no header)";
    }
}

}  // namespace sqm::test
