/*
 * Rewrites the input lists after an undo and assembles the German help text. The two jobs share no
 * state: the first turns the lists it is given into new ones, folder row by folder row, and
 * touches no file itself. The help is joined from fixed general paragraphs, a closing credit and a
 * table of topics, in that order. The table is built once and handed out by reference, while the
 * joined text is made anew on each call.
 */
#include "app/rules/change_texts.h"

#include "plan/paths.h"
#include "velmora_version.h"

namespace sqm::ui {

namespace {

// The closing credit of the help text: who made the program and where it is published.
constexpr const char* creditLine = "Entwickelt von Korvant für Astrofotografinnen und Astrofotografen.";
constexpr const char* projectAddress = "https://www.korvant.de/velmora";

}  // namespace

// Works on its own copy of the lists, so the caller's lists stay as they were until it stores the
// result. With no restored folder among the rows, the lists come back unchanged.
InputLists listsAfterUndo(InputLists lists, const std::vector<PlanItem>& undoRows) {
    for (const PlanItem& row : undoRows) {
        // File rows are passed over because the rewriting goes by folders. A folder with any other
        // status was not given its old name back, so paths through it must keep the name they
        // have.
        if (!row.isFolder || row.status != ItemStatus::Restored) {
            continue;
        }
        // The loop runs over pointers so that the edits reach `lists` itself; listing the vectors
        // by value would change copies. CSV files are included because they may lie inside a
        // renamed folder.
        for (auto* list : {&lists.objectFolders, &lists.csvFiles}) {
            for (std::filesystem::path& path : *list) {
                // The direction is from target back to source, the reverse of the renaming. With
                // target D:\M31_SQM_20.85 and source D:\M31, the entry D:\M31_SQM_20.85\night.csv
                // becomes D:\M31\night.csv. Each row sees the paths as earlier rows left them, so
                // the order of the rows matters when restored folders are nested.
                path = remapPath(path, row.target, row.source);
            }
        }
    }
    return lists;
}

const std::vector<HelpTopic>& helpTopics() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // Names carry no colon, since helpText adds it. Neighbouring literals are joined without a
    // separator, so each piece needs its own space where a word ends, and a comma ends the topic's
    // text.
    static const std::vector<HelpTopic> topics = {
        {"Nachtverlauf",
         "Die Schaltfläche „Nachtverlauf …“ zeigt je Nacht die Messkurve des Geräts und jede Aufnahme als "
         "Punkt darauf, in der Farbe ihres Filterordners; kurze Linien zeigen die Mittelwerte der Ordner. "
         "Aufnahmen ohne gültigen Messwert stehen als rote Marke auf der Zeitachse. Ist der Standort bekannt, "
         "zeigen Bänder die Dämmerung und eine Kurve die Mondhöhe. Der Mauszeiger auf einem Punkt nennt "
         "Aufnahme, Zeit, Wert und Abstand. Ein Klick auf einen Punkt wählt seine Zeile in der Vorschau; die "
         "Pfeiltasten gehen von Punkt zu Punkt. „Als SVG speichern…“ schreibt die Grafik als Datei. Aufnahmen, deren "
         "Messwert aus dem FITS- oder XISF-Header stammt, stehen als Raute; die Werte der Header neben der "
         "Messkurve als kleine Kreuze, so dass eine Verschiebung zwischen beiden sichtbar wird."},
        {"Standort",
         "Das Feld „Standort (Breite, Länge)“ im Nachtverlauf und velmora-cli chart --site nehmen Breite und "
         "Länge in Grad, durch ein Komma getrennt: dezimal mit Punkt, z. B. 48.21, 16.37, oder in Grad, Minuten und "
         "Sekunden, z. B. 48°12'36\"N, 16°22'12\"E oder 48 12 36, 16 22 12 oder 48:12:36, 16:22:12. Ebenso "
         "mit Dezimalkomma und Semikolon dazwischen, z. B. 48,21; 16,37, oder nur durch Leerzeichen getrennt, "
         "z. B. 48.21 16.37 oder 48 12 36 N 16 22 12 O. Nord und Ost "
         "sind positiv; Süd und West mit Minuszeichen davor oder S bzw. W am Ende. Ohne eigenen Standort kommt er "
         "aus den FITS- oder XISF-Headern (SITELAT/SITELONG, OBSGEO-B/OBSGEO-L, LAT-OBS/LONG-OBS) oder der "
         "Position-Zeile "
         "eines Community-Standard-Logs; ein leeres Feld mit „Übernehmen“ gibt die Wahl dorthin zurück."},
        {"Uhrprüfung",
         "Geht die Uhr des Messgeräts falsch (Ortszeit statt UTC, eine Sommerzeitstunde, Gangabweichung), "
         "passen Messwerte und Aufnahmen nicht zusammen. „Uhr prüfen“ im Nachtverlauf liest den Fehler aus den "
         "Daten selbst: aus den Messwerten, die das Aufnahmeprogramm in die FITS- oder XISF-Header geschrieben hat "
         "(MPSAS, "
         "AOCSKYQU), aus der Himmelshelligkeit jeder Aufnahme und aus Abend- und Morgendämmerung des Logs, die "
         "um den tiefsten Sonnenstand liegen müssen. Die Prüfung lässt sich abbrechen und ändert nichts. Stimmen die "
         "Ergebnisse überein, nennt sie eine CSV-Uhrkorrektur in Minuten, und der Nachtverlauf zeigt die Messkurve "
         "damit gestrichelt. „Korrektur übernehmen“ trägt den Wert in „CSV-Uhrkorrektur (Minuten)“ ein und erstellt "
         "die Vorschau neu. Nach jeder Vorschau prüft Velmora die Header und die Dämmerung kurz; deutet das auf eine "
         "falsche Uhr, steht ein Hinweis neben der Zusammenfassung über der Vorschau."},
        {"Messwerte aus FITS-Header",
         "Viele Aufnahmeprogramme schreiben den Wert des Messgeräts in jede Aufnahme: MPSAS (N.I.N.A., INDI/Ekos) "
         "oder AOCSKYQU (MaxIm DL, ASCOM), in XISF-Dateien als FITSKeyword. Mit „Messwerte aus FITS-Header“ erhält jede Aufnahme ohne Messwert der "
         "CSV innerhalb des maximalen Zeitabstands diesen eigenen Wert, mit Abstand 0; eine CSV-Datei ist dann "
         "nicht nötig. Der Wert gilt nur für seine Aufnahme. Gibt es beide, zeigen die Details den Header-Wert "
         "neben dem Messwert der CSV; weichen sie um mehr als 0.3 mag/arcsec² ab, warnt der Hinweis der Zeile. "
         "Werte außerhalb von 10 bis 25 mag/arcsec² werden nicht verwendet, das eigene Schlüsselwort SQM nie."},
    };
    return topics;
}

