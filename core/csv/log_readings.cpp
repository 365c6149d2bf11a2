#include "csv/log_readings.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <utility>

#include "base/error.h"
#include "time/instant.h"

namespace sqm {
namespace {

// Readings closer than this are the same reading written twice.
constexpr double sameValueTolerance = 1e-7;

constexpr const char* contradictionMessage = "Widerspruechliche mpsas-Werte zur selben Uhrzeit.";

// The value as short as it reads back exactly, so that 19.21 stays "19.21" and a float32's
// 19.2000007629395 is not rounded into agreement with another row.
std::string shortest(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("?");
}

// The node where a reading of `utc` belongs, and whether one is there already.
std::map<double, KeptReading>::iterator placeOf(std::map<double, KeptReading>& kept, double utc, bool& present) {
    present = false;
    // Logs are written in time order, so the end is the usual place and needs no search.
    if (kept.empty() || std::prev(kept.end())->first < utc) return kept.end();
    const auto hint = kept.lower_bound(utc);
    present = hint != kept.end() && hint->first == utc;
    return hint;
}

}  // namespace

void keepReading(LogReadings& readings, double utc, double mpsas, std::string localText) {
    if (mpsas < -10 || mpsas > 40) throw Error("Unplausibler mpsas-Wert (erwartet -10 bis 40).");
    bool present = false;
    const auto place = placeOf(readings.byInstant, utc, present);
    if (present) {
        if (std::fabs(place->second.reading.mpsas - mpsas) > sameValueTolerance) throw Error(contradictionMessage);
        ++readings.identicalDuplicates;
        return;
    }
    readings.byInstant.emplace_hint(place, utc, KeptReading{Measurement{utc, mpsas, std::move(localText), 0}, 0});
}

bool isLoggerMark(double mpsas) noexcept { return !(mpsas > 0 && mpsas <= 30); }

void keepLoggedReading(LogReadings& readings, double utc, double mpsas, std::string localText, std::uint64_t line) {
    if (isLoggerMark(mpsas)) {
        ++readings.rowsWithoutReading;
        return;
    }
    bool present = false;
    const auto place = placeOf(readings.byInstant, utc, present);
    if (present) {
        const KeptReading& kept = place->second;
        if (std::fabs(kept.reading.mpsas - mpsas) > sameValueTolerance) {
            if (!readings.firstClash) {
                readings.firstClash = ReadingClash{utc, kept.line, kept.reading.mpsas, line, mpsas};
                readings.earliestClash = readings.latestClash = utc;
            }
            ++readings.clashCount;
            readings.earliestClash = std::fmin(readings.earliestClash, utc);
            readings.latestClash = std::fmax(readings.latestClash, utc);
            return;
        }
        ++readings.identicalDuplicates;
        return;
    }
    readings.byInstant.emplace_hint(place, utc, KeptReading{Measurement{utc, mpsas, std::move(localText), 0}, line});
}

void throwOnClashes(const LogReadings& readings) {
    if (!readings.firstClash) return;
    const ReadingClash& clash = *readings.firstClash;
    std::string message = "CSV-Zeile " + std::to_string(clash.line) + ": " + contradictionMessage + " " +
                          formatUtc(clash.utc) + " UTC: Zeile " + std::to_string(clash.keptLine) + " " +
                          shortest(clash.keptValue) + ", Zeile " + std::to_string(clash.line) + " " +
                          shortest(clash.value) + ".";
    // Loggers that write local time as UTC repeat the hour the clocks go back: many clashes
    // within one hour are that, and a single one says too little to blame the logger.
    if (readings.clashCount >= 2 && readings.latestClash - readings.earliestClash < 3600) {
        message += " Eine Stunde kommt doppelt vor: vermutlich schreibt der Logger die Zeitumstellung falsch.";
    }
    throw Error(message);
}

MeasurementSet finishReadings(LogReadings&& readings, const std::filesystem::path& path, LogOrigin origin) {
    auto& kept = readings.byInstant;
    if (kept.empty()) {
        std::string message = "Die CSV enthaelt keine Messwerte.";
        // A log of daylight alone holds rows, just none that measured the sky.
        if (readings.rowsWithoutReading > 0) {
            message += " " + std::to_string(readings.rowsWithoutReading) +
                       " Zeilen ohne Messwert (Tag, Saettigung oder Platzhalter).";
        }
        throw Error(message);
    }
    MeasurementSet set;
    set.readings.reserve(kept.size());
    // Node by node, so the map's memory is handed back while the list grows.
    while (!kept.empty()) set.readings.push_back(std::move(kept.extract(kept.begin()).mapped().reading));
    set.identicalDuplicates = readings.identicalDuplicates;
    set.rowsWithoutReading = readings.rowsWithoutReading;
    set.sources.push_back(path);
    set.origins.push_back(std::move(origin));
    return set;
}

}  // namespace sqm
