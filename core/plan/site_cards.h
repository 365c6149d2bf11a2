// The cards of a primary header that say where the images were taken, kept with each image
// for the night chart (which reads their values): capture programs write SITELAT/SITELONG,
// the FITS standard OBSGEO-B/OBSGEO-L, older software LAT-OBS/LONG-OBS, each with a height.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sqm {

// The keywords of one header convention for a site.
struct SiteKeywords {
    std::string_view latitude;
    std::string_view longitude;
    std::string_view elevation;
};

// The header conventions for a site, in the order the chart trusts them: the capture
// programs' SITELAT/SITELONG, the FITS standard's geodetic OBSGEO-B/OBSGEO-L, the older
// LAT-OBS/LONG-OBS. What is kept of a header and what the chart reads are both this list.
inline constexpr std::array<SiteKeywords, 3> siteKeywordConventions{{
    {"SITELAT", "SITELONG", "SITEELEV"},
    {"OBSGEO-B", "OBSGEO-L", "OBSGEO-H"},
    {"LAT-OBS", "LONG-OBS", "ALT-OBS"},
}};

// Keyword and unquoted, trimmed value text of each site card of the raw header bytes, in
// header order, up to the END card. Cards that do not parse are left out; never throws.
std::vector<std::pair<std::string, std::string>> siteCards(std::string_view header);

}  // namespace sqm
