// An XISF image whose header outgrows its room, rewritten as a copy beside it: the grown span,
// then the old file's bytes from its first block on, copied as read. The image itself is never
// written here; apply puts the copy in place by one atomic replace.
#pragma once

#include <filesystem>
#include <string>

#include "files/prepared_header.h"
#include "files/stamp.h"

namespace sqm {

// Fills prepared (which must be empty) with the copy and the FNV-1a hash of everything behind
// previewSpan (the bytes that only shift). The image must still have previewStamp and begin
// with previewSpan. Throws sqm::Error and then leaves nothing beside the image; the caller
// discards prepared whatever happens.
void prepareXisfSqm(PreparedHeader& prepared, const std::filesystem::path& image, const Stamp& previewStamp,
                    const std::string& previewSpan, double value);

}  // namespace sqm
