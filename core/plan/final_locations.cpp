#include "plan/final_locations.h"

namespace sqm {

// Only folders renamed later in the plan than the item can have moved it: folders come after
// their contents.
void setFinalLocations(std::vector<PlanItem>& items, const FolderMoves& renames,
                       const std::vector<std::size_t>& renamePositions) {
    std::size_t nextRename = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        while (nextRename < renamePositions.size() && renamePositions[nextRename] <= i) ++nextRename;
        PlanItem& item = items[i];
        item.currentPath = item.target;
        if (item.target.empty()) continue;
        if (item.status == ItemStatus::Skipped || item.status == ItemStatus::Failed) item.currentPath = item.source;
        item.currentPath = renames.followFrom(item.currentPath, nextRename);
    }
}

}  // namespace sqm
