// The header writer as it was first built: the whole image in a CFITSIO memory file, the SQM
// card and fits_write_chksum applied there, the data compared once more with the disk. It is
// slow but follows CFITSIO all the way, so the fast writer is held to its bytes.
#pragma once

#include "files/stamp.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace sqm::test {

struct WholeImageResult {
    std::string file;  // the complete new file
    std::uint64_t payloadHash = 0;
};

// Throws sqm::Error with the writer's messages.
WholeImageResult writeSqmThroughWholeImage(const std::filesystem::path& image, const Stamp& previewStamp,
                                           const std::string& previewHeader, double value);

}  // namespace sqm::test
