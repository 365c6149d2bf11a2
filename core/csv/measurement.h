// The readings of the device logs as the rest of the system sees them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sqm {

// One reading of the sky-quality meter.
struct Measurement {
    double utc = 0;             // instant after time base and clock correction
    double mpsas = 0;           // sky brightness, -10..40 mag/arcsec²
    std::string localText;      // date cell + " " + time cell, trimmed, as read
    std::uint64_t sourceIndex = 0;  // index into MeasurementSet::sources
};

// The readings of one or more logs, strictly ascending by instant, one per instant.
struct MeasurementSet {
    std::vector<Measurement> readings;
    std::uint64_t identicalDuplicates = 0;
    std::vector<std::filesystem::path> sources;
};

}  // namespace sqm
