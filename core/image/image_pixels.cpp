/*
 * Picks the pixel sampler by format; with no known start passed, the format test may open the file
 * itself.
 */
#include "image/image_pixels.h"

#include "fits/pixel_sample.h"
#include "image/image_format.h"
#include "xisf/xisf_pixels.h"

namespace sqm {

PixelSample sampleImagePixels(const std::filesystem::path& image, const PixelSampleLimits& limits) {
    if (isXisfImage(image, {})) return sampleXisfPixels(image, limits);
    return samplePixels(image, limits);
}

}  // namespace sqm
