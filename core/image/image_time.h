// The instant of an image's exposure, whatever the format: for FITS, plain or tile-compressed,
// the first HDU whose header (with the primary's keywords inherited) yields one; for XISF the
// first image's FITSKeyword elements, with its time properties standing in.
#pragma once

#include <filesystem>

#include "fits/block_reader.h"
#include "fits/exposure_time.h"

namespace sqm {

// The reference instant; hdu is -1 for a format without HDUs (XISF). Throws sqm::Error.
ReferenceTime readImageExposureTime(const std::filesystem::path& path, const ExposureOptions& options,
                                    const KnownStart& known);

}  // namespace sqm
