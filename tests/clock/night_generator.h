// Generated nights for the clock check: a sky that follows the sun and the moon at a site (and
// an optional cloud), a meter's one-minute log whose clock is off by a known correction, and
// images every few minutes carrying the meter's value at the end of the exposure as MPSAS and a
// sky background in ADU per filter folder.
#pragma once

#include <optional>
#include <vector>

#include "clock/clock_check.h"
#include "plan/plan_records.h"
#include "sky/observer_site.h"

namespace sqm::test {

// 2024-03-10 00:00 UTC: the evening of a new moon.
inline constexpr double newMoonDay = 1710028800;
// 2024-03-17: first quarter; the moon is up at dusk and sets long before dawn.
inline constexpr double firstQuarterDay = newMoonDay + 7 * 86400;
// 2024-03-28: waning gibbous, rising in the evening's dark.
inline constexpr double moonriseDay = newMoonDay + 18 * 86400;

struct NightSettings {
    ObserverSite site{48.2, 16.4, 200};
    double day = newMoonDay;  // UTC midnight before the evening; the hours below count from it
    double logFrom = 15.5;    // hours
    double logTo = 30.5;
    double logStep = 60;  // seconds
    double logNoise = 0.01;
    double correction = 0;  // minutes: the total correction that sets the log's clock right
    double inUse = 0;       // minutes: the correction the plan was made with
    // From this hour on the log's clock is off by `jump` minutes more (a clock that was reset).
    std::optional<double> jumpAt;
    double jump = 0;
    // Minutes the images' own clock is ahead of UTC (a capture computer on local time).
    double imageClock = 0;
    double imagesFrom = 17.2;
    double imagesTo = 23;
    double cadence = 3;  // minutes
    double exposure = 120;  // seconds; 0: the headers name none
    double headerNoise = 0.01;
    bool moon = true;
    std::optional<double> cloudAt;  // hour of a passing cloud lit by the towns
    // The twilight as a clear sky has it (the natural twilight curve, a little off in level at
    // a site of its own, on the night's floor) instead of one falling evenly by the sun's
    // altitude; the floor may be a town's that dims at an hour.
    bool naturalSky = false;
    double twilightLevel = 0;  // magnitudes the site's twilight lies fainter than the curve
    double floor = 21.2;
    std::optional<double> townDimsAt;  // hour from which the floor is a magnitude fainter
    bool cloudyDusk = false;  // clouds drifting through the twilight, the sun's light in gaps
    bool cloudyDawn = false;
    std::vector<double> zeroPoints{25.0};  // one filter folder each, images taking turns
    double pedestal = 0;  // ADU
    double backgroundNoise = 0.003;  // relative
    unsigned seed = 1;
};

struct Night {
    ObserverSite site;  // the settings' own
    Plan plan;
    std::vector<ImageBackground> backgrounds;
};

Night makeNight(const NightSettings& settings);

}  // namespace sqm::test
