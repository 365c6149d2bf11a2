// Carries out a preview's plan: rewrites FITS headers and renames images and folders, item by
// item, journalling every change before and after it.
#pragma once

#include "change/apply_result.h"
#include "plan/plan_records.h"

namespace sqm {

// Applies the Ready items of plan in plan order. Throws only before the first change (logs
// changed since the preview, nothing to do, protocol not creatable); a failure of one item is
// reported in that item, and a journal failure stops the run with stopMessage set.
ApplyResult applyPlan(Plan plan, const ProgressCallback& progress = {});

}  // namespace sqm
