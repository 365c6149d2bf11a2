#include "sky/observer_site.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/angle.h"
#include "base/error.h"

namespace sqm {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimSpace(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::size_t count(std::string_view text, char c) {
    std::size_t n = 0;
    for (char each : text) n += each == c ? 1 : 0;
    return n;
}

std::string withDecimalPoints(std::string_view text) {
    std::string plain(text);
    for (char& c : plain) {
        if (c == ',') c = '.';
    }
    return plain;
}

struct SiteTexts {
    std::string latitude;
    std::string longitude;
};

// Without a comma or semicolon between them: after the latitude's N or S where one stands
// inside the text ("48 12 30 N 16 22 23 O"), otherwise half of the blank-separated fields each
// ("48.2083 16.3731", "48 12 30 16 22 23"). Commas there are decimal commas.
std::optional<SiteTexts> splitWithoutSeparator(std::string_view text) {
    const std::string plain = withDecimalPoints(text);
    for (std::size_t i = 1; i + 1 < plain.size(); ++i) {
        // "s" is the seconds' mark ("16d22m30s"); only a capital S is south.
        if (plain[i] != 'N' && plain[i] != 'n' && plain[i] != 'S') continue;
        const std::string_view rest = trimSpace(std::string_view(plain).substr(i + 1));
        if (!rest.empty()) return SiteTexts{plain.substr(0, i + 1), std::string(rest)};
    }
    std::vector<std::string_view> fields;
    std::string_view rest = plain;
    while (!(rest = trimSpace(rest)).empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !isBlank(rest[end])) ++end;
        fields.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    if (fields.empty() || fields.size() % 2 != 0) return std::nullopt;
    SiteTexts texts;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string& part = i < fields.size() / 2 ? texts.latitude : texts.longitude;
        if (!part.empty()) part += ' ';
        part += fields[i];
    }
    return texts;
}

// Where the user's text puts the two angles: around its one semicolon (then commas are
// decimal commas, "48,2083; 16,3731"), around its one comma ("48.2083,16.3731"), or, with
// neither, as splitWithoutSeparator finds them.
std::optional<SiteTexts> splitSite(std::string_view text) {
    const std::size_t semicolons = count(text, ';');
    if (semicolons == 1) {
        const std::size_t at = text.find(';');
        return SiteTexts{withDecimalPoints(text.substr(0, at)), withDecimalPoints(text.substr(at + 1))};
    }
    if (semicolons > 1) return std::nullopt;
    if (count(text, ',') == 1) {
        const std::size_t at = text.find(',');
        return SiteTexts{std::string(text.substr(0, at)), std::string(text.substr(at + 1))};
    }
    return splitWithoutSeparator(text);
}

char lastLetter(std::string_view text) {
    text = trimSpace(text);
    return text.empty() ? '\0' : text.back();
}

bool namesLongitude(char c) { return c == 'E' || c == 'e' || c == 'O' || c == 'o' || c == 'W' || c == 'w'; }
bool namesLatitude(char c) { return c == 'N' || c == 'n' || c == 'S'; }

}  // namespace

ObserverSite parseSiteOption(std::string_view text) {
    const std::string shown(trimSpace(text));
    const auto refuse = [&]() -> ObserverSite {
        throw Error("Ungueltiger Standort: \"" + shown +
                    "\" (erwartet BREITE,LAENGE in Grad, z. B. 48.2083,16.3731, 48,2083; 16,3731, 48.2083 16.3731 "
                    "oder 48 12 30 N 16 22 23 O).");
    };
    std::optional<SiteTexts> texts = splitSite(shown);
    if (!texts) return refuse();
    // Compass letters say which is which, also when the longitude comes first.
    if (namesLongitude(lastLetter(texts->latitude)) && namesLatitude(lastLetter(texts->longitude))) {
        std::swap(texts->latitude, texts->longitude);
    }
    if (namesLongitude(lastLetter(texts->latitude)) || namesLatitude(lastLetter(texts->longitude))) return refuse();
    const auto latitude = parseAngle(texts->latitude, 90);
    const auto longitude = parseAngle(texts->longitude, 180);
    if (!latitude || !longitude) return refuse();
    return ObserverSite{*latitude, *longitude, 0};
}

}  // namespace sqm
