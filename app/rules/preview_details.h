// The text of the details pane for one preview row: full paths, the folder mean, the matched
// reading and its distance, the log it came from (and whether its instant is a community-standard
// log's UTC column), the sky value the capture program wrote into the header (the reading
// itself, or beside the log's) and a header card that was not used, the FITS time source and
// the note.
#pragma once

#include <string>

#include "plan/plan_records.h"

namespace sqm::ui {

// UTF-8, lines separated by CR LF as the multi-line edit expects. Throws sqm::Error when an
// instant cannot be shown.
std::string detailsText(const PlanItem& item);

}  // namespace sqm::ui
