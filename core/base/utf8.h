// Conversions between file-system paths (wide on Windows) and UTF-8 text, for messages,
// text comparisons and output files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sqm {

std::string toUtf8(const std::filesystem::path& path);
std::filesystem::path pathFromUtf8(std::string_view text);

// ASCII-only lower-casing (A-Z), used for header names, extensions and collision keys.
std::string asciiLower(std::string_view text);

}  // namespace sqm
