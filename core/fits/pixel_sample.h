// A sample of an image's pixels, read through CFITSIO without reading the whole image: evenly
// spread pieces of its first plane, as physical values (BZERO and BSCALE applied), with blank
// pixels (BLANK, NaN, infinities) left out. The image is the primary array, or the first image
// extension when the primary HDU has none, tile-compressed images included.
#pragma once

#include <filesystem>

#include "base/plane_sample.h"

namespace sqm {

// Reads nothing of the image's data beyond the budget and nothing beyond its HDU's declared end.
// Throws sqm::Error with a German message: the file cannot be opened or read, holds no image,
// is shorter than its header declares, or is damaged.
PixelSample samplePixels(const std::filesystem::path& image, const PixelSampleLimits& limits = {});

}  // namespace sqm
