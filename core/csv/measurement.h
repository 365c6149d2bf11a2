// The readings of the logs as the rest of the system sees them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sqm {

// One reading of the sky-quality meter.
struct Measurement {
    double utc = 0;             // instant after time base and clock correction
    double mpsas = 0;           // sky brightness, -10..40 mag/arcsec²
    std::string localText;      // the row's local date and time, trimmed, as read
    std::uint64_t sourceIndex = 0;  // index into MeasurementSet::sources
};

// The format a log file is written in. A community-standard log carries its instants in UTC,
// so the CSV time base does not apply to it; a plain table's date-time column follows the time
// base unless its name or its values say UTC.
enum class LogFormat : std::uint8_t { DeviceCsv = 0, CommunityStandard = 1, PlainTable = 2 };

// Where a community-standard log was recorded, as its header says; kept for the night chart.
struct ObservingSite {
    std::string position;              // the "Position" line's value as written; empty when absent
    std::optional<double> latitude;    // degrees north; set together with longitude
    std::optional<double> longitude;   // degrees east
    std::optional<double> elevation;   // metres
    std::string localTimezone;         // e.g. "Europe/Vienna"; empty when absent
};

// What one source file is besides its readings.
struct LogOrigin {
    LogFormat format = LogFormat::DeviceCsv;
    ObservingSite site;  // community-standard logs only
};

// The readings of one or more logs, strictly ascending by instant, one per instant.
struct MeasurementSet {
    std::vector<Measurement> readings;
    std::uint64_t identicalDuplicates = 0;
    // Rows of loggers' files (community-standard logs, plain tables) whose value is a mark for
    // "no measurement": daylight, saturation, a placeholder, an empty cell.
    std::uint64_t rowsWithoutReading = 0;
    std::vector<std::filesystem::path> sources;
    // One per source, same order, once the logs are read; a source without entry (a set made
    // by hand) counts as a device CSV.
    std::vector<LogOrigin> origins;
};

// The format of source `index`; a device CSV when the set records none.
LogFormat formatOf(const MeasurementSet& set, std::uint64_t index) noexcept;

}  // namespace sqm
