// One selected log, whatever format it is written in.
#pragma once

#include <filesystem>

#include "csv/measurement.h"
#include "time/time_base.h"

namespace sqm {

// Reads the file once and hands it to the reader of its format: a community-standard log by its
// header's title or shape, a plain table by its header row's column names; every other file is
// read as a device CSV under the time base.
MeasurementSet readLogFile(const std::filesystem::path& path, TimeBase base, double clockCorrectionMinutes);

}  // namespace sqm
