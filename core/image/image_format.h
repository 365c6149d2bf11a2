// Which format an image file holds: a file named .xisf is read as XISF (and refused with the
// reason when it is none), any other as what its first bytes say.
#pragma once

#include <filesystem>

#include "fits/block_reader.h"

namespace sqm {

// True when the file is named .xisf or begins with the XISF signature; the known start serves
// when it holds the first bytes. Any other file counts as FITS, whose reader reports why.
bool isXisfImage(const std::filesystem::path& path, const KnownStart& known);

}  // namespace sqm
