/*
 * Turns the text of a site into coordinates: the input is trimmed, split at its single comma, and
 * each half is read by parseAngle under its own limit in degrees. Every refusal here throws the
 * same error, quoting the trimmed input.
 */
#include "sky/observer_site.h"

#include <string>

#include "base/angle.h"
#include "base/error.h"

namespace sqm {
namespace {

std::string_view trimSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

ObserverSite parseSiteOption(std::string_view text) {
    // This copy owns the characters that both halves view and the message quotes, so it must
    // outlive the parsing.
    const std::string shown(trimSpace(text));
    const std::size_t comma = shown.find(',');
    const auto refuse = [&]() -> ObserverSite {
        throw Error("Ungueltiger Standort: \"" + shown +
                    "\" (erwartet BREITE,LAENGE in Grad, z. B. 48.2083,16.3731 oder \"+48 12 30,+16 22 23\").");
    };
    if (comma == std::string::npos || shown.find(',', comma + 1) != std::string::npos) return refuse();
    const auto latitude = parseAngle(std::string_view(shown).substr(0, comma), 90);
    const auto longitude = parseAngle(std::string_view(shown).substr(comma + 1), 180);
    if (!latitude || !longitude) return refuse();
    return ObserverSite{*latitude, *longitude, 0};
}

}  // namespace sqm
