// The raw primary header of a FITS file, its length in memory, and the test whether it
// already carries the SQM card the header writer would write.
#pragma once

#include "fits/block_reader.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace sqm {

inline constexpr std::uint64_t maxPrimaryHeaderBytes = 67108864;  // 64 MiB

// The whole blocks of the primary header, from the start of the file through the block that
// holds the END card.
std::string readPrimaryHeader(const std::filesystem::path& path);
// The same, taking the blocks inside the known start from memory.
std::string readPrimaryHeader(const std::filesystem::path& path, const KnownStart& known);

// Length in bytes (whole blocks) of the primary header at the start of a buffer of size bytes.
std::uint64_t primaryHeaderLength(const void* bytes, std::size_t size);
inline std::uint64_t primaryHeaderLength(std::string_view bytes) {
    return primaryHeaderLength(bytes.data(), bytes.size());
}

// True when the header holds exactly one SQM card, numeric, equal to value within 1e-12 and
// with "[mag/arcsec^2]" in its comment. Never throws for a bad SQM card.
bool headerHasSqm(std::string_view header, double value);

}  // namespace sqm
