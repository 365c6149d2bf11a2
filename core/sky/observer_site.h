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

// The site as people type it (--site, the chart window's field, the clock check): latitude and
// longitude separated by a comma ("48.2083,16.3731"), by a semicolon with decimal commas
// ("48,2083; 16,3731") or by blanks ("48.2083 16.3731", "48°12'30\" N 16°22'23\" O"), each part
// as parseAngle reads it; compass letters may also put the longitude first. Throws sqm::Error
// with a German message when it is not a site.
ObserverSite parseSiteOption(std::string_view text);

}  // namespace sqm
