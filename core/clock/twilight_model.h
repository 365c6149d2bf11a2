// The sky of a clear twilight as a zenith-pointing meter sees it: the sun's light by its
// altitude, the night's own floor and the moon's light added as fluxes. The twilight estimate
// fits a log's dusk and dawn against it.
#pragma once

namespace sqm {

// The sun's share of a clear zenith sky in mag/arcsec² at its altitude in degrees, without the
// night's floor and the moon. Measured on clear nights at dark and town sites from 32° to 53°
// north; the sites agree to a few tenths of a magnitude between -3° and -13°.
double naturalTwilight(double sunAltitude);
// Its change in magnitudes per degree of altitude (negative: the sky darkens as the sun sinks).
double naturalTwilightSlope(double sunAltitude);

// The moon's light at the zenith as a flux in units of 10^(-0.4 m), by its altitude and
// illuminated fraction; zero below the horizon. A model to within about a factor of two: the
// estimate widens its uncertainty by as much.
double moonlightFlux(double moonAltitude, double illumination);

// Magnitudes and fluxes in the units above.
double fluxOf(double magnitude);
double magnitudeOf(double flux);

}  // namespace sqm
