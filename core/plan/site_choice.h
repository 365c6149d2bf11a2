// Which site a night was observed from: the user's own setting, the images' headers, or a
// community log's Position line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plan/plan_records.h"
#include "sky/observer_site.h"

namespace sqm {

// Where the site of a chart came from, in the order it is looked for.
enum class SiteSource { None = 0, Option = 1, Header = 2, Log = 3 };

struct SiteChoice {
    std::optional<ObserverSite> site;
    SiteSource source = SiteSource::None;
    // Shown on the chart: the site and where it came from, or, without a site, that twilight
    // and moon need one.
    std::string text;
    // Values that were found but could not be used, each with where it was found; the chart
    // goes on without them.
    std::vector<std::string> notes;
};

// The site for a plan: the user's own setting, else the first image whose header names a
// usable site (SITELAT/SITELONG, OBSGEO-B/OBSGEO-L, LAT-OBS/LONG-OBS), else a community log's
// Position line. Bad values are skipped with a note.
SiteChoice chooseSite(const Plan& plan, const std::optional<ObserverSite>& userSite);

}  // namespace sqm
