#include "plan/preview_export.h"

#include "base/error.h"
#include "base/text.h"
#include "base/utf8.h"
#include "files/prepared_header.h"
#include "plan/naming.h"
#include "plan/paths.h"
#include "platform/platform.h"
#include "time/instant.h"

#include <string>

namespace sqm {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The order is tied to the push order in itemCells. Changing a title also changes headerBytes, so
// isPreviewExportFile stops recognising exports written with the old titles.
const std::vector<std::string>& headerCells() {
    static const std::vector<std::string> cells{
        "Status",   "Originalname", "Neuer Name", "Aufnahme_UTC",       "Messung_UTC",    "SQM_mpsas",   "Zeitabstand_s",
        "FITS_Zeitquelle", "Hinweis", "Art",     "Gueltige_Aufnahmen", "Ohne_Zuordnung", "Messwert_CSV"};
    return cells;
}

std::vector<std::string> itemCells(const PlanItem& item) {
    std::vector<std::string> cells;
    cells.reserve(13);
    cells.emplace_back(statusText(item.status));
    cells.push_back(toUtf8(item.source));
    cells.push_back(toUtf8(item.currentPath.empty() ? item.target : item.currentPath));
    cells.push_back(item.hasReading ? formatUtc(item.exposureTime) : std::string());
    cells.push_back(item.hasReading ? formatUtc(item.readingTime) : std::string());
    if (item.hasReading || (item.isFolder && item.validCount > 0)) {
        cells.push_back(formatFixed(item.sqm, item.isFolder ? 3 : 2));
    } else {
        cells.emplace_back();
    }
    cells.push_back(item.hasReading ? formatFixed(item.gap, 3) : std::string());
    cells.push_back(timeSourceText(item));
    cells.push_back(noteWithRemark(item));
    // Compressed FITS is FITS to a spreadsheet; XISF is a format of its own.
    cells.emplace_back(item.isFolder ? "Ordner" : isXisfItem(item) ? "XISF" : "FITS");
    cells.push_back(item.isFolder ? std::to_string(item.validCount) : std::string());
    cells.push_back(item.isFolder ? std::to_string(item.invalidCount) : std::string());
    cells.push_back(toUtf8(item.csvFile));
    return cells;
}

std::string headerBytes() {
    return std::string(byteOrderMark) + csvLine(headerCells());
}

}  // namespace

void exportPreviewCsv(const std::filesystem::path& path, const std::vector<PlanItem>& items) {
    // The whole text first: a time that cannot be printed ends the export before the disk is
    // touched. The file then appears complete or not at all, and an earlier export under the
    // chosen name stays as it was when writing fails.
    std::string content = headerBytes();
    for (const auto& item : items) content += csvLine(itemCells(item));
    try {
        replaceWholeFile(path, content);
    } catch (const WholeFileNotCreated&) {
        throw Error("Vorschau-CSV kann nicht gespeichert werden.");
    } catch (const std::exception&) {
        throw Error("Vorschau-CSV konnte nicht vollstaendig gespeichert werden.");
    }
}

std::filesystem::path checkPreviewExportPath(const std::filesystem::path& chosen,
                                             const std::vector<std::filesystem::path>& protectedCsvFiles) {
    if (chosen.empty()) throw Error("Bitte als CSV-Datei speichern.");
    const std::filesystem::path path = canonicalPath(chosen);
    // Compared in lower case, so "Plan.CSV" is accepted too.
    if (asciiLower(toUtf8(path.extension())) != ".csv") throw Error("Bitte als CSV-Datei speichern.");
    if (asciiLower(toUtf8(path.filename())).starts_with("velmora_")) {
        throw Error("Bitte keinen Protokollnamen fuer den Vorschau-Export verwenden.");
    }
    const std::string key = asciiLower(toUtf8(path));
    for (const auto& csv : protectedCsvFiles) {
        if (csv.empty()) continue;
        // The lists hold what the user typed, so compare the spelling made absolute as well as
        // the literal text; sameFile catches links and other spellings of one file.
        const bool sameText = asciiLower(toUtf8(csv)) == key || asciiLower(toUtf8(canonicalPath(csv))) == key;
        if (sameText || os::sameFile(path, csv)) {
            throw Error("Eine Lumerix-Original-CSV darf nicht durch die Vorschau ersetzt werden.");
        }
    }
    return path;
}

// Compares only as many bytes as the signature has. A shorter file fails on the count, and a file
// that cannot be opened or read counts as no export, so false also covers "could not tell".
bool isPreviewExportFile(const std::filesystem::path& path) {
    const std::string expected = headerBytes();
    std::string start(expected.size(), '\0');
    try {
        os::File file = os::File::openRead(path);
        return file.readFully(start.data(), start.size()) == expected.size() && start == expected;
    } catch (const os::OsError&) {
        return false;
    }
}

}  // namespace sqm
