// The readings of one log as its rows are read, whatever format it is written in: the value's
// range, one reading per instant, identical repetitions counted and contradictions refused. The
// readers share these rules so that their messages cannot drift apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "csv/measurement.h"

namespace sqm {

// Two rows of one file that give one instant different values.
struct ReadingClash {
    double utc = 0;
    std::uint64_t keptLine = 0;
    double keptValue = 0;
    std::uint64_t line = 0;
    double value = 0;
};

struct KeptReading {
    Measurement reading;
    std::uint64_t line = 0;  // where the reading stands in its file; 0 when not told
};

struct LogReadings {
    std::map<double, KeptReading> byInstant;
    std::uint64_t identicalDuplicates = 0;
    std::uint64_t rowsWithoutReading = 0;
    // The first clash of a reader that names its clashes, and the span of all of them.
    std::optional<ReadingClash> firstClash;
    std::uint64_t clashCount = 0;
    double earliestClash = 0;
    double latestClash = 0;
};

// Keeps the reading with sourceIndex 0. Throws sqm::Error for a value outside -10..40 and for
// a value that differs from the one already kept for the same instant; an equal one (within
// 1e-7) is counted and dropped.
void keepReading(LogReadings& readings, double utc, double mpsas, std::string localText);

// True when a logger wrote the value as a mark instead of a measurement: 0 or below (daylight,
// saturation, the placeholders -0.12 or 0.00) or above 30 (a sentinel such as 498.8; no night
// sky is that dark). The device CSV keeps its own range.
bool isLoggerMark(double mpsas) noexcept;

// The same for the readers of loggers' files, which know the row's line: a logger's mark is
// counted and left out, and a contradiction is recorded instead of thrown, so that the reader
// can go on to learn whether all its clashes share one hour (see throwOnClashes).
void keepLoggedReading(LogReadings& readings, double utc, double mpsas, std::string localText, std::uint64_t line);

// Throws the refusal of the first recorded clash, naming the instant, both lines and both
// values, and the likely cause when every clash of the file lies within one hour.
void throwOnClashes(const LogReadings& readings);

// The set of one file: the readings ascending by instant, sources {path}, origins {origin}.
// Throws sqm::Error when no reading was kept.
MeasurementSet finishReadings(LogReadings&& readings, const std::filesystem::path& path, LogOrigin origin);

}  // namespace sqm
