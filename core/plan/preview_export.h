// The preview as a CSV file for a spreadsheet: one line per plan item with status, old and new
// path, times, value, gap, time source, note and folder counts. Also the checks that keep the
// export from replacing a selected log (a device CSV or a community-standard log saved as .csv)
// or taking the name of an undo protocol; the window and the command line run the same checks.
#pragma once

#include <filesystem>
#include <vector>

#include "plan/plan_records.h"

namespace sqm {

// Writes the export (UTF-8 with byte-order mark, ";"-separated quoted cells, CR LF), creating
// or truncating the file. Throws sqm::Error; lines written before a failure stay in the file.
void exportPreviewCsv(const std::filesystem::path& path, const std::vector<PlanItem>& items);

// The chosen export name made absolute and normalised, after refusing a name that does not end
// in .csv, one that begins like an undo protocol, and any of the protected logs of either
// format, also when spelt differently. Throws sqm::Error with the refusal.
std::filesystem::path checkPreviewExportPath(const std::filesystem::path& chosen,
                                             const std::vector<std::filesystem::path>& protectedCsvFiles);

// True when the file begins with the byte-order mark and header line of a preview export, so
// that writing a new export over it loses nothing but an older export.
bool isPreviewExportFile(const std::filesystem::path& path);

}  // namespace sqm
