// Chooses the file name of a new undo protocol.
#pragma once

#include <cstdint>
#include <filesystem>

namespace sqm {

// The first free protocol name in folder for the current UTC time:
// Velmora_YYYY-MM-DD-hh-mm-ss.csv, then with "_1" .. "_9999" before the extension. A name is
// free only when neither it nor its ".headers" companion exists. The name is not reserved;
// creating the protocol fails if another process takes it first.
std::filesystem::path protocolPath(const std::filesystem::path& folder);

// True for a file name that protocolPath chooses: "Velmora_", then anything, and the
// protocol's extension.
bool isProtocolName(const std::filesystem::path& name);

// The same for a given instant in whole seconds since 1970 (UTC).
std::filesystem::path protocolPath(const std::filesystem::path& folder, std::int64_t utcSeconds);

}  // namespace sqm
