// Where the real loggers' files and images lie that the tests read but the project does not
// ship: beside the checkout, in shared/realdata (see its SOURCES.md).
#pragma once

#include <cstdlib>
#include <filesystem>

namespace sqm::test {

// The folder, or empty when it is absent; tests skip then and say why.
inline std::filesystem::path realDataFolder() {
    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    if (!source) return {};
    const std::filesystem::path folder = std::filesystem::path(source) / ".." / "shared" / "realdata";
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : std::filesystem::path();
}

inline constexpr const char* realDataAbsent =
    "the real files of shared/realdata beside the checkout are absent (or VELMORA_SOURCE_DIR is not set)";

}  // namespace sqm::test
