#include "change/folder_contents.h"

#include <algorithm>
#include <map>

#include "base/error.h"
#include "base/ordered_reads.h"
#include "files/stamp.h"
#include "plan/image_listing.h"
#include "plan/naming.h"
#include "plan/paths.h"

namespace sqm {

ImageIndex::ImageIndex(const std::vector<PlanItem>& items) {
    for (std::size_t position = 0; position < items.size(); ++position) {
        if (!items[position].isFolder) keys_.emplace_back(pathKey(items[position].source), position);
    }
    std::sort(keys_.begin(), keys_.end());
}

std::vector<std::size_t> ImageIndex::imagesWithin(const std::filesystem::path& folder) const {
    const std::string folderKey = pathKey(folder);
    std::vector<std::size_t> positions;
    auto entry = std::lower_bound(keys_.begin(), keys_.end(), folderKey,
                                  [](const auto& element, const std::string& key) { return element.first < key; });
    for (; entry != keys_.end() && keyWithin(entry->first, folderKey); ++entry) positions.push_back(entry->second);
    // Plan order, so that the first of two images ending up at one path is the one reported.
    std::sort(positions.begin(), positions.end());
    return positions;
}

namespace {

bool belongsTo(const PlanItem& image, const PlanItem& folder) {
    if (folder.includesSubfolders) return isWithin(image.source, folder.source);
    return image.source.parent_path() == folder.source;
}

}  // namespace

void checkFolderContents(const std::vector<PlanItem>& items, const PlanItem& folder, const ImageIndex& index,
                         const FolderMoves& done, std::size_t readers) {
    std::map<std::filesystem::path, Stamp> expected;
    for (const std::size_t position : index.imagesWithin(folder.source)) {
        const PlanItem& image = items[position];
        if (!belongsTo(image, folder)) continue;
        // Where the image is now: renamed by this run or not, inside folders renamed before.
        std::filesystem::path now = done.followFrom(image.renameDone ? image.target : image.source);
        if (!expected.emplace(std::move(now), image.stamp).second) {
            throw Error("Mehrdeutiger FITS-Pfad nach Ordnerumbenennung; bitte neue Vorschau erstellen.");
        }
    }

    // The stamps are read on a pool and compared here in listing order, so the first file that
    // differs is the one named, as when they are read one after the other. Only expected files
    // are stamped: an unexpected one is refused without being read.
    const std::vector<std::filesystem::path> files = listImages(folder.source, folder.includesSubfolders);
    std::vector<Stamp> stamps(files.size());
    const auto read = [&](std::size_t i) {
        if (!expected.contains(files[i])) return;
        try {
            stamps[i] = fileStamp(files[i]);
        } catch (const Error& unreadable) {
            // The folder's row must say why it stays: it is the file inside, not the folder.
            throw Error("Ordner nicht umbenannt, weil eine Datei darin nicht lesbar ist: " +
                        std::string(unreadable.what()));
        }
    };
    std::size_t found = 0;
    const auto check = [&](std::size_t i) {
        const auto entry = expected.find(files[i]);
        if (entry == expected.end() || stamps[i] != entry->second) {
            throw Error("FITS-Inhalt des Ordners wurde seit der Vorschau veraendert; Mittelwert bitte neu berechnen.");
        }
        ++found;
    };
    readInOrder(files.size(), readers, read, check);
    if (found != expected.size()) {
        throw Error("FITS-Dateien fehlen seit der Vorschau; Mittelwert bitte neu berechnen.");
    }
}

}  // namespace sqm
