/*
 * Combines the readings of several log files into one list ascending by instant, with one reading
 * per instant. Files are read in the order given and each is merged into the result so far, so a
 * reading's source index is its file's position in the path list. The first file that cannot be
 * read, or that contradicts an earlier one, ends the load with an exception.
 */
#include "csv/measurement_set.h"

#include <cmath>
#include <cstddef>
#include <exception>
#include <locale>
#include <sstream>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/utf8.h"
#include "csv/log_file.h"
#include "time/instant.h"

namespace sqm {
namespace {

constexpr double sameValueTolerance = 1e-7;

// The classic locale keeps the decimal point and leaves out digit grouping whatever the global
// locale is: 19.21 gives "19.210000".
std::string sixDecimals(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(6);
    out << value;
    return out.str();
}

// Merges the readings of file `index` into the ascending list of the files before it. The list
// is only replaced once the whole file has merged, so a conflict leaves nothing half merged.
void mergeInto(MeasurementSet& merged, std::vector<Measurement>&& incoming, std::size_t index) {
    std::vector<Measurement> result;
    result.reserve(merged.readings.size() + incoming.size());
    auto old = merged.readings.begin();
    const auto oldEnd = merged.readings.end();
    std::uint64_t duplicates = 0;
    for (Measurement& m : incoming) {
        m.sourceIndex = index;
        while (old != oldEnd && old->utc < m.utc) result.push_back(std::move(*old++));
        // The loop above stopped at the first old reading not before m, so one exact comparison
        // finds a shared instant.
        if (old != oldEnd && old->utc == m.utc) {
            if (std::fabs(old->mpsas - m.mpsas) > sameValueTolerance) {
                throw Error("Widerspruechliche SQM-Werte am " + formatUtc(m.utc) + " UTC in " +
                            toUtf8(merged.sources[old->sourceIndex]) + " (" + sixDecimals(old->mpsas) + ") und " +
                            toUtf8(merged.sources[index]) + " (" + sixDecimals(m.mpsas) +
                            "). Bitte CSV-Dateien pruefen.");
            }
            // The earlier file's reading wins, and `old` stays on it so that a later step still
            // copies it: old instants 10, 20, 30 with incoming 20, 25 give 10, 20, 25, 30 and one
            // duplicate.
            ++duplicates;
            continue;
        }
        result.push_back(std::move(m));
    }
    while (old != oldEnd) result.push_back(std::move(*old++));
    merged.readings = std::move(result);
    merged.identicalDuplicates += duplicates;
}

}  // namespace

MeasurementSet loadMeasurements(const std::vector<std::filesystem::path>& paths, TimeBase base,
                                double clockCorrectionMinutes) {
    if (paths.empty()) throw Error("Bitte mindestens eine Lumerix-CSV auswaehlen.");
    MeasurementSet merged;
    // Set before any merge, because the conflict message looks up both paths here by source index.
    merged.sources = paths;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        MeasurementSet file;
        try {
            file = readLogFile(paths[i], base, clockCorrectionMinutes);
        } catch (const std::exception& e) {
            throw Error("CSV " + toUtf8(paths[i]) + ": " + e.what());
        }
        merged.identicalDuplicates += file.identicalDuplicates;
        merged.rowsWithoutReading += file.rowsWithoutReading;
        merged.origins.push_back(file.origins.empty() ? LogOrigin{} : std::move(file.origins.front()));
        if (merged.readings.empty()) {
            for (Measurement& m : file.readings) m.sourceIndex = i;
            merged.readings = std::move(file.readings);
        } else {
            // Outside the try block, since a conflict message already names both files.
            mergeInto(merged, std::move(file.readings), i);
        }
    }
    return merged;
}

}  // namespace sqm
