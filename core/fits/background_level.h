// The sky background of an image from a sample of its pixels: the sigma-clipped median, so
// stars, hot pixels and cosmic-ray hits, all far above the sky, do not move it.
#pragma once

#include <vector>

namespace sqm {

struct BackgroundClipping {
    double sigmas = 3;  // pixels further than this from the median, in robust sigmas, are left out
    int maxRounds = 5;  // rounds of clipping at most; it stops earlier once nothing more is left out
};

// The median of the values after clipping, each round from the median and the median absolute
// deviation (scaled to a normal distribution's sigma) of what the round before kept; values
// clipped once stay out. Non-finite values are ignored. Throws sqm::Error (German) when no
// finite value is left. Takes the values by value: it sorts them.
double backgroundLevel(std::vector<double> values, const BackgroundClipping& clipping = {});

}  // namespace sqm
