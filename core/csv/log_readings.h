// The readings of one log as its rows are read, whatever format it is written in: the value's
// range, one reading per instant, identical repetitions counted and contradictions refused. Both
// readers share these rules so that their messages cannot drift apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "csv/measurement.h"

namespace sqm {

struct LogReadings {
    std::map<double, Measurement> byInstant;
    std::uint64_t identicalDuplicates = 0;
};

// Keeps the reading with sourceIndex 0. Throws sqm::Error for a value outside -10..40 and for
// a value that differs from the one already kept for the same instant; an equal one (within
// 1e-7) is counted and dropped.
void keepReading(LogReadings& readings, double utc, double mpsas, std::string localText);

// The set of one file: the readings ascending by instant, sources {path}, origins {origin}.
// Throws sqm::Error when no reading was kept.
MeasurementSet finishReadings(LogReadings&& readings, const std::filesystem::path& path, LogOrigin origin);

}  // namespace sqm
