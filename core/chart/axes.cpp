// The chart's axes and its nights, in the time base of the preview list.
#include "chart/chart_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plan/naming.h"
#include "time/instant.h"

namespace sqm {
namespace {

constexpr double secondsPerDay = 86400;
constexpr double secondsPerHour = 3600;

// The UTC instant of a wall-clock time in the time base. Noon, the only time asked for, is
// never inside a clock change, so one correction settles it.
double utcOfLocal(double local, TimeBase base) {
    double utc = local - timeBaseOffset(local - secondsPerHour, base);
    const int offset = timeBaseOffset(utc, base);
    if (local - offset != utc) utc = local - offset;
    return utc;
}

// Refuses an instant whose UTC time or wall-clock time in the time base cannot be shown.
void checkShowable(double utc, TimeBase base) {
    utcFields(utc);
    utcFields(utc + timeBaseOffset(utc, base));
}

}  // namespace

NightSpan nightOf(double utc, TimeBase base) {
    const double local = utc + timeBaseOffset(utc, base);
    double noon = std::floor(local / secondsPerDay) * secondsPerDay + secondsPerDay / 2;
    if (local < noon) noon -= secondsPerDay;
    const NightSpan span{utcOfLocal(noon, base), utcOfLocal(noon + secondsPerDay, base)};
    // The instants the time base can show form one stretch, so with both ends the whole night
    // can be shown: its title, its hours and its markers.
    checkShowable(span.start, base);
    checkShowable(span.end, base);
    return span;
}

BrightnessAxis brightnessAxis(double lowest, double highest) {
    BrightnessAxis axis;
    if (std::isfinite(lowest) && std::isfinite(highest) && lowest <= highest) {
        const double pad = std::max(0.2, 0.05 * (highest - lowest));
        axis.bottom = std::floor((lowest - pad) * 2) / 2;
        axis.top = std::ceil((highest + pad) * 2) / 2;
        if (axis.top - axis.bottom < 1) {
            // Too flat a night would make noise look like weather: at least one magnitude,
            // added on the side where the values lie nearer to the edge.
            const double middle = (lowest + highest) / 2;
            if (middle - axis.bottom < axis.top - middle) {
                axis.bottom -= 0.5;
            } else {
                axis.top += 0.5;
            }
        }
    }
    const double range = axis.top - axis.bottom;
    const double step = range <= 4 ? 0.5 : range <= 10 ? 1 : range <= 20 ? 2 : 5;
    for (double value = std::ceil(axis.bottom / step) * step; value <= axis.top + 1e-9; value += step) {
        axis.ticks.push_back({value, formatFixed(value, 1)});
    }
    return axis;
}

std::vector<AxisTick> hourTicks(double start, double end, TimeBase base) {
    std::vector<AxisTick> ticks;
    // The offsets of every time base are whole hours, so whole UTC hours are whole local hours.
    for (double hour = std::ceil(start / secondsPerHour) * secondsPerHour; hour <= end; hour += secondsPerHour) {
        // An hour the time base cannot show gets no tick rather than a wrong label.
        const auto offset = shownOffset(hour, base);
        if (!offset) continue;
        const UtcFields fields = utcFields(hour + *offset);
        char label[8];
        std::snprintf(label, sizeof label, "%02d:00", fields.hour);
        ticks.push_back({hour, label});
    }
    return ticks;
}

}  // namespace sqm
