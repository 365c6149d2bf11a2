// The sun and the moon as an observer sees them: altitudes, the moon's illuminated fraction and the
// phases of twilight by the sun's altitude. Instants are UTC seconds since 1970.
#pragma once

#include <vector>

#include "sky/observer_site.h"

namespace sqm {

// Geometric altitude of the sun's centre in degrees for an observer, without refraction.
double sunAltitude(const ObserverSite& site, double utc);
// Topocentric altitude of the moon's centre in degrees (parallax included, no refraction).
double moonAltitude(const ObserverSite& site, double utc);
// The sun's and the moon's altitudes at instants within about a day, as above to well under an
// arcsecond: the slowly turning parts of the observer's frame are taken once for all of them.
std::vector<double> sunAltitudes(const ObserverSite& site, const std::vector<double>& instants);
std::vector<double> moonAltitudes(const ObserverSite& site, const std::vector<double>& instants);

// Illuminated fraction of the moon's disc, 0..1.
double moonIllumination(double utc);

// The sky by the sun's altitude: above the horizon, civil (0..-6), nautical (-6..-12),
// astronomical (-12..-18) twilight, night (below -18).
enum class SkyPhase { Day = 0, Civil = 1, Nautical = 2, Astronomical = 3, Night = 4 };

struct SkyInterval {
    double start = 0;  // UTC
    double end = 0;
    SkyPhase phase = SkyPhase::Day;
};

// The phases between start and end, consecutive and covering the whole range; boundaries are
// found to within a few seconds.
std::vector<SkyInterval> skyPhases(const ObserverSite& site, double start, double end);

}  // namespace sqm
