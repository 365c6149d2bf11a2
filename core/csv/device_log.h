// Reading one log of the sky-quality meter: separator detection, the columns "date", "time"
// and "mpsas", UTC instants under a time base and a clock correction, plausibility checks.
#pragma once

#include <filesystem>
#include <string>

#include "csv/measurement.h"
#include "time/time_base.h"

namespace sqm {

// The readings of one file, ascending by instant, sourceIndex 0, sources = {path}. Identical
// repetitions of an instant are counted and dropped, contradictory ones refused. A faulty file
// throws sqm::Error and yields nothing; messages about a data row begin with
// "CSV-Zeile " + row + ": ".
MeasurementSet readDeviceCsv(const std::filesystem::path& path, TimeBase base, double clockCorrectionMinutes);

// The same for a log's bytes already read; `path` only names the source.
MeasurementSet parseDeviceCsv(std::string text, const std::filesystem::path& path, TimeBase base,
                              double clockCorrectionMinutes);

// The separator of a log, decided from the bytes up to its first line end.
char detectSeparator(const std::string& text);

}  // namespace sqm
