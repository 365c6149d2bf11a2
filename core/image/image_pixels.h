// A sample of an image's pixels and the sky background it shows, whatever the format: the
// sample of the format the file holds (FITS, plain or tile-compressed, or XISF, told as
// image_format.h tells them), all filling one record and measured by one rule.
#pragma once

#include <filesystem>

#include "base/plane_sample.h"
#include "fits/background_level.h"

namespace sqm {

// The sample of the image's first plane within the limits. Throws sqm::Error (German) as the
// format's sample does.
PixelSample sampleImagePixels(const std::filesystem::path& image, const PixelSampleLimits& limits = {});

}  // namespace sqm
