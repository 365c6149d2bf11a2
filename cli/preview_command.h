// velmora preview: builds the preview of the given logs and folders, shows it as a table and
// optionally saves it as the preview CSV export.
#pragma once

#include <filesystem>
#include <vector>

#include "options.h"

namespace sqm::cli {

// Returns the exit status: 0 preview built, 1 refused or ended by an error.
int runPreviewCommand(const CommandLine& line);

// The preview of the options, with its running count on standard error when that is a terminal.
Plan buildPreviewShowingProgress(const RunOptions& options);

// The checked name of the preview export, empty when none was asked for. Settled before
// anything is read, so a refused name runs nothing.
std::filesystem::path settledExportPath(const CommandLine& line);

// Builds the preview, prints its table and writes the export to exportPath unless it is empty.
Plan showPreview(const CommandLine& line, const std::filesystem::path& exportPath);

}  // namespace sqm::cli
