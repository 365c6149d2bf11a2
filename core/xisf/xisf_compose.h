// The XISF image with the SQM keyword, composed without writing the image: the new span, which
// takes the old one's bytes and goes over it in place, and the hash of everything behind it.
#pragma once

#include <filesystem>
#include <string>

#include "files/stamp.h"
#include "fits/sqm_header.h"

namespace sqm {

// The image must still have previewStamp and begin with previewSpan. Throws sqm::Error when it
// changed since the preview or cannot be read whole. A keyword that does not fit before the
// first block gives a longer span, which only a copy of the image can take (xisf_copy.h).
SqmHeader composeXisfSqm(const std::filesystem::path& image, const Stamp& previewStamp,
                         const std::string& previewSpan, double value);

}  // namespace sqm
