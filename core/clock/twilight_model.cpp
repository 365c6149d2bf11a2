#include "clock/twilight_model.h"

#include <algorithm>
#include <cmath>

namespace sqm {
namespace {

// The sun's share at -1.5°, -2.5° ... -14.5°: the median clear-sky readings of each degree,
// less a dark site's floor of 21.5. Beyond both ends the curve goes on at its end slope.
constexpr double tableTop = -1.5;
constexpr double table[] = {8.1, 9.0, 10.0, 11.2, 12.55, 13.85, 15.2, 16.35, 17.45, 18.5, 19.45, 20.45, 21.4, 22.4};
constexpr int tableSize = sizeof(table) / sizeof(table[0]);

// A full moon high in the sky brightens the zenith to about 18 mag/arcsec²; the moon's light
// falls much faster than its lit fraction (a quarter moon gives about a tenth of a full one).
constexpr double fullMoonZenith = 18.0;

}  // namespace

double fluxOf(double magnitude) { return std::pow(10.0, -0.4 * magnitude); }
double magnitudeOf(double flux) { return -2.5 * std::log10(flux); }

double naturalTwilight(double sunAltitude) {
    const double position = (tableTop - sunAltitude);  // table index, fractional
    if (position <= 0) return table[0] + position * (table[1] - table[0]);
    if (position >= tableSize - 1) {
        return table[tableSize - 1] + (position - (tableSize - 1)) * (table[tableSize - 1] - table[tableSize - 2]);
    }
    const int index = static_cast<int>(position);
    const double fraction = position - index;
    return table[index] + fraction * (table[index + 1] - table[index]);
}

double naturalTwilightSlope(double sunAltitude) {
    const double position = std::clamp(tableTop - sunAltitude, 0.0, tableSize - 1.001);
    const int index = static_cast<int>(position);
    return -(table[index + 1] - table[index]);
}

double moonlightFlux(double moonAltitude, double illumination) {
    if (!(moonAltitude > 0) || !(illumination > 0)) return 0;
    const double phase = std::pow(std::min(illumination, 1.0), 3);
    return fluxOf(fullMoonZenith) * phase * std::sin(moonAltitude * 3.141592653589793 / 180) / std::sin(60 * 3.141592653589793 / 180);
}

}  // namespace sqm
