// The observer's place on Earth, as the sun and the moon are seen from it, and the text the user
// gives it in.
#pragma once

#include <string_view>

namespace sqm {

struct ObserverSite {
    double latitude = 0;   // degrees north, -90..90
    double longitude = 0;  // degrees east, -180..180
    double elevation = 0;  // metres above sea level
};

// "LAT,LON" as the user gives it (--site, window option), each part as parseAngle reads it.
// Throws sqm::Error with a German message when it is not a site.
ObserverSite parseSiteOption(std::string_view text);

}  // namespace sqm
