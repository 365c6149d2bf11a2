#include "app/rules/preview_details.h"

#include "base/utf8.h"
#include "plan/header_values.h"
#include "plan/naming.h"
#include "time/instant.h"

namespace sqm::ui {

std::string detailsText(const PlanItem& item) {
    // A warning stands first: the pane may show only its first lines.
    std::string text;
    if (const std::string warning = headerValueWarning(item); !warning.empty()) text = warning + "\r\n";
    text += "Original: " + toUtf8(item.source) + "\r\nNeu: " +
                       toUtf8(item.currentPath.empty() ? item.target : item.currentPath);
    if (item.isFolder && item.validCount > 0) {
        text += "\r\nMittlerer SQM-Wert: " + formatFixed(item.sqm, 3) + " mag/arcsec²  |  " +
                std::to_string(item.validCount) + " Aufnahmen  |  " + std::to_string(item.invalidCount) +
                " ohne gültige Zuordnung";
    }
    if (item.hasReading) {
        text += "\r\nAufnahme: " + formatUtc(item.exposureTime) + " UTC  |  Messung: " +
                formatUtc(item.readingTime) + " UTC  |  SQM " + formatFixed(item.sqm, 2) +
                " mpsas  |  Abstand " + formatFixed(item.gap, 3) + " s";
    }
    if (!item.csvFile.empty()) {
        text += "\r\nMesswert aus CSV: " + toUtf8(item.csvFile);
    }
    // The capture program's value: the reading itself, or the check beside the log's.
    if (const std::string line = headerValueLine(item); !line.empty()) text += "\r\n" + line;
    // A card that was not used says why, unless the note already does (a skipped image whose
    // header value could not stand in for the log's).
    if (!item.headerSkyNote.empty() && item.note.find(item.headerSkyNote) == std::string::npos) {
        text += "\r\n" + item.headerSkyNote;
    }
    if (item.hasReading && item.readingFromCommunityLog) {
        // A user who set a CSV time base must see that it did not apply to this reading.
        text += "\r\nMesszeit aus der UTC-Spalte des Community-Standard-Logs; die CSV-Zeitbasis gilt dafür "
                "nicht, die CSV-Uhrkorrektur schon.";
    }
    text += "\r\n";
    const std::string source = timeSourceText(item);
    text += source.empty() ? item.note : source + " | " + item.note;
    return text;
}

}  // namespace sqm::ui
