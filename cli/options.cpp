/*
 * Turns the arguments after the program name into a CommandLine and supplies the help and version
 * texts. parseCommandLine settles the command first, because the option parsers look at
 * line.command to decide which options exist. It then walks the rest with one index passed by
 * reference, so a parser that takes its value from the following argument moves the walk past it.
 * An argument goes to parseCommonOption first and, if not claimed there, to the parser for undo or
 * the one for the preview options. Bad usage is thrown as UsageError, which run() in main.cpp
 * turns into exitUsage before a command starts.
 */
#include "options.h"

#include "base/error.h"
#include "base/text.h"
#include "base/utf8.h"
#include "velmora_version.h"

#include <array>
#include <optional>
#include <string_view>

namespace sqm::cli {

namespace {

// One accepted spelling of an option value and the number it stands for. The word is only a view,
// which holds here because the tables below are built from string literals.
struct Choice {
    std::string_view word;
    std::uint32_t value;
};

// The numbers are cast unchecked to TimeBase, so they must stay equal to that enum's values. The
// order of the entries is also the order in which a refusal lists the allowed words.
constexpr std::array<Choice, 4> csvTimeChoices{{{"local", 0}, {"utc", 1}, {"utc+1", 2}, {"utc+2", 3}}};
// Numbered separately from the CSV table: "auto" takes 0 here, so "local" is 1 instead of 0 and
// the others shift with it. Mixing up the two tables would select a wrong time base without any
// error.
constexpr std::array<Choice, 5> fitsTimeChoices{
    {{"auto", 0}, {"local", 1}, {"utc", 2}, {"utc+1", 3}, {"utc+2", 4}}};
// The number serves as a yes/no for useExposureMid: 1 is the middle of the exposure, 0 its start.
// "mid" stands first only for the message.
constexpr std::array<Choice, 2> referenceChoices{{{"mid", 1}, {"start", 0}}};

// Looks the word up by exact, case-sensitive comparison and returns its number. The list for the
// refusal grows along the way and is complete only when no entry matched: "utc+3" for --csv-time
// ends with "(erlaubt: local, utc, utc+1, utc+2)".
template <std::size_t N>
std::uint32_t choose(const std::array<Choice, N>& choices, std::string_view option, const std::string& word) {
    std::string allowed;
    for (const auto& choice : choices) {
        if (choice.word == word) return choice.value;
        allowed += allowed.empty() ? "" : ", ";
        allowed += choice.word;
    }
    throw UsageError("Unbekannter Wert f\xC3\xBCr " + std::string(option) + ": " + word + " (erlaubt: " + allowed + ")");
}

// The numbers are read exactly like the window's edit fields, so "1000,5" is accepted and a
// refusal quotes the parser's own message.
double number(std::string text) {
    // The Error is rethrown as a UsageError because run() catches only that type around parsing,
    // and because a malformed number counts as a wrong call with the exit status for usage.
    try {
        return parseNumber(text);
    } catch (const Error& error) {
        throw UsageError(error.what());
    }
}

// Splits "--name=value" so both spellings work; a lone "--name" has no inline value.
std::pair<std::string, std::optional<std::string>> splitInline(const std::string& argument) {
    // The first '=' separates, so a value may contain more of them: "--csv=a=b.csv" gives "--csv"
    // and "a=b.csv". "--csv=" gives an inline value that is present but empty, which is not the
    // same as having none. An argument without the leading "--" stays whole, so a path with '=' in
    // it is not cut.
    const auto equals = argument.find('=');
    if (argument.starts_with("--") && equals != std::string::npos) {
        return {argument.substr(0, equals), argument.substr(equals + 1)};
    }
    return {argument, std::nullopt};
}

// The options every command takes: --export everywhere, --yes where the command asks first.
// Returns false for an option that is not one of them.
bool parseCommonOption(CommandLine& line, const std::vector<std::string>& arguments, std::size_t& i) {
    // The name and value are copies, so they stay valid when i moves on below.
    const auto [name, inlineValue] = splitInline(arguments[i]);
    // For the commands that ask nothing, --yes falls through to parseRunOption, which refuses it
    // as unknown.
    if (name == "--yes" && (line.command == "apply" || line.command == "undo")) {
        if (inlineValue) throw UsageError("Option " + name + " nimmt keinen Wert.");
        line.assumeYes = true;
        return true;
    }
    // clock writes no file at all, so it has no export either.
    if (name == "--export" && line.command != "clock") {
        std::string file;
        if (inlineValue) {
            file = *inlineValue;
        } else {
            // The bound is checked before i moves; an --export at the very end is a usage error
            // instead of a read past the list.
            if (i + 1 >= arguments.size()) throw UsageError("Option " + name + " braucht einen Wert.");
            file = arguments[++i];
        }
        // Covers both "--export=" and an empty following argument. An empty exportPath means that
        // no export was asked for, so letting it through would drop the option silently.
        if (file.empty()) throw UsageError("Option --export braucht einen Dateinamen.");
        line.exportPath = pathFromUtf8(file);
        return true;
    }
    return false;
}

// undo works from its protocol alone; the options of a preview would be silently ignored, so
// they are refused.
void parseUndoArgument(CommandLine& line, const std::vector<std::string>& arguments, std::size_t& i) {
    const std::string& argument = arguments[i];
    // --yes and --export were already taken by parseCommonOption, so whatever still begins with a
    // dash is refused. A protocol whose own name begins with a dash can be given as "./-name.csv".
    if (argument.starts_with("-")) {
        throw UsageError("Unbekannte Option f\xC3\xBCr undo: " + argument);
    }
    // A path already stored marks the protocol as given, so a second one is refused rather than
    // replacing the first.
    if (!line.protocolPath.empty()) throw UsageError("Nur ein Protokoll angeben: " + argument);
    if (argument.empty()) throw UsageError("Leerer Protokollpfad.");
    line.protocolPath = pathFromUtf8(argument);
}

// Handles one option of the commands that build a preview. --csv and --folder collect their values
// over repeated use; for the other options with a value the last one given wins. The options tied
// to chart or clock test the command in their condition, so elsewhere they end in the final branch
// as unknown.
void parseRunOption(CommandLine& line, const std::vector<std::string>& arguments, std::size_t& i) {
    const auto [name, inlineValue] = splitInline(arguments[i]);
    RunOptions& options = line.options;

    // For the --no-... switches: the fields are worded positively, so giving the option clears the
    // field. It can only switch off, which is why --header-values, which switches on, sets its
    // field itself.
    auto flag = [&](bool& field) {
        if (inlineValue) throw UsageError("Option " + name + " nimmt keinen Wert.");
        field = false;
    };
    // Yields the inline value or else the next argument, moving i on to it; call it once per
    // option, since a second call would swallow another argument. The next argument is taken even
    // when it begins with a dash, which lets "--clock-correction -5" work without '='.
    auto value = [&]() -> std::string {
        if (inlineValue) return *inlineValue;
        if (i + 1 >= arguments.size()) throw UsageError("Option " + name + " braucht einen Wert.");
        return arguments[++i];
    };

    if (name == "--csv") {
        options.csvFiles.push_back(pathFromUtf8(value()));
    } else if (name == "--folder") {
        options.objectFolders.push_back(pathFromUtf8(value()));
    } else if (name == "--csv-time") {
        options.csvTimeBase = static_cast<TimeBase>(choose(csvTimeChoices, name, value()));
    } else if (name == "--fits-time") {
        options.fitsTimeBase = static_cast<FitsTimeBase>(choose(fitsTimeChoices, name, value()));
    } else if (name == "--reference") {
        options.useExposureMid = choose(referenceChoices, name, value()) == 1;
    } else if (name == "--no-subfolders") {
        flag(options.includeSubfolders);
    } else if (name == "--no-rename-files") {
        flag(options.renameFiles);
    } else if (name == "--no-rename-folders") {
        flag(options.renameFolders);
    } else if (name == "--no-header") {
        flag(options.writeHeader);
    } else if (name == "--header-values") {
        if (inlineValue) throw UsageError("Option " + name + " nimmt keinen Wert.");
        options.useHeaderValues = true;
    } else if (name == "--max-gap") {
        // Only the notation is settled here; the range stated in the help is not tested at this
        // point, and the same holds for the clock correction below.
        options.maxGapSeconds = number(value());
    } else if (name == "--clock-correction") {
        options.clockCorrectionMinutes = number(value());
    } else if (name == "--site" && (line.command == "chart" || line.command == "clock")) {
        // As in number(), a site that cannot be read is reported as a wrong call and not as a
        // failed run.
        try {
            line.site = parseSiteOption(value());
        } catch (const Error& error) {
            throw UsageError(error.what());
        }
    } else if (name == "--json" && line.command == "clock") {
        if (inlineValue) throw UsageError("Option " + name + " nimmt keinen Wert.");
        line.json = true;
    } else if (name == "--output" && line.command == "chart") {
        const std::string file = value();
        // Without this test an empty name would leave chartPath empty, and the check after the
        // loop would claim that --output was not given.
        if (file.empty()) throw UsageError("Option --output braucht einen Dateinamen.");
        line.chartPath = pathFromUtf8(file);
    } else {
        // No branch has called value() by now, so i still points at the refused option and the
        // message shows it as typed, including an inline value.
        throw UsageError("Unbekannte Option: " + arguments[i]);
    }
}

}  // namespace

// The list that decides which words parseCommandLine accepts. A command added here also needs its
// branch in runCommand in main.cpp, which otherwise throws. The list is built on the first call
// and lives until the program ends, so the reference stays valid.
const std::vector<std::string>& knownCommands() {
    static const std::vector<std::string> commands{"preview", "chart", "clock", "apply", "undo"};
    return commands;
}

// Throws UsageError at the first problem in argument order. When the returned action is Help or
// Version, the other fields may be unset or half filled, so the caller must look at the action
// before using them.
CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (arguments.empty()) throw UsageError("Kein Befehl angegeben.");
    const std::string& first = arguments.front();
    if (first == "--help" || first == "-h") {
        line.action = Action::Help;
        return line;
    }
    if (first == "--version") {
        line.action = Action::Version;
        return line;
    }
    // The command has to come first: "--yes apply" is refused here, because without a command it
    // is not known which options are allowed.
    if (first.starts_with("-")) throw UsageError("Kein Befehl angegeben, unbekannte Option: " + first);
    bool known = false;
    for (const auto& command : knownCommands()) known = known || command == first;
    if (!known) throw UsageError("Unbekannter Befehl: " + first);

