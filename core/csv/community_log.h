// Reading the community-standard text format for skyglow observations (IDA/NSBM 1.0), in which
// meters, their makers' logger software and the network photometers publish their readings: a
// header of "#" lines up to "# END OF HEADER", then one ";"-separated row per reading with the
// instant in UTC.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "csv/measurement.h"

namespace sqm {

// True when the first line of the bytes, after an optional UTF-8 byte-order mark, begins like
// a community-standard log.
bool isCommunityLog(std::string_view text) noexcept;

// The readings of one community-standard log, ascending by instant, sourceIndex 0, sources
// {path}, origins {the format and the header's observing site}. The instant is the row's UTC
// cell plus the clock correction; no time base applies. A faulty file throws sqm::Error and
// yields nothing; messages about a data row begin with "CSV-Zeile " + line number + ": ".
MeasurementSet parseCommunityLog(std::string text, const std::filesystem::path& path,
                                 double clockCorrectionMinutes);

}  // namespace sqm
