#include "change/protocol_format.h"

#include <iomanip>
#include <locale>
#include <sstream>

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

int protocolVersionOfMagic(std::string_view magic) {
    if (magic == "VELMORA_V1") return 1;
    if (magic == "VELMORA_V2") return 2;
    if (magic == "VELMORA_V3") return 3;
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
