/*
 * Builds the German texts shown around apply and undo, the help text, and the corrected input
 * lists after an undo. The functions keep no state: each takes its values and returns a new string
 * or record, and none of them touches the disk. The row counts of countReadyRows feed
 * applyConfirmationText, and the line made by changeResultText is meant to be passed on as the
 * result that changeStatusText and changeResultBoxText extend. The texts are joined as UTF-8, so
 * paths go through toUtf8 first, and line breaks inside them are CR LF.
 */
#include "app/change_texts.h"

#include "base/utf8.h"
#include "plan/paths.h"

namespace sqm::ui {

namespace {

// The kind that selects the apply wording in changeResultText; any other value gets the undo
// wording.
constexpr int applyKind = 1;

// The closing credit of the help text: who made the program and where it is published.
constexpr const char* creditLine = "Entwickelt von Korvant für Astrofotografinnen und Astrofotografen.";
constexpr const char* projectAddress = "https://www.korvant.de/velmora";

}  // namespace

// Counts just the rows with status Ready, split into folders and files. Three ready files, one
// ready folder and two rows in another status give files 3 and folders 1.
ReadyCounts countReadyRows(const std::vector<PlanItem>& rows) {
    ReadyCounts counts;
    for (const PlanItem& row : rows) {
        if (row.status == ItemStatus::Ready) {
            // The conditional yields the counter itself, not a copy, so the increment lands in the
            // chosen field.
            ++(row.isFolder ? counts.folders : counts.files);
        }
    }
    return counts;
}

std::string applyConfirmationText(const ReadyCounts& ready) {
    return std::to_string(ready.files) + " Dateien und " + std::to_string(ready.folders) +
           " Ordner wie in der Vorschau aktualisieren?\r\n\r\n"
           "Filterordner: jeweiliger Mittelwert. Jeder Objektordner erhält sein eigenes Gesamtmittel über alle "
           "Filter. Zwei Nachkommastellen.\r\n\r\n"
           "Bei aktivierter Header-Option wird SQM je Aufnahme in den FITS-Header geschrieben (mag/arcsec²). "
           "Die Bilddaten bleiben erhalten.\r\n\r\n"
           "Für den gesamten Vorgang wird ein Rückgängig-Protokoll erstellt. Das Protokoll liegt beim ersten "
           "Objektordner, bei dessen Umbenennung im übergeordneten Ordner.";
}

std::string undoConfirmationText(std::size_t readyEntries) {
    return std::to_string(readyEntries) +
           " Änderungen an Namen und FITS-Headern rückgängig machen?\r\n\r\n"
           "Bestehende Namen werden geschützt. Seitdem veränderte FITS-Dateien werden übersprungen.";
}

std::string undoNothingToDoText() {
    return "Keine Änderungen zum Wiederherstellen gefunden. Dateien wurden bereits wiederhergestellt, fehlen oder "
           "wurden verändert. Für Header muss auch die zugehörige .headers-Datei vorhanden sein.";
}

// For kind 1 with 12 successes and no failure the text is "12 Einträge aktualisiert · 0 Fehler".
// The failure count is written even when it is zero, and the nouns stay in the plural for a count
// of one.
std::string changeResultText(int kind, std::uint64_t succeeded, std::uint64_t failed) {
    return std::to_string(succeeded) + (kind == applyKind ? " Einträge aktualisiert" : " Änderungen wiederhergestellt") +
           " · " + std::to_string(failed) + " Fehler";
}

std::string changeStatusText(const std::string& result, const std::filesystem::path& protocol) {
    return result + " · Protokoll: " + sqm::toUtf8(protocol);
}

// A stop message takes the place of the protocol's path: the box then says that the protocol can
// be opened for undo, but not where it lies. With an empty stop message the result is closed with
// a full stop and the path follows on its own line.
std::string changeResultBoxText(const std::string& result, const std::string& stopMessage,
                                const std::filesystem::path& protocol) {
    if (!stopMessage.empty()) {
        return result + "\r\n\r\n" + stopMessage +
               "\r\n\r\nDas Protokoll enthält bereits gesicherte Zuordnungen und kann mit Rückgängig geöffnet werden.";
    }
    return result + ".\r\n\r\nProtokoll:\r\n" + sqm::toUtf8(protocol);
}

// The lists come in by value, so the caller's own lists stay as they are until it takes over the
// returned ones.
InputLists listsAfterUndo(InputLists lists, const std::vector<PlanItem>& undoRows) {
    for (const PlanItem& row : undoRows) {
        // File rows are passed over even when restored, and so are folders whose undo did not
        // reach Restored, since those still bear their present name.
        if (!row.isFolder || row.status != ItemStatus::Restored) {
            continue;
        }
        // Pointers let one loop change both lists in place; a braced list of the vectors
        // themselves would hold copies and the new paths would be lost.
        for (auto* list : {&lists.objectFolders, &lists.csvFiles}) {
            for (std::filesystem::path& path : *list) {
                // The arguments run from target to source because an undo goes backwards. With
                // target M31_SQM_20.85 and source M31, the entry M31_SQM_20.85/Red becomes
                // M31/Red. Each row works on the paths the rows before it left behind, so the row
                // order matters for nested folders.
                path = remapPath(path, row.target, row.source);
            }
        }
    }
    return lists;
}

std::string helpText() {
    // Each array element is one paragraph; neighbouring literals without a comma merge into one. A
    // comma dropped or added here therefore joins or splits paragraphs without any compile error.
    const char* const paragraphs[] = {
        "Velmora 1.5.0 · Korvant",
        "1. CSV-Dateien und Objektordner hinzufügen oder ins Fenster ziehen. Strg/Shift wählt mehrere Einträge. "
        "Entfernen nimmt markierte Einträge aus der Liste. Leeren setzt die jeweilige Liste zurück.\r\n"
        "2. Zeitbasis, Datei-/Ordnernamen und FITS-Header wählen.\r\n"
        "3. Vorschau prüfen und anwenden.",
        "Ordner: Red → Red_SQM_20.85. Die Filterordner erhalten ihren eigenen Mittelwert; jeder Objektordner erhält "
        "sein eigenes Gesamtmittel aller gültig zugeordneten FITS-Aufnahmen über alle Filter. Jede Aufnahme zählt "
        "gleich; keine Gewichtung nach Belichtungsdauer. Weitere Unterordner werden mit ihrem jeweiligen Mittelwert "
        "berücksichtigt. Aufnahmen ohne gültige Zuordnung werden nicht mitgerechnet; deren Anzahl steht in der "
        "Vorschau. Ohne gültige Werte bleibt der Ordnername erhalten. Ein vorhandener SQM-Zusatz oder alter "
        "_…_mag-Zusatz wird ersetzt.",
        "Dateien: nächster echter Messwert zur Belichtungsmitte (DATE-OBS + EXPTIME/2), alternativ "
        "Belichtungsbeginn. Dateianhang _SQM_20.85. Bei aktivierter Header-Option wird derselbe Messwert numerisch "
        "unter SQM gespeichert, mit Einheit mag/arcsec² im Kommentar. Im Header bleibt die Messgenauigkeit "
        "erhalten; Namen haben zwei Nachkommastellen. Der maximale Zeitabstand gilt auch für den Header und ist "
        "standardmäßig 1000 Sekunden.",
        "Mehrere Nächte: Alle CSV-Dateien werden nach Datum/Uhrzeit gemeinsam ausgewertet. Gleiche Messwerte zum "
        "selben Zeitpunkt zählen einmal; widersprüchliche Werte werden als Fehler gemeldet. Die verwendete CSV steht "
        "in den Details und im Vorschau-Export. Beide Listen werden beim Schließen gespeichert.",
        "CSV-Zeit: Ortszeit MEZ/MESZ ist voreingestellt. Bitte mit der Lumerix-Uhr vergleichen. FITS: TIMESYS, sonst "
        "UTC. +1 Minute Uhrkorrektur verschiebt die CSV-Zeiten eine Minute nach vorne. Doppelte Ortszeiten bei der "
        "Zeitumstellung benötigen einen festen Versatz.",
        "Rückgängig: Das gemeinsame Velmora_….csv-Protokoll liegt im ersten Objektordner. Wird dieser umbenannt, "
        "liegt es im übergeordneten Ordner. Das CSV-Protokoll zusammen mit der gleichnamigen .headers-Datei "
        "aufbewahren. Über Rückgängig werden Namen und ursprüngliche FITS-Header wiederhergestellt. Auch ältere "
        "Protokolle werden unterstützt.",
        "Bilddaten und weitere FITS-Erweiterungen bleiben bytegleich. Vorhandene Prüfsummen im geänderten Header "
        "werden aktualisiert. Kurzanleitung und Versionshistorie: Lesemich.txt. Lizenzhinweise: Schaltfläche "
        "Lizenzen.",
    };
    std::string text;
    // The separator also follows the last paragraph, which sets the credit line apart by an empty
    // line.
    for (const char* paragraph : paragraphs) {
        text += paragraph;
        text += "\r\n\r\n";
    }
    text += creditLine;
    text += "\r\n";
    text += projectAddress;
    return text;
}

}  // namespace sqm::ui
