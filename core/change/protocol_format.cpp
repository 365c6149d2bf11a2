#include "change/protocol_format.h"

#include <iomanip>
#include <locale>
#include <sstream>

#include "base/csv_scan.h"
#include "plan/naming.h"

namespace sqm {

namespace {

// Columns in file order; a version uses a prefix of this list.
constexpr std::string_view columnNames[] = {
    "status", "id", "original_path", "new_path", "sqm_mpsas", "reference_utc", "measurement_utc",
    "gap_seconds", "size", "mtime", "identity_hash", "note", "kind", "before_size", "before_mtime",
    "before_hash", "backup_offset", "payload_hash",
};

}  // namespace

std::size_t intactProtocolLength(std::string_view text) {
    const std::size_t complete = completeCsvRecordsLength(text, ';');
    const std::size_t firstNul = text.find('\0');
    if (firstNul == std::string_view::npos) return complete;
    // The torn row starts after the last row that ended before its first NUL byte; behind its
    // last NUL byte at most its own line end may follow. The quoting there cannot be known (the
    // zeros may have taken an opening quote), so any further line feed counts as a further row.
    const std::size_t tornRowStart = completeCsvRecordsLength(text.substr(0, firstNul), ';');
    const std::string_view behindLastNul = text.substr(text.rfind('\0') + 1);
    const std::size_t lineFeed = behindLastNul.find('\n');
    const bool onlyTheTornRow = lineFeed == std::string_view::npos || lineFeed + 1 == behindLastNul.size();
    return onlyTheTornRow ? tornRowStart : complete;
}

int protocolVersionOfMagic(std::string_view magic) {
    if (magic == "VELMORA_V1") return 1;
    if (magic == "VELMORA_V2") return 2;
    if (magic == "VELMORA_V3") return 3;
    if (magic == "VELMORA_V4") return 4;
    return 0;
}

std::size_t protocolFieldCount(int version) {
    switch (version) {
        case 1: return 13;
        case 2: return 14;
        default: return 19;
    }
}

std::vector<std::string> protocolHeaderFields(int version) {
    std::vector<std::string> fields;
    fields.push_back("VELMORA_V" + std::to_string(version));
    const std::size_t count = protocolFieldCount(version);
    for (std::size_t i = 1; i < count; ++i) fields.emplace_back(columnNames[i - 1]);
    return fields;
}

std::string formatProtocolSqm(double sqm, int version) {
    if (version == 1) return formatFixed(sqm, 2);
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setprecision(17) << sqm;
    return out.str();
}

}  // namespace sqm
