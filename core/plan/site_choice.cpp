// Where the night was observed: the user's setting, the images' headers, a community log.
#include "plan/site_choice.h"

#include <cmath>
#include <set>
#include <string>

#include "base/angle.h"
#include "base/error.h"
#include "base/utf8.h"
#include "plan/naming.h"
#include "plan/site_cards.h"

namespace sqm {
namespace {

std::string_view trimSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string degreesText(double value, int decimals) { return formatFixed(value, decimals); }

// The sign turns into a hemisphere letter, O being the German Ost: latitude -33.5 and longitude
// 18.25 give 33.5000° S, 18.2500° O. Zero counts as N and O.
std::string siteText(const ObserverSite& site) {
    return degreesText(std::abs(site.latitude), 4) + "\xC2\xB0 " + (site.latitude < 0 ? "S" : "N") + ", " +
           degreesText(std::abs(site.longitude), 4) + "\xC2\xB0 " + (site.longitude < 0 ? "W" : "O");
}

// Returns null when the keyword is absent. The pointer refers into cards, so it holds only while
// that vector lives unchanged.
const std::string* cardValue(const std::vector<std::pair<std::string, std::string>>& cards, std::string_view keyword) {
    const std::string* found = nullptr;
    // A keyword written twice counts with its last card, as everywhere in the header reader.
    for (const auto& [name, value] : cards) {
        if (name == keyword) found = &value;
    }
    return found;
}

std::string quoted(const std::string& text) {
    // Bad values come from outside: keep the note short and on one line.
    std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return "\"" + shown + "\"";
}

// One limit for header and log notes together.
constexpr std::size_t maxNotes = 10;

// The key decides what counts as the same problem, so a fault repeated through a whole night of
// images is noted once, with the first file that showed it. Once the list is full, further notes
// are dropped.
void addNote(SiteChoice& choice, std::set<std::string>& seen, const std::string& key, std::string note) {
    if (choice.notes.size() >= maxNotes || !seen.insert(key).second) return;
    choice.notes.push_back(std::move(note));
}

}  // namespace

// The first usable source ends the search at once. Notes gathered before that point stay in the
// result, so a site from a log can still come with notes about bad headers.
SiteChoice chooseSite(const Plan& plan, const std::optional<ObserverSite>& userSite) {
    SiteChoice choice;
    if (userSite) {
        choice.site = *userSite;
        choice.source = SiteSource::Option;
        choice.text = "Standort " + siteText(*userSite) + " (eigene Einstellung)";
        return choice;
    }
    std::set<std::string> seen;
    for (const PlanItem& item : plan.items) {
        // Items are tried in plan order, and each image goes through all conventions before the
        // next image is looked at.
        if (item.isFolder || item.siteCards.empty()) continue;
        const std::string file = toUtf8(item.source.filename());
        for (const SiteKeywords& pair : siteKeywordConventions) {
            const std::string* latitudeText = cardValue(item.siteCards, pair.latitude);
            const std::string* longitudeText = cardValue(item.siteCards, pair.longitude);
            // A convention the header doesn't use at all is normal and gets no note; only half a
            // pair does.
            if (!latitudeText && !longitudeText) continue;
            const std::string names = std::string(pair.latitude) + "/" + std::string(pair.longitude);
            if (!latitudeText || !longitudeText) {
                // The key leaves out the file name, so many images with the same half pair share
                // one note.
                addNote(choice, seen, names + " half",
                        names + " unvollstaendig in " + file + "; Standort daraus ignoriert.");
                continue;
            }
            const auto latitude = parseAngle(*latitudeText, 90);
            const auto longitude = parseAngle(*longitudeText, 180);
            if (!latitude || !longitude) {
                // Here the key holds both raw values, so a different bad value gets its own note.
                // The line break keeps the two texts apart: "1" with "23" and "12" with "3" stay
                // distinct.
                addNote(choice, seen, names + *latitudeText + "\n" + *longitudeText,
                        names + " ungueltig in " + file + ": " + quoted(*latitudeText) + ", " +
                            quoted(*longitudeText) + "; ignoriert.");
                continue;
            }
            // The height stays 0 when its card is absent or unusable; a bad height never costs the
            // site.
            ObserverSite site{*latitude, *longitude, 0};
            if (const std::string* elevationText = cardValue(item.siteCards, pair.elevation)) {
                // A height is a plain number of metres; one that is not is left out.
                if (const auto elevation = unsignedDecimal(trimSpace(*elevationText)); elevation && *elevation < 10000) {
                    site.elevation = *elevation;
                } else if (elevationText->size() > 1 && elevationText->front() == '-') {
                    // The minus is taken off here and put back on the result: "-28" gives -28,
                    // while "-600" is beyond the limit of 500 and leaves 0.
                    if (const auto below = unsignedDecimal(trimSpace(elevationText->substr(1))); below && *below < 500) {
                        site.elevation = -*below;
                    }
                }
            }
            choice.site = site;
            choice.source = SiteSource::Header;
            choice.text = "Standort " + siteText(site) + " (" + std::string(imageHeaderName(item)) + " " + names + ", " +
                          file + ")";
            return choice;
        }
    }
    // Reached only when no image gave a usable site. Origins and sources are matched by index, and
    // an origin without a source gets an empty file name.
    for (std::size_t index = 0; index < plan.measurements.origins.size(); ++index) {
        const ObservingSite& logSite = plan.measurements.origins[index].site;
        const std::string file =
            index < plan.measurements.sources.size() ? toUtf8(plan.measurements.sources[index].filename()) : "";
        if (logSite.latitude && logSite.longitude) {
            const ObserverSite site{*logSite.latitude, *logSite.longitude, logSite.elevation.value_or(0)};
            choice.site = site;
            choice.source = SiteSource::Log;
            choice.text = "Standort " + siteText(site) + " (Position-Zeile der Messdatei " + file + ")";
            return choice;
        }
        // A log without position text is passed over silently; the note is for text that gave no
        // complete coordinates. The index in the key gives each log its own note.
        if (!logSite.position.empty()) {
            addNote(choice, seen, "log" + std::to_string(index),
                    "Position-Zeile ungueltig in " + file + ": " + quoted(logSite.position) + "; ignoriert.");
        }
    }
    // The site stays unset and the source None; notes may still say why candidates were passed
    // over.
    choice.text = "Kein Standort bekannt: D\xC3\xA4mmerung und Mond brauchen einen Standort.";
    return choice;
}

}  // namespace sqm
