// Prints the core's sun and moon for a table of sites and nights, for scripts/verify_sky.py to
// hold against astropy: sun and moon altitudes every two hours and the twilight phases of
// each night, one line each, instants in Unix seconds.
#include <cstdio>

#include "chart/chart_model.h"
#include "time/instant.h"

namespace {

struct Site {
    const char* name;
    sqm::ObserverSite place;
};

// Vienna and La Palma for the users' own skies, Rovaniemi near the Arctic circle where the
// summer sun stays above -18 degrees all night, Sydney and Denver for the other hemispheres.
constexpr Site sites[] = {
    {"Wien", {48.2083, 16.3731, 170}},
    {"La Palma", {28.7606, -17.8816, 2396}},
    {"Rovaniemi", {66.5039, 25.7294, 80}},
    {"Sydney", {-33.8688, 151.2093, 40}},
    {"Denver", {39.7392, -104.9903, 1609}},
};

struct Date {
    int year, month, day;
};
constexpr Date dates[] = {{2024, 3, 10}, {2024, 6, 21}, {2024, 9, 18}, {2024, 12, 21}, {2025, 4, 13}};

}  // namespace

int main() {
    for (const Site& site : sites) {
        for (const Date& date : dates) {
            // From noon UTC of the date for a day: a whole night for Europe and Africa; the
            // others get parts of two nights, which is just as good a test.
            const double start = static_cast<double>(sqm::daysFromCivil(date.year, date.month, date.day)) * 86400 + 43200;
            const double end = start + 86400;
            for (double t = start; t <= end; t += 7200) {
                std::printf("alt %.6f %.6f %.1f %.0f %.6f %.6f\n", site.place.latitude, site.place.longitude,
                            site.place.elevation, t, sqm::sunAltitude(site.place, t), sqm::moonAltitude(site.place, t));
            }
            for (const sqm::SkyInterval& interval : sqm::skyPhases(site.place, start, end)) {
                std::printf("phase %.6f %.6f %.1f %.3f %.3f %d\n", site.place.latitude, site.place.longitude,
                            site.place.elevation, interval.start, interval.end, static_cast<int>(interval.phase));
            }
            std::printf("illumination %.0f %.6f\n", start + 43200, sqm::moonIllumination(start + 43200));
        }
    }
    return 0;
}
