// The instant of an exposure (its middle or its start) derived from a FITS header, in UTC.
#pragma once

#include "fits/block_reader.h"
#include "fits/fits_header.h"
#include "time/time_base.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace sqm {

// The two run options that decide how FITS times are read.
struct ExposureOptions {
    FitsTimeBase fitsTimeBase = FitsTimeBase::Automatic;
    // true: the middle of the exposure (start + EXPTIME / 2); false: its start.
    bool useExposureMid = true;
};

struct ReferenceTime {
    double instant = 0;      // seconds since 1970-01-01 00:00:00 UTC
    std::string sourceText;  // keyword used and its adjustment, e.g. "DATE-OBS + EXPTIME/2"
    int hdu = 0;             // HDU whose header yielded the instant (0 = primary; -1: XISF, no HDUs)
    // The exposure's duration (EXPTIME, else EXPOSURE, else EXP) of that header; absent when it
    // names none.
    std::optional<double> exposureSeconds;
};

// The reference instant of one merged HDU header; hdu is left 0. Throws sqm::Error when the
// header yields no usable instant.
ReferenceTime exposureTimeFromHeader(const FitsHeader& header, const ExposureOptions& options);

// The reference instant of the first HDU of the file whose header yields one, taking the
// headers inside the known start from memory.
ReferenceTime readExposureTime(const std::filesystem::path& path, const ExposureOptions& options,
                               const KnownStart& known);

// The instant of one date keyword; absent when the keyword is missing or empty, or a bare
// date without its companion time keyword. A text that does not parse is an error.
std::optional<double> timestampKeyword(const FitsHeader& header, const std::string& keyword, TimeBase base);

}  // namespace sqm
