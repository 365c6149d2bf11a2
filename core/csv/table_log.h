// Reading a plain table of readings, as observatories' exports and analysis scripts write them:
// one date-time column and one sky-brightness column, found by their names in the header row,
// separated by ",", ";" or tab.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "csv/measurement.h"
#include "time/time_base.h"

namespace sqm {

// True when the text is a plain table: its header row (the first line that is not a "#"
// comment, or a "#" line that itself names the columns) names a date-time column and a value
// column, and the first line is not a device CSV's header (date, time, mpsas), which keeps its
// own reader.
bool isPlainTable(std::string_view text);

// The readings of one plain table, ascending by instant, sourceIndex 0, sources {path},
// origins {PlainTable}. The date-time column is UTC when it is named so (utc, ut, time_utc) or
// its value carries a zone; otherwise it follows the time base. A logger's mark (an empty cell,
// 0 or below, above 30) is counted and left out. A faulty file throws sqm::Error and yields
// nothing; messages about a data row begin with "CSV-Zeile " + line number + ": ".
MeasurementSet parsePlainTable(std::string text, const std::filesystem::path& path, TimeBase base,
                               double clockCorrectionMinutes);

}  // namespace sqm
