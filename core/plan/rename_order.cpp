/*
 * Puts the folders in order by sorting indices against path depths counted once beforehand, then
 * moves each item a single time into the result.
 */
#include "plan/rename_order.h"

#include <algorithm>
#include <cstddef>

#include "plan/paths.h"

namespace sqm {

std::vector<PlanItem> inRenameOrder(std::vector<PlanItem> folders) {
    std::vector<std::size_t> depth;
    depth.reserve(folders.size());
    for (const PlanItem& folder : folders) depth.push_back(pathElementCount(folder.source));
    std::vector<std::size_t> order(folders.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // With depths 2, 4, 2 the indices become 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&depth](std::size_t a, std::size_t b) { return depth[a] > depth[b]; });
    std::vector<PlanItem> sorted;
    sorted.reserve(folders.size());
    for (std::size_t index : order) sorted.push_back(std::move(folders[index]));
    return sorted;
}

}  // namespace sqm
