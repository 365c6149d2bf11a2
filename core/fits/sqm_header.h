// The new primary header of an image with the SQM card, computed from the image without writing
// anything, so that apply can put it over the old header when both take the same blocks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "files/stamp.h"

namespace sqm {

struct SqmHeader {
    std::string header;             // the new primary header, whole 2880-byte blocks
    std::uint64_t payloadHash = 0;  // FNV-1a of every byte behind the old primary header
};

// The header prepareSqm would give image, byte for byte, with the payload hash prepareSqm
// reports. The image must still have previewStamp and begin with previewHeader. Throws
// sqm::Error with prepareSqm's messages.
SqmHeader composeSqmHeader(const std::filesystem::path& image, const Stamp& previewStamp,
                           const std::string& previewHeader, double value);

}  // namespace sqm
