// An XISF image's FITSKeyword elements as the 80-byte FITS cards the card readers above the
// image seam scan (sky-quality and site cards), and as a parsed FITS header for the exposure's
// instant. Values with FITS quotes stay strings; values without them (as INDI writes them) are
// numbers or logicals when they read as such and strings otherwise.
#pragma once

#include <string>
#include <string_view>

#include "fits/exposure_time.h"
#include "fits/fits_header.h"
#include "xisf/xisf_header.h"

namespace sqm {

// The keywords as cards, ending in an END card. A keyword that fits no card (a name longer than
// eight characters, a value longer than a card) is left out.
std::string xisfCards(const XisfHeader& header);

// The instant of the exposure: from the FITSKeyword cards, where a start, middle or end time
// and the exposure's duration missing there are taken from the properties
// Observation:Time:Start, Observation:Time:End and Instrument:ExposureTime. The source text
// names what was used ("FITSKeyword DATE-OBS + EXPTIME/2", "Property Observation:Time:Start +
// Property Instrument:ExposureTime/2"). Throws sqm::Error as the FITS reading does.
ReferenceTime xisfExposureTime(const XisfHeader& header, const ExposureOptions& options);

}  // namespace sqm
