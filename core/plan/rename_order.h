// The order in which a plan's folders are renamed.
#pragma once

#include <vector>

#include "plan/plan_records.h"

namespace sqm {

// The folders deepest first, folders of one depth in the order given: every rename then still
// finds its folder under the name the preview saw.
std::vector<PlanItem> inRenameOrder(std::vector<PlanItem> folders);

}  // namespace sqm
