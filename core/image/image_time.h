// The instant of an image's exposure, whatever the format: for FITS, plain or tile-compressed,
// the first HDU whose header (with the primary's keywords inherited) yields one.
#pragma once

#include "fits/exposure_time.h"
