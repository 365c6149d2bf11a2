// velmora preview: builds the preview of the given logs and folders, shows it as a table and
// optionally saves it as the preview CSV export.
#pragma once

#include "options.h"

namespace sqm::cli {

// Returns the exit status: 0 preview built, 1 refused or ended by an error.
int runPreviewCommand(const CommandLine& line);

}  // namespace sqm::cli
