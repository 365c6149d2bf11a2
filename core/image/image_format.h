// Which format an image file holds, told by its first bytes (the signature), not by its name:
// a renamed file is read as what it is.
#pragma once

#include <filesystem>

#include "fits/block_reader.h"

namespace sqm {

// True when the file begins with the XISF signature; the known start serves when it holds the
// first bytes. A file that cannot be read counts as FITS, whose reader reports why.
bool isXisfImage(const std::filesystem::path& path, const KnownStart& known);

}  // namespace sqm
