#include "plan/site_cards.h"

#include <array>
#include <cstring>

#include "fits/fits_header.h"

namespace sqm {

std::vector<std::pair<std::string, std::string>> siteCards(std::string_view header) {
    static constexpr std::array<std::string_view, 9> keywords = {
        "SITELAT", "SITELONG", "SITEELEV", "OBSGEO-B", "OBSGEO-L", "OBSGEO-H", "LAT-OBS", "LONG-OBS", "ALT-OBS"};
    std::vector<std::pair<std::string, std::string>> cards;
    for (std::size_t at = 0; at + fitsCardSize <= header.size(); at += fitsCardSize) {
        const std::string_view card = header.substr(at, fitsCardSize);
        if (card.substr(0, 8) == "END     ") break;
        std::string_view keyword = card.substr(0, 8);
        while (!keyword.empty() && keyword.back() == ' ') keyword.remove_suffix(1);
        bool wanted = false;
        for (std::string_view name : keywords) wanted = wanted || keyword == name;
        if (!wanted) continue;
        try {
            FitsHeader parsed;
            parseCard(parsed, card);
            const auto value = parsed.values.find(std::string(keyword));
            if (value != parsed.values.end()) cards.emplace_back(value->first, value->second);
        } catch (...) {
            // A card this malformed gives no site; the chart looks at the next source.
        }
    }
    return cards;
}

}  // namespace sqm
