// The check before a folder is renamed with its mean: the FITS files in it must still be
// exactly the images the mean was computed from.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/ordered_reads.h"
#include "plan/folder_moves.h"
#include "plan/plan_records.h"

namespace sqm {

// The plan's images (items that are not folders) sorted by the key of their source path, so
// the images in and below one folder are one contiguous range. Sources never change during a
// run, so one index serves every folder of it.
class ImageIndex {
public:
    explicit ImageIndex(const std::vector<PlanItem>& items);

    // Positions in the plan of the images whose source lies in or below folder; a superset of
    // what isWithin accepts, which the caller still applies.
    std::vector<std::size_t> imagesWithin(const std::filesystem::path& folder) const;

private:
    std::vector<std::pair<std::string, std::size_t>> keys_;
};

// Throws sqm::Error unless the FITS files in folder.source (and below it when the folder
// includes subfolders) are exactly the plan's images of that folder, each with its recorded
// stamp and at the place it has now. done holds the folder renames this run has made so far,
// in plan order. A folder that cannot be listed throws sqm::Error with its path and cause.
// Up to `readers` files are stamped at once; the outcome does not depend on it.
void checkFolderContents(const std::vector<PlanItem>& items, const PlanItem& folder, const ImageIndex& index,
                         const FolderMoves& done, std::size_t readers = defaultReaders);

}  // namespace sqm
