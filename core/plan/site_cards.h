// The cards of a primary header that say where the images were taken, kept with each image
// for the night chart (which reads their values): capture programs write SITELAT/SITELONG,
// the FITS standard OBSGEO-B/OBSGEO-L, older software LAT-OBS/LONG-OBS, each with a height.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sqm {

// Keyword and unquoted, trimmed value text of each site card of the raw header bytes, in
// header order, up to the END card. Cards that do not parse are left out; never throws.
std::vector<std::pair<std::string, std::string>> siteCards(std::string_view header);

}  // namespace sqm
