// A sample of an XISF image's pixels for its sky background: the first <Image>'s first channel,
// its first plane, taken by the rule every format's sample follows (base/plane_sample.h), as
// the FITS sample takes the first plane of a cube. Samples are UInt8/16/32 or Float32/64 in the
// byte order the image names (little-endian unless it says big); NaN and infinities are blank.
//
// A block stored as it is is read in evenly spread pieces within the budget. A compressed block
// (zlib, LZ4, LZ4HC or Zstandard, each optionally byte-shuffled, in one piece or in subblocks)
// unpacks only as a whole, so it is read when it and what it unpacks to each fit in the
// budget's cap, and refused otherwise before anything is allocated for it.
#pragma once

#include <filesystem>

#include "base/plane_sample.h"

namespace sqm {

// Reads nothing beyond the budget and nothing beyond the image's block. Throws sqm::Error with
// a German message: the file cannot be opened or read, its header is refused (see
// xisf_header.h), its block lies outside the file or does not hold what geometry and sample
// format say, its codec or sample format is unknown, or the block does not unpack.
PixelSample sampleXisfPixels(const std::filesystem::path& image, const PixelSampleLimits& limits = {});

}  // namespace sqm
