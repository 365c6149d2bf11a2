// Text primitives shared by every reader and writer of delimited text: trimming, the CSV
// tokenizer and line writer, the bounded whole-file reader and the number parser.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sqm {

using CsvRow = std::vector<std::string>;
using CsvTable = std::vector<CsvRow>;

// The limit for reading a device log whole (64 MiB); the undo protocol, which grows with the
// night, has a larger limit of its own.
inline constexpr std::uint64_t maxInputFileBytes = 67108864;

// Copy without leading and trailing space, tab, CR and LF.
std::string trim(const std::string& text);
// The same cut as a view into text, for readers that need no copy.
std::string_view trimmed(std::string_view text);
bool isBlank(const std::string& text);

// Splits a whole CSV text into rows of untrimmed cells. Removes a leading UTF-8 byte-order
// mark from the caller's string. Blank rows never reach the table.
CsvTable splitCsv(std::string& text, char separator);

// One output line: every cell quoted, joined by ";", ended by CR LF.
std::string csvLine(const std::vector<std::string>& cells);

// The whole file, refused when larger than limit bytes.
std::string readWholeFile(const std::filesystem::path& path, std::uint64_t limit);

// Parses a decimal number (decimal comma and FITS "D" exponents allowed) with the classic
// locale. The text is trimmed and normalised in place; the message quotes it in that state.
double parseNumber(std::string& text);

}  // namespace sqm
