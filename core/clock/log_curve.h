// A curve sampled on an even grid of instants, read by linear interpolation in constant time:
// the clock check reads the log's curve and the sun's altitude at the same instants many
// thousand times over, once for every candidate correction.
#pragma once

#include <cmath>
#include <vector>

#include "csv/measurement.h"

namespace sqm {

struct EvenCurve {
    double start = 0;  // UTC of values[0]
    double step = 1;   // seconds between values
    std::vector<double> values;  // NaN where the curve has no value

    // NaN outside the curve and next to a point without a value.
    double at(double utc) const noexcept {
        const double position = (utc - start) / step;
        if (!(position >= 0) || position > static_cast<double>(values.size()) - 1) return NAN;
        const auto index = static_cast<std::size_t>(position);
        if (index + 1 >= values.size()) return values[index];
        const double fraction = position - static_cast<double>(index);
        return values[index] + fraction * (values[index + 1] - values[index]);
    }
};

// Readings further apart than this leave a gap: the meter was off or the log was interrupted.
inline constexpr double logCurveMaxGapSeconds = 600;

// The log's readings (ascending by instant) linearly joined on a grid of about six seconds;
// absent between readings more than logCurveMaxGapSeconds apart and outside the log. Then
// averaged over `window` seconds, and at least over three of the log's own intervals: read
// between its readings alone, the joined curve is smoother than at them, and a comparison
// would favour the corrections that fall between readings.
// Only the readings from `from` to `to` (UTC) are taken: a log of a year is read around the
// images' night alone.
EvenCurve logCurve(const std::vector<Measurement>& readings, double from, double to, double window = 0);

}  // namespace sqm
