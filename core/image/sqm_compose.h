// The image with the SQM card in its own header, composed without writing the image: the new
// header span when it takes the old one's bytes (written in place), else a whole new file
// beside the image (atomically replacing it). The format is told by the span's first bytes.
#pragma once

#include <filesystem>
#include <string>

#include "files/prepared_header.h"
#include "files/stamp.h"
#include "fits/sqm_header.h"
#include "fits/sqm_writer.h"

namespace sqm {

// The new span drafted from the old one alone, before the image is read: its length decides
// between the two ways of writing. Throws sqm::Error.
std::string draftImageSqmHeader(const std::string& span, double value);

// The new span of the old one's length and the hash of everything behind it, from one read of
// the image, which must still have previewStamp and begin with span. An XISF span that must grow
// comes out longer; only prepareImageSqm can write that one. Throws sqm::Error.
SqmHeader composeImageSqmHeader(const std::filesystem::path& image, const Stamp& previewStamp,
                                const std::string& span, double value);

// The rewritten copy of an image whose header needs more room (as prepareSqm). An XISF image's
// blocks all move on by the same multiple of their alignment and keep their bytes.
void prepareImageSqm(PreparedHeader& prepared, const std::filesystem::path& image, const Stamp& previewStamp,
                     const std::string& span, double value);

}  // namespace sqm
