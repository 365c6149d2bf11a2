#include "csv/log_file.h"

#include <string>
#include <utility>

#include "base/error.h"
#include "base/text.h"
#include "csv/community_log.h"
#include "csv/device_log.h"
#include "csv/table_log.h"

namespace sqm {

namespace {

constexpr std::string_view missingColumnPrefix = "CSV-Spalte fehlt: ";

}  // namespace

MeasurementSet readLogFile(const std::filesystem::path& path, TimeBase base, double clockCorrectionMinutes) {
    std::string text = readWholeFile(path, maxInputFileBytes);
    if (isCommunityLog(text)) return parseCommunityLog(std::move(text), path, clockCorrectionMinutes);
    if (isPlainTable(text)) return parsePlainTable(std::move(text), path, base, clockCorrectionMinutes);
    try {
        return parseDeviceCsv(std::move(text), path, base, clockCorrectionMinutes);
    } catch (const Error& missing) {
        // Neither of the other two kinds either: a missing device column means the user picked
        // some other CSV, and "date" alone does not tell them so.
        if (!std::string_view(missing.what()).starts_with(missingColumnPrefix)) throw;
        throw Error(std::string(missing.what()) + ". " + std::string(notALogText));
    }
}

}  // namespace sqm
