#include "csv/log_file.h"

#include <string>
#include <utility>

#include "base/text.h"
#include "csv/community_log.h"
#include "csv/device_log.h"
#include "csv/table_log.h"

namespace sqm {

MeasurementSet readLogFile(const std::filesystem::path& path, TimeBase base, double clockCorrectionMinutes) {
    std::string text = readWholeFile(path, maxInputFileBytes);
    if (isCommunityLog(text)) return parseCommunityLog(std::move(text), path, clockCorrectionMinutes);
    if (isPlainTable(text)) return parsePlainTable(std::move(text), path, base, clockCorrectionMinutes);
    return parseDeviceCsv(std::move(text), path, base, clockCorrectionMinutes);
}

}  // namespace sqm
