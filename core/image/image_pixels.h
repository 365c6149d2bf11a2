// A sample of an image's pixels and the sky background it shows.
#pragma once

#include "fits/background_level.h"
#include "fits/pixel_sample.h"
