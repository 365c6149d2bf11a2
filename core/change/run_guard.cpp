/*
 * Collects one handle per distinct folder for the caller to keep, and separately sweeps the parent
 * folders of a list of images for leftover temporaries.
 */
#include "change/run_guard.h"

#include <set>

#include "base/error.h"
#include "base/utf8.h"
#include "files/prepared_header.h"

namespace sqm {

std::vector<os::File> holdFolders(const std::vector<std::filesystem::path>& folders) {
    std::vector<os::File> holds;
    // A second hold of the same folder by this run would be refused like another run's.
    std::set<std::filesystem::path> seen;
    for (const auto& folder : folders) {
        if (!seen.insert(folder).second) continue;
        try {
            holds.push_back(os::holdFolder(folder));
        } catch (const os::OsError& error) {
            // Any other error just leaves this folder without a handle. The throw below discards
            // the handles taken so far, so the caller never gets a partial set.
            if (error.code() != os::File::inUseCode) continue;
            throw Error("Der Ordner " + toUtf8(folder) +
                        " wird gerade von einem anderen Velmora-Vorgang geaendert. Bitte warten, bis dieser "
                        "beendet ist.");
        }
    }
    return holds;
}

std::uint64_t removeLeftoversBeside(const std::vector<std::filesystem::path>& images) {
    // Two images in one folder lead to a single sweep of it.
    std::set<std::filesystem::path> folders;
    for (const auto& image : images) folders.insert(image.parent_path());
    std::uint64_t removed = 0;
    for (const auto& folder : folders) removed += removeLeftoverTemporaries(folder);
    return removed;
}

}  // namespace sqm
