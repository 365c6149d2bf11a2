// Decodes an undo protocol into its rows, for undo to validate and reverse.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plan/plan_records.h"

namespace sqm {

// One decoded row. line is its number as messages name it: the header line is 1, blank lines
// are not counted. The status is passed on unchecked; undo decides what it accepts.
// item carries source, target, sqm, stamp, isFolder, isHeaderRow and, in version 3, before,
// backupOffset and payloadHash; everything else keeps its default.
struct ProtocolEntry {
    std::uint64_t line = 0;
    std::string status;
    std::uint64_t id = 0;
    PlanItem item;
};

// The rows of a protocol file read whole (at most 64 MiB). An incomplete last line, left by an
// interrupted write, is ignored. A protocol with only its header line has no rows.
std::vector<ProtocolEntry> decodeProtocol(const std::filesystem::path& path);

// The same over a protocol's text.
std::vector<ProtocolEntry> decodeProtocolText(std::string text);

}  // namespace sqm
