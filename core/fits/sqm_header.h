// The new primary header of an image with the SQM card, computed from the image without writing
// anything, so that apply can put it over the old header when both take the same blocks; and
// the steps the header writer shares with it.
#pragma once

#include "files/stamp.h"
#include "fits/payload_scan.h"
#include "platform/platform.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace sqm {

struct SqmHeader {
    std::string header;             // the new primary header, whole 2880-byte blocks
    std::uint64_t payloadHash = 0;  // FNV-1a of every byte behind the old primary header
};

// The header prepareSqm would give image, byte for byte, with the payload hash prepareSqm
// reports, from one sequential read of the image. The image must still have previewStamp and
// begin with previewHeader. Throws sqm::Error with prepareSqm's messages.
SqmHeader composeSqmHeader(const std::filesystem::path& image, const Stamp& previewStamp,
                           const std::string& previewHeader, double value);

// The image as the preview saw it: opened, checked to begin with previewHeader and to have
// previewStamp, and positioned behind the header. Throws sqm::Error.
os::File openAsPreviewed(const std::filesystem::path& image, const Stamp& previewStamp,
                         const std::string& previewHeader);

// The header with the SQM card as CFITSIO writes it into the old one, before the data is read.
struct SqmHeaderDraft {
    // The new header; when refreshChecksums its CHECKSUM and DATASUM still wait for the data's
    // sum, but it already has its final length.
    std::string header;
    bool refreshChecksums = false;
    PrimaryDataUnit dataUnit;  // as CFITSIO sizes it from the old header
};
SqmHeaderDraft draftSqmHeader(const std::string& previewHeader, double value);

// Reads everything behind the previewed header once (file positioned by openAsPreviewed,
// imageSize its stamped size), handing each piece to piece, and completes the draft. Throws
// sqm::Error when the data would not come out of CFITSIO unchanged or cannot be read whole.
SqmHeader completeSqmHeader(os::File& file, std::uint64_t imageSize, const std::string& previewHeader, double value,
                            const SqmHeaderDraft& draft, const PayloadPiece& piece = {});

}  // namespace sqm
