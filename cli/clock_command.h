// velmora clock: builds the preview of the given logs and folders and reads the meter's clock
// offset from the data (the capture program's meter cards, the images' sky backgrounds, the
// log's dusk and dawn). Reads only; nothing on disk changes.
#pragma once

#include <optional>

#include "options.h"

namespace sqm::cli {

// Returns the exit status: 0 check done (with or without a suggestion), 1 refused or ended by
// an error.
int runClockCommand(const CommandLine& line);

// After a preview, apply or chart: the cheap part of the check (no pixels read) and, when it
// suggests another correction than the one in use, its one hint line on standard error.
void writeClockHint(const Plan& plan, const std::optional<ObserverSite>& userSite);

}  // namespace sqm::cli
