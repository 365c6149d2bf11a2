// velmora chart: builds the preview of the given logs and folders, shows it like preview and
// saves the night chart as SVG.
#pragma once

#include "options.h"

namespace sqm::cli {

// Returns the exit status: 0 chart written, 1 refused or ended by an error.
int runChartCommand(const CommandLine& line);

}  // namespace sqm::cli
