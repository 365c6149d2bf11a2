// Where each item of a plan ends up once folders are renamed: the preview shows it before apply,
// and apply reports it after the renames it actually made.
#pragma once

#include <cstddef>
#include <vector>

#include "plan/folder_moves.h"
#include "plan/plan_records.h"

namespace sqm {

// Sets every item's currentPath: its target (its source when it is skipped or failed), moved
// along with every rename of `renames` made later in the plan than the item. renamePositions
// holds, ascending, the plan position of each of those renames, in the order they were added.
// An item without a target keeps an empty currentPath.
void setFinalLocations(std::vector<PlanItem>& items, const FolderMoves& renames,
                       const std::vector<std::size_t>& renamePositions);

}  // namespace sqm
