// Merging the logs of several files (several nights, overlapping exports) into one set.
#pragma once

#include <filesystem>
#include <vector>

#include "csv/measurement.h"
#include "time/time_base.h"

namespace sqm {

// Reads every file in order, device CSVs and community-standard logs alike, and merges the
// readings by instant. A reading present in several files with the same value counts once and
// keeps the earliest file's text and index; differing values stop the read. Messages about one file begin with "CSV " + path + ": ".
MeasurementSet loadMeasurements(const std::vector<std::filesystem::path>& paths, TimeBase base,
                                double clockCorrectionMinutes);

}  // namespace sqm
