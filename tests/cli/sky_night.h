// A night written from a model of the sky, for the clock check's command-line tests: a meter
// log whose clock may be off, and images whose sky backgrounds and MPSAS cards follow the same
// sky. Written in C++ (no script runs), so the same night appears on both builds.
#pragma once

#include <filesystem>

namespace sqm::test {

struct SkyNight {
    double meterClockAheadMinutes = 0;  // the log's stamps run this far ahead of the true time
    bool twilightInLog = true;          // the log covers sunset to sunrise; else only the images' span
    bool imagesInTwilight = true;           // the images go into dusk and dawn; else all in the dark
    bool mpsasCards = true;             // MPSAS (the meter's value when the image was saved)
    bool siteCards = true;              // SITELAT/SITELONG of Vienna
    bool xisf = false;                  // the images as XISF (their blocks lz4hc, byte-shuffled)
};

// The zenith sky of the model at a UTC instant (seconds since 1970), in mag/arcsec^2.
double modelSky(double utc);

// Writes folder/sqm.csv (a Lumerix log in local time, one reading a minute) and the images
// folder/M42/{Red,Green,Blue}/*.fits or *.xisf (taken in turn, 150 s apart) of 9 March 2024 at Vienna.
// A night that cannot decide has a log of the images' span only and images in the dark.
void writeSkyNight(const std::filesystem::path& folder, const SkyNight& night);

}  // namespace sqm::test
