// Prepares a new version of a FITS image whose primary header carries the SQM card, as a
// temporary file beside the image; the image itself is never written here.
#pragma once

#include "files/prepared_header.h"
#include "files/stamp.h"

#include <filesystem>
#include <string>

namespace sqm {

// The comment of the SQM card.
inline constexpr const char* sqmCardComment = "[mag/arcsec^2] Sky brightness (Lumerix)";

// Fills prepared (which must be empty) with a temporary copy of image whose primary header
// holds exactly one numeric SQM card with value, and with the FNV-1a hash of everything behind
// the primary header. Everything behind the header is copied as read, in the same one pass that
// hashes it; existing CHECKSUM/DATASUM cards are recomputed. The image must still have
// previewStamp and begin with previewHeader. Throws sqm::Error and then leaves nothing beside
// the image; the caller discards prepared whatever happens.
void prepareSqm(PreparedHeader& prepared, const std::filesystem::path& image, const Stamp& previewStamp,
                const std::string& previewHeader, double value);

}  // namespace sqm