std::string helpText() {
    // Each comma ends a paragraph, and the array takes its length from the entries, so a new
    // paragraph needs no other change. The version macro must be a string literal, because it is
    // joined to its neighbours at compile time. A single CR LF inside an entry, as between the
    // numbered steps, starts a new line without an empty one.
    const char* const paragraphs[] = {
        "Velmora " VELMORA_VERSION " · Korvant",
        "1. CSV-Dateien und Objektordner hinzufügen oder ins Fenster ziehen. Strg/Shift wählt mehrere Einträge. "
        "Entfernen nimmt markierte Einträge aus der Liste. Leeren setzt die jeweilige Liste zurück.\r\n"
        "2. Zeitbasis, Datei-/Ordnernamen und FITS-Header wählen.\r\n"
        "3. Vorschau prüfen und anwenden.",
        "Ordner: Red → Red_SQM_20.85. Die Filterordner erhalten ihren eigenen Mittelwert; jeder Objektordner erhält "
        "sein eigenes Gesamtmittel aller gültig zugeordneten FITS- und XISF-Aufnahmen über alle Filter. Jede Aufnahme zählt "
        "gleich; keine Gewichtung nach Belichtungsdauer. Weitere Unterordner werden mit ihrem jeweiligen Mittelwert "
        "berücksichtigt. Aufnahmen ohne gültige Zuordnung werden nicht mitgerechnet; deren Anzahl steht in der "
        "Vorschau. Ohne gültige Werte bleibt der Ordnername erhalten. Ein vorhandener SQM-Zusatz oder alter "
        "_…_mag-Zusatz wird ersetzt.",
        "Dateien: FITS (.fit, .fits, .fts), kachelkomprimiertes FITS (.fz, .fits.fz) und XISF (.xisf). Nächster "
        "echter Messwert zur Belichtungsmitte (DATE-OBS + EXPTIME/2), alternativ "
        "Belichtungsbeginn. Dateianhang _SQM_20.85. Bei aktivierter Header-Option wird derselbe Messwert numerisch "
        "unter SQM gespeichert, mit Einheit mag/arcsec² im Kommentar; in XISF-Dateien als FITSKeyword SQM im "
        "XISF-Header. Im Header bleibt die Messgenauigkeit "
        "erhalten; Namen haben zwei Nachkommastellen. Der maximale Zeitabstand gilt auch für den Header und ist "
        "standardmäßig 1000 Sekunden.",
        "Mehrere Nächte: Alle CSV-Dateien werden nach Datum/Uhrzeit gemeinsam ausgewertet. Gleiche Messwerte zum "
        "selben Zeitpunkt zählen einmal; widersprüchliche Werte werden als Fehler gemeldet. Die verwendete CSV steht "
        "in den Details und im Vorschau-Export. Beide Listen werden beim Schließen gespeichert.",
        "CSV-Zeit: Ortszeit MEZ/MESZ ist voreingestellt. Bitte mit der Lumerix-Uhr vergleichen. FITS und XISF: "
        "TIMESYS, sonst UTC. +1 Minute Uhrkorrektur verschiebt die CSV-Zeiten eine Minute nach vorne. Doppelte Ortszeiten bei der "
        "Zeitumstellung benötigen einen festen Versatz.",
        "Rückgängig: Das gemeinsame Velmora_….csv-Protokoll liegt im ersten Objektordner. Wird dieser umbenannt, "
        "liegt es im übergeordneten Ordner. Das CSV-Protokoll zusammen mit der gleichnamigen .headers-Datei "
        "aufbewahren. Über Rückgängig werden Namen und ursprüngliche FITS- und XISF-Header wiederhergestellt. Auch ältere "
        "Protokolle werden unterstützt.",
        "Bilddaten, weitere FITS-Erweiterungen und die Datenblöcke von XISF-Dateien bleiben bytegleich. Vorhandene "
        "Prüfsummen im geänderten FITS-Header werden aktualisiert. Verteilte XISF-Dateien (.xish mit .xisb) und "
        "signierte XISF-Dateien werden nicht verändert. Kurzanleitung und Versionshistorie: Lesemich.txt. Lizenzhinweise: Schaltfläche "
        "Lizenzen.",
    };
    std::string text;
    for (const char* paragraph : paragraphs) {
        text += paragraph;
        // The separator follows every general paragraph, the last included, so the credit already
        // starts after an empty line.
        text += "\r\n\r\n";
    }
    text += creditLine;
    // One line end only, which keeps the credit and the address together as one paragraph.
    text += "\r\n";
    text += projectAddress;
    // The topics come after the whole general text, which stays as it always was.
    for (const HelpTopic& topic : helpTopics()) {
        // Here the separator goes in front, because the address ends without a line end; the whole
        // text therefore closes with the last topic and no trailing empty line. The first topic
        // comes out as an empty line, then "Nachtverlauf: Die Schaltfläche …".
        text += "\r\n\r\n";
        text += topic.name;
        text += ": ";
        text += topic.text;
    }
    return text;
}

}  // namespace sqm::ui