    line.action = Action::Run;
    line.command = first;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // Tested before the parsers, which would refuse it as unknown. Help therefore wins over a
        // missing protocol or output file, but not over an error further left, and in "--csv
        // --help" the word has already been consumed as the file name.
        if (arguments[i] == "--help" || arguments[i] == "-h") {
            line.action = Action::Help;
            return line;
        }
        // Example: for "chart --output n.svg", i is 1 at the option, value() moves it to 2, and
        // the loop's own step makes it 3, so the file name is not parsed as an option.
        if (parseCommonOption(line, arguments, i)) continue;
        if (line.command == "undo") {
            parseUndoArgument(line, arguments, i);
        } else {
            parseRunOption(line, arguments, i);
        }
    }
    // Required values can be checked only after the loop, since they may stand anywhere behind the
    // command.
    if (line.command == "chart" && line.chartPath.empty()) {
        throw UsageError("Bitte die SVG-Datei angeben: velmora chart [OPTIONEN] --output DATEI.svg");
    }
    if (line.command == "undo" && line.protocolPath.empty()) {
        throw UsageError("Bitte das Protokoll angeben: velmora undo PROTOKOLL");
    }
    return line;
}

// The text repeats option names, value words, defaults and limits by hand, so a change to the
// parsers or tables above has to be made here too. Umlauts are UTF-8 bytes in hex escapes. Such an
// escape takes in every hex digit that follows, so the literal is closed and reopened before a
// letter from a to f, as in "n\xC3\xA4" "chsten"; before other letters this is not needed. An
// umlaut is two bytes but one column, which matters when aligning the descriptions.
std::string helpText() {
    return
        "Velmora \xE2\x80\x93 SQM-Werte eines Lumerix-Messger\xC3\xA4ts den FITS- und XISF-Aufnahmen zuordnen\n"
        "\n"
        "Bilder: FITS (.fit, .fits, .fts), kachelkomprimiertes FITS (.fz, .fits.fz; auch ein .fits mit\n"
        "komprimiertem Bild) und XISF (.xisf, monolithisch). SQM steht danach im FITS-Header bzw. als\n"
        "FITSKeyword im XISF-Header. Verteilte (.xish/.xisb) und signierte XISF-Dateien bleiben unver\xC3\xA4ndert.\n"
        "\n"
        "Aufruf:\n"
        "  velmora preview [OPTIONEN]\n"
        "  velmora chart [OPTIONEN] [--site BREITE,L\xC3\x84NGE] --output DATEI.svg\n"
        "  velmora clock [OPTIONEN] [--site BREITE,L\xC3\x84NGE] [--json]\n"
        "  velmora apply [OPTIONEN] [--yes]\n"
        "  velmora undo PROTOKOLL [--yes] [--export DATEI]\n"
        "  velmora --help | --version\n"
        "\n"
        "Befehle:\n"
        "  preview                     Vorschau erstellen: jede Aufnahme dem n\xC3\xA4" "chsten Messwert zuordnen\n"
        "                              und die geplanten Namen zeigen. Auf dem Datentr\xC3\xA4ger \xC3\xA4ndert sich nichts.\n"
        "  chart                       Vorschau erstellen und als Nachtverlauf (SVG) speichern: die\n"
        "                              Messkurve je Nacht mit jeder Aufnahme darauf, D\xC3\xA4mmerung und Mond,\n"
        "                              wenn der Standort bekannt ist. \xC3\x84ndert nur die SVG-Datei.\n"
        "  clock                       Vorschau erstellen und die Uhr des Messger\xC3\xA4ts pr\xC3\xBC" "fen: den Versatz aus\n"
        "                              den Messwerten in den FITS- und XISF-Headern (MPSAS, AOCSKYQU), dem\n"
        "                              Himmelshintergrund der Aufnahmen und der D\xC3\xA4mmerung im Messprotokoll\n"
        "                              lesen und eine --clock-correction vorschlagen (Gesamtwert, die\n"
        "                              angegebene Korrektur eingerechnet). \xC3\x84ndert nichts, schreibt keine Datei.\n"
        "  apply                       Vorschau erstellen, zeigen und nach R\xC3\xBC" "ckfrage anwenden: Dateien und\n"
        "                              Ordner umbenennen, SQM in die FITS- oder XISF-Header schreiben. Jede\n"
        "                              \xC3\x84nderung"
        " steht im R\xC3\xBC" "ckg\xC3\xA4ngig-Protokoll Velmora_\xE2\x80\xA6.csv beim ersten\n"
        "                              Objektordner (bei dessen Umbenennung im \xC3\xBC" "bergeordneten Ordner).\n"
        "  undo PROTOKOLL              Die im Protokoll verzeichneten \xC3\x84nderungen nach R\xC3\xBC" "ckfrage\n"
        "                              r\xC3\xBC" "ckg\xC3\xA4ngig machen, neueste zuerst; nimmt keine Vorschau-Optionen.\n"
        "\n"
        "Optionen:\n"
        "  --csv DATEI                 Messprotokoll: Lumerix-CSV, Log im Community-Standard\n"
        "                              (IDA/NSBM, meist *.dat) oder Tabelle mit einer Datum/Zeit-\n"
        "                              und einer mpsas-Spalte; mehrfach angebbar, alle Arten\n"
        "                              gemischt. Ein Community-Standard-Log tr\xC3\xA4gt UTC-Zeiten:\n"
        "                              --csv-time gilt daf\xC3\xBCr nicht, --clock-correction schon.\n"
        "                              Zeilen mit 0, Werten unter 0 oder \xC3\xBC" "ber 30 (Tag, S\xC3\xA4ttigung,\n"
        "                              Platzhalter) z\xC3\xA4hlen dort nicht als Messwert\n"
        "  --folder ORDNER             Objektordner; mehrfach angebbar\n"
        "  --csv-time BASIS            Zeitbasis der Lumerix-CSV (Standard: local)\n"
        "                                local  Ortszeit \xC3\x96sterreich / Deutschland (MEZ/MESZ)\n"
        "                                utc    UTC\n"
        "                                utc+1  UTC+1 (fester Versatz)\n"
        "                                utc+2  UTC+2 (fester Versatz)\n"
        "  --fits-time BASIS           Zeitbasis im FITS- oder XISF-Header (Standard: auto)\n"
        "                                auto   Automatisch (TIMESYS, sonst UTC)\n"
        "                                local  Ortszeit \xC3\x96sterreich / Deutschland (MEZ/MESZ)\n"
        "                                utc    UTC erzwingen\n"
        "                                utc+1  UTC+1 (fester Versatz)\n"
        "                                utc+2  UTC+2 (fester Versatz)\n"
        "  --reference ZEITPUNKT       Zeitpunkt der Zuordnung (Standard: mid)\n"
        "                                mid    Belichtungsmitte (Start + EXPTIME / 2)\n"
        "                                start  Belichtungsbeginn\n"
        "  --no-subfolders             Unterordner nicht einbeziehen (Standard: einbeziehen)\n"
        "  --no-rename-files           Dateinamen nicht erg\xC3\xA4nzen (Standard: _SQM_20.85 anh\xC3\xA4ngen)\n"
        "  --no-rename-folders         Ordnernamen nicht erg\xC3\xA4nzen (Standard: Filter + Hauptordner)\n"
        "  --no-header                 SQM nicht in den FITS- oder XISF-Header schreiben (Standard: schreiben)\n"
        "  --max-gap SEKUNDEN          Max. Zeitabstand in Sekunden, 0 bis 86400 (Standard: 1000);\n"
        "                              Dezimalkomma erlaubt, z. B. 1000,5\n"
        "  --clock-correction MINUTEN  CSV-Uhrkorrektur in Minuten, -1440 bis +1440 (Standard: 0)\n"
        "  --header-values             Eine Aufnahme ohne CSV-Messwert im Max. Zeitabstand nimmt den\n"
        "                              Messwert, den das Aufnahmeprogramm in ihren FITS- oder XISF-Header\n"
        "                              schrieb"
        " (MPSAS, sonst AOCSKYQU; 10 bis 25 mag/arcsec\xC2\xB2); --csv ist dann\n"
        "                              nicht n\xC3\xB6tig (Standard: nur Messwerte der CSV). Weicht ein\n"
        "                              solcher Wert um mehr als 0.3 vom CSV-Messwert ab, warnt die Zeile\n"
        "  --export DATEI              Zeilen zus\xC3\xA4tzlich als CSV-Datei speichern, bei apply und undo\n"
        "                              so, wie sie nach dem Lauf stehen (Endung .csv; weder ein\n"
        "                              gew\xC3\xA4hltes Messprotokoll noch ein Name, der mit velmora_ beginnt;\n"
        "                              eine vorhandene Datei wird nur ersetzt, wenn sie selbst ein\n"
        "                              Vorschau-Export ist)\n"
        "  --output DATEI.svg          chart: der Nachtverlauf (Endung .svg; eine vorhandene Datei\n"
        "                              wird nur ersetzt, wenn sie selbst ein Nachtverlauf ist)\n"
        "  --site BREITE,L\xC3\x84NGE         chart, clock: Beobachtungsort in Grad (Nord, Ost positiv), z. B.\n"
        "                              48.2083,16.3731 oder \"+48 12 30,+16 22 23\"; sonst aus den\n"
        "                              FITS- oder XISF-Headern (SITELAT/SITELONG, OBSGEO-B/-L, LAT-OBS/LONG-OBS)\n"
        "                              oder der Position-Zeile eines Community-Standard-Logs\n"
        "  --json                      clock: das Ergebnis als ein JSON-Objekt auf der Standardausgabe\n"
        "  --yes                       apply, undo: ohne R\xC3\xBC" "ckfrage ausf\xC3\xBChren\n"
        "  --help                      Diese Hilfe zeigen\n"
        "  --version                   Version zeigen\n"
        "\n"
        "Ausgabe: eine Zeile je Aufnahme und Ordner, dann die Zeilenzahlen und die Zusammenfassung\n"
        "der CSV-Dateien; bei apply und undo danach die Zeilen nach dem Lauf, das Ergebnis und das\n"
        "Protokoll. R\xC3\xBC" "ckfragen, Fortschritt und Meldungen stehen auf der Fehlerausgabe. Nur \"j\" oder\n"
        "\"ja\" best\xC3\xA4tigt eine R\xC3\xBC" "ckfrage; jede andere Antwort und das Ende der Eingabe \xC3\xA4ndern nichts.\n"
        "\n"
        "Uhr-Hinweis: Nach preview, chart und apply (vor der R\xC3\xBC" "ckfrage) pr\xC3\xBC" "ft Velmora die Uhr kurz,\n"
        "ohne Pixel zu lesen (Bild-Header und D\xC3\xA4mmerung). Liegt der Vorschlag mindestens 2 Minuten\n"
        "neben der angegebenen --clock-correction, steht eine Zeile mit dem Vorschlag und dem Verweis\n"
        "auf velmora clock auf der Fehlerausgabe.\n"
        "\n"
        "Exit-Status: 0 erledigt (ohne Fehler) oder R\xC3\xBC" "ckfrage verneint, 1 abgelehnt oder mit Fehler\n"
        "beendet, 2 falscher Aufruf (unbekannte Option oder Wert, fehlender Wert, ung\xC3\xBCltige Zahl),\n"
        "3 mit fehlgeschlagenen Eintr\xC3\xA4gen oder vorzeitig beendet.\n";
}

// The pieces are joined at compile time, so VELMORA_VERSION has to be a string literal and not a
// number.
std::string versionText() {
    return "Velmora " VELMORA_VERSION "\n";
}

}  // namespace sqm::cli
