/*
 * Picks the site cards out of a raw header by keyword and parses just those, so that a malformed
 * card costs its own entry and no other.
 */
#include "plan/site_cards.h"

#include <cstring>

#include "image/header_cards.h"

namespace sqm {

std::vector<std::pair<std::string, std::string>> siteCards(std::string_view header) {
    std::vector<std::pair<std::string, std::string>> cards;
    forEachCard(header, [&](std::string_view card) {
        // The keyword field is eight characters padded with blanks, so "SITELAT " must be trimmed
        // before it can equal "SITELAT".
        std::string_view keyword = card.substr(0, 8);
        while (!keyword.empty() && keyword.back() == ' ') keyword.remove_suffix(1);
        bool wanted = false;
        for (const SiteKeywords& convention : siteKeywordConventions) {
            wanted = wanted || keyword == convention.latitude || keyword == convention.longitude ||
                     keyword == convention.elevation;
        }
        if (!wanted) return;
        try {
            // A fresh header per card gives a repeated keyword one entry for each card.
            FitsHeader parsed;
            parseCard(parsed, card);
            const auto value = parsed.values.find(std::string(keyword));
            if (value != parsed.values.end()) cards.emplace_back(value->first, value->second);
        } catch (...) {
            // A card this malformed gives no site; the chart looks at the next source.
        }
    });
    return cards;
}

}  // namespace sqm
