// The velmora program as a user runs it: options, exit status, messages, the table and the
// export, on small nights generated per test.

#include "run_program.h"

#include "base/text.h"
#include "base/utf8.h"
#include "support/fits_builder.h"
#include "support/xisf_builder.h"
#include "support/temp_folder.h"
#include "velmora_version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace sqm::test {
namespace {

namespace fs = std::filesystem;

// UTF-8 bytes, so paths are built from it with u8path: on Windows a plain narrow string would be
// read in the system code page and give another folder name.
const std::string umlautFolder = "Gr\xC3\xBCn";

// The start is in UTC and the exposure lasts 40 s, so the middle, which is the default reference
// time, lies 20 s after dateObs.
std::string imageAt(const std::string& dateObs) {
    return fitsImage({card("DATE-OBS", fitsString(dateObs)), card("TIMESYS", fitsString("UTC")),
                      card("EXPTIME", "40.0")});
}

// A log with one reading a minute from 20:20 to 21:20 local time (CET) on 9 March 2024,
// 20,00 mpsas rising by 0,01 each minute, and an object folder with a green filter folder of
// two images and a red one of one image, each exposure 20 s from its nearest reading.
class CliTest : public ::testing::Test {
protected:
    // Has to be declared before the paths, which are initialised from it in declaration order.
    TempFolder temp;
    fs::path night = temp / "night";
    fs::path scratch = temp / "scratch";
    fs::path log = night / "log.csv";
    fs::path object = night / "Objekt";

    void SetUp() override {
        std::string csv = "date;time;mpsas;temp\r\n";
        for (int minute = 0; minute <= 60; ++minute) {
            // Counts minutes since midnight so that the hour carries: minute 40 gives 1260, which
            // prints as 21:00 with 20,40. Both ends are included, hence 61 readings.
            const int total = 20 * 60 + 20 + minute;
            char line[64];
            std::snprintf(line, sizeof line, "09.03.2024;%02d:%02d:00;20,%02d;3,5\r\n", total / 60, total % 60, minute);
            csv += line;
        }
        writeFile(log, csv);
        // 19:30 UTC is 20:30 local time, so the middle of this exposure, 20:30:20, is nearest to
        // the reading 20,10. In the same way G_2 gets 20,20 and R_1 gets 20,30. The tests below
        // rely on the means that follow: 20.15 for the green folder and 20.20 for the object.
        writeFile(object / u8path(umlautFolder) / "G_1.fits", imageAt("2024-03-09T19:30:00"));
        writeFile(object / u8path(umlautFolder) / "G_2.fits", imageAt("2024-03-09T19:40:00"));
        writeFile(object / "Red" / "R_1.fits", imageAt("2024-03-09T19:50:00"));
        fs::create_directories(scratch);
    }

    // Only builds the argument list; run executes it. The extra options come last, after the
    // fixture's log and object folder, so a test that needs other folders has to write out its own
    // list.
    std::vector<std::string> preview(std::vector<std::string> extra = {}) const {
        std::vector<std::string> arguments{"preview", "--csv", toUtf8(log), "--folder", toUtf8(object)};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }

    // Hands scratch to runVelmora as its second argument; tests also put their exports there,
    // outside the night folder that is being read.
    ProgramResult run(const std::vector<std::string>& arguments) const { return runVelmora(arguments, scratch); }

    // Every file below the night with its bytes, to show that a run changed nothing.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        // Walks the whole temporary folder, scratch included, so a stray export shows up too.
        // Entries directly in scratch whose names begin with std are left out and may differ
        // between two snapshots. Folders are recorded as well, so one that is created or renamed
        // while empty is noticed.
        for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
            if (entry.path().parent_path() == scratch && entry.path().filename().string().starts_with("std")) continue;
            files[toUtf8(entry.path())] = entry.is_regular_file() ? readFile(entry.path()) : "<folder>";
        }
        return files;
    }
};

// Splits at line feeds and drops one carriage return before each, so that output with Windows line
// ends compares equal. Empty lines are kept, but a line feed at the very end adds none: two lines
// of text give two entries, which the size checks depend on.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result.push_back(line);
    }
    return result;
}

// Returns the first line that contains needle, or an empty string when there is none. Comparing
// with "" therefore tests whether a row exists, and starts_with on a missing row fails as it
// should.
std::string lineWith(const std::string& text, const std::string& needle) {
    for (const auto& line : lines(text)) {
        if (line.find(needle) != std::string::npos) return line;
    }
    return {};
}

// Removes line ends at the end of the error output only. Line feeds inside a message stay, because
// some refusals, such as the one for overlapping folders, run over several lines.
std::string errorLine(const ProgramResult& result) {
    std::string text = result.err;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

TEST_F(CliTest, PreviewPrintsOneRowPerItemThenTheCountsAndTheLogSummary) {
    const ProgramResult result = run(preview());

    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const auto output = lines(result.out);
    ASSERT_EQ(output.size(), 1u + 3u + 3u + 2u) << result.out;  // titles, images, folders, two summaries
    EXPECT_TRUE(output[0].starts_with("Status")) << output[0];

    const std::string green = lineWith(result.out, "G_1.fits");
    EXPECT_TRUE(green.starts_with("Bereit")) << green;
    // 19:30:00 UTC plus half of 40 s is 19:30:20 UTC, shown as 20:30:20 CET. The reading at
    // 20:30:00 is then 20.0 s away, and its value 20,10 becomes part of the new name.
    EXPECT_NE(green.find("2024-03-09 20:30:20"), std::string::npos) << green;  // local time, no zone
    EXPECT_NE(green.find("20.10"), std::string::npos) << green;
    EXPECT_NE(green.find("20.0"), std::string::npos) << green;
    EXPECT_NE(green.find("G_1_SQM_20.10.fits"), std::string::npos) << green;

    EXPECT_NE(lineWith(result.out, "[Ordner] " + umlautFolder).find("\xC3\x98 aus 2 Aufnahmen"), std::string::npos);
    // The object's mean counts each image once: (20.10 + 20.20 + 20.30) / 3 = 20.20. Averaging the
    // two folder means, 20.15 and 20.30, would give 20.225 instead.
    EXPECT_NE(lineWith(result.out, "[Objekt] Objekt").find("Objekt_SQM_20.20"), std::string::npos) << result.out;

    // Six are ready because the three folders count along with the three images. The literal is
    // split after \xBC since the b that follows is a hex digit and would be taken into the escape.
    EXPECT_EQ(output[output.size() - 2],
              "3 FITS / 3 Ordner  \xC2\xB7  6 bereit  \xC2\xB7  0 \xC3\xBC" "bersprungen  \xC2\xB7  0 Fehler");
    EXPECT_EQ(output.back(), "1 CSV-Datei(en) \xC2\xB7 61 Messzeitpunkte \xC2\xB7 2024-03-09 20:20:00 +01:00 bis "
                             "2024-03-09 21:20:00 +01:00");
    // Not a terminal: neither colours nor progress.
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
}

TEST_F(CliTest, PreviewChangesNothingOnDisk) {
    // Taken after SetUp and before the run. File contents are compared along with names, so a
    // rewritten header would be found as well as a rename.
    const auto before = snapshot();
    ASSERT_EQ(run(preview()).exitCode, 0);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(CliTest, OptionsReachTheRun) {
    // UTC log times move every reading one hour later, so the exposures lie an hour before the
    // log starts and nothing matches within 1000 s; the start as reference and a window of
    // 10 s skip the images too (each start is 0 s from a reading when the log is local).
    const ProgramResult utc = run(preview({"--csv-time", "utc"}));
    ASSERT_EQ(utc.exitCode, 0) << utc.err;
    EXPECT_TRUE(lineWith(utc.out, "G_1.fits").starts_with("Uebersprungen")) << utc.out;

    // With the start as reference G_1 lies exactly on the 20:30:00 reading, so even a gap of 10 s
    // is enough.
    const ProgramResult start = run(preview({"--reference", "start", "--max-gap", "10"}));
    ASSERT_EQ(start.exitCode, 0) << start.err;
    EXPECT_TRUE(lineWith(start.out, "G_1.fits").starts_with("Bereit")) << start.out;
    EXPECT_NE(lineWith(start.out, "G_1.fits").find("2024-03-09 20:30:00"), std::string::npos);

    // The same gap with the default reference: the middle is 20 s from the nearest reading, more
    // than the 10 s allowed. Together with the run before, this shows that both options have an
    // effect.
    const ProgramResult narrow = run(preview({"--max-gap", "10"}));
    EXPECT_TRUE(lineWith(narrow.out, "G_1.fits").starts_with("Uebersprungen")) << narrow.out;

    const ProgramResult noRename = run(preview({"--no-rename-files", "--no-rename-folders"}));
    ASSERT_EQ(noRename.exitCode, 0) << noRename.err;
    EXPECT_EQ(lineWith(noRename.out, "G_1.fits").find("G_1_SQM"), std::string::npos) << noRename.out;

    // The object folder holds no images of its own, only the two filter folders, so without
    // subfolders no image row is left.
    const ProgramResult flat = run(preview({"--no-subfolders"}));
    ASSERT_EQ(flat.exitCode, 0) << flat.err;
    EXPECT_EQ(lineWith(flat.out, "G_1.fits"), "") << flat.out;
}

TEST_F(CliTest, NumbersAreReadLikeTheWindowsEditFields) {
    // Decimal commas, a leading minus and blanks around the number must all be accepted. The
    // correction is in minutes, so -0,5 means 30 s. The test looks only at the exit status, not at
    // the matches.
    const ProgramResult result = run(preview({"--max-gap", "1000,5", "--clock-correction", " -0,5 "}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST_F(CliTest, ExportHoldsEveryRowWithItsCellsAndKeepsTheUmlauts) {
    // The extension is in capitals on purpose: the check for a CSV name must not depend on case.
    const fs::path exported = scratch / "SQM-Vorschau.CSV";
    const ProgramResult result = run(preview({"--export", toUtf8(exported)}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(lineWith(result.out, "Vorschau gespeichert: "), "") << result.out;

    std::string text = readFile(exported);
    // The file starts with the UTF-8 byte order mark, directly followed by the first quoted title.
    ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF\"Status\";\"Originalname\";")) << text.substr(0, 40);
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    EXPECT_NE(text.find(umlautFolder), std::string::npos);
    const CsvTable table = splitCsv(text, ';');
    // One title row, three images and three folders.
    ASSERT_EQ(table.size(), 7u);
    EXPECT_EQ(table[0].size(), 13u);

    // Finds a row by the end of its original path in cell 1. "Objekt" fits only the object folder,
    // since the paths below it end in other names. When nothing matches, the row is empty, so its
    // size has to be asserted before its cells are read.
    const auto row = [&](const std::string& ending) -> CsvRow {
        for (const auto& r : table) {
            if (r[1].ends_with(ending)) return r;
        }
        return {};
    };
    const CsvRow objectRow = row("Objekt");
    ASSERT_EQ(objectRow.size(), 13u);
    EXPECT_EQ(objectRow[0], "Bereit");
    // Folder rows give the mean with three decimals, while image rows give the reading with two,
    // as in 20.10 below. Cells 10 and 11 hold counts for folders and stay empty for images.
    EXPECT_EQ(objectRow[5], "20.200");
    EXPECT_EQ(objectRow[9], "Ordner");
    EXPECT_EQ(objectRow[10], "3");
    EXPECT_EQ(objectRow[11], "0");
    EXPECT_TRUE(objectRow[2].ends_with("Objekt_SQM_20.20")) << objectRow[2];

    const CsvRow image = row("G_1.fits");
    ASSERT_EQ(image.size(), 13u);
    // Joining "a" and "b" gives three characters with the platform's path separator in the middle,
    // so the expected paths hold on Windows and elsewhere. For the green folder both 20.15 and
    // 20.14 are accepted: the mean of 20.10 and 20.20 has no exact binary form and may fall just
    // below 20.15.
    const std::string separator = toUtf8(fs::path("a") / "b").substr(1, 1);
    EXPECT_EQ(image[1], objectRow[1] + separator + umlautFolder + separator + "G_1.fits");
    // The new path lies inside the renamed folders.
    EXPECT_TRUE(image[2].ends_with("Objekt_SQM_20.20" + separator + umlautFolder + "_SQM_20.15" + separator +
                                   "G_1_SQM_20.10.fits") ||
                image[2].ends_with("Objekt_SQM_20.20" + separator + umlautFolder + "_SQM_20.14" + separator +
                                   "G_1_SQM_20.10.fits"))
        << image[2];
    // The export gives times in UTC, unlike the table on the screen, which shows 20:30:20 for the
    // same moment. Cell 3 is the reference time and cell 4 the start of the exposure.
    EXPECT_EQ(image[3], "2024-03-09 19:30:20");
    EXPECT_EQ(image[4], "2024-03-09 19:30:00");
    EXPECT_EQ(image[5], "20.10");
    EXPECT_EQ(image[6], "20.000");
    // rfind with position 0 can match only at the beginning, so this tests a prefix and leaves the
    // rest of the note open.
    EXPECT_EQ(image[7].rfind("DATE-OBS + EXPTIME/2", 0), 0u) << image[7];
    EXPECT_EQ(image[9], "FITS");
    EXPECT_EQ(image[10], "");
    EXPECT_EQ(image[11], "");
    EXPECT_TRUE(image[12].ends_with("log.csv")) << image[12];
}

// An XISF image beside the FITS ones: the summary counts it apart, its row and its export line
// name its header and its format, and the FITS rows read exactly as on a night of FITS alone.
TEST_F(CliTest, AnXisfImageIsNamedInTheSummaryItsNoteAndTheExport) {
    // This run has to come before the XISF file is written, as it supplies the rows that the mixed
    // night is compared with.
    const ProgramResult fitsOnly = run(preview());
    ASSERT_EQ(fitsOnly.exitCode, 0) << fitsOnly.err;
    XisfSpec spec;
    // Text values carry their FITS quotes inside the string, numbers do not. The middle is
    // 20:55:20 local time, so the image is matched with the 20:55 reading.
    spec.keywords = {{"DATE-OBS", "'2024-03-09T19:55:00'"}, {"TIMESYS", "'UTC'"}, {"EXPTIME", "40.0"}};
    writeFile(object / "Red" / "R_2.xisf", xisfFile(spec));
    const fs::path exported = scratch / "gemischt.csv";
    const ProgramResult mixed = run(preview({"--export", toUtf8(exported)}));
    ASSERT_EQ(mixed.exitCode, 0) << mixed.err;

    // Four images and three folders make seven ready items; the XISF image must not raise the FITS
    // count.
    EXPECT_NE(lineWith(mixed.out, "3 FITS + 1 XISF / 3 Ordner  \xC2\xB7  7 bereit"), "") << mixed.out;
    const std::string xisfRow = lineWith(mixed.out, "R_2.xisf");
    EXPECT_TRUE(xisfRow.starts_with("Bereit")) << xisfRow;
    EXPECT_NE(xisfRow.find("XISF-Header: SQM schreiben/aktualisieren."), std::string::npos) << xisfRow;
    for (const char* image : {"G_1.fits", "G_2.fits", "R_1.fits"}) {
        // Whole lines are compared, so the added image may change neither the cells nor the
        // spacing of these rows, even though the means of Red and of the object do change.
        EXPECT_EQ(lineWith(mixed.out, image), lineWith(fitsOnly.out, image)) << image;
    }
    EXPECT_NE(lineWith(mixed.out, "[Ordner] Red").find("\xC3\x98 aus 2 Aufnahmen"), std::string::npos) << mixed.out;

    std::string text = readFile(exported);
    const CsvTable table = splitCsv(text, ';');
    ASSERT_EQ(table.size(), 8u);
    std::map<std::string, CsvRow> rows;
    // Keyed by the last part of the original path; the title row lands under its own heading and
    // does no harm. Asking for a missing key would insert an empty row, hence the size check
    // before the cells of R_2.xisf are read.
    for (const CsvRow& row : table) rows[toUtf8(u8path(row[1]).filename())] = row;
    ASSERT_EQ(rows["R_2.xisf"].size(), 13u);
    EXPECT_EQ(rows["R_2.xisf"][9], "XISF");
    EXPECT_EQ(rows["R_2.xisf"][7], "FITSKeyword DATE-OBS + EXPTIME/2");
    EXPECT_NE(rows["R_2.xisf"][8].find("XISF-Header: SQM schreiben/aktualisieren."), std::string::npos);
    EXPECT_EQ(rows["R_1.fits"][9], "FITS");
    EXPECT_NE(rows["R_1.fits"][8].find("FITS-Header: SQM schreiben/aktualisieren."), std::string::npos);
    // Red now holds both formats and its note names both. The green folder still has FITS images
    // only and keeps the shorter wording.
    EXPECT_EQ(rows["Red"][7], "Arithmetisches SQM-Mittel dieses Ordners; jede gueltig zugeordnete FITS- oder "
                              "XISF-Aufnahme zaehlt gleich. Einschliesslich aller Aufnahmen in Unterordnern.");
    EXPECT_EQ(rows[umlautFolder][7], "Arithmetisches SQM-Mittel dieses Ordners; jede gueltig zugeordnete "
                                     "FITS-Aufnahme zaehlt gleich. Einschliesslich aller Aufnahmen in Unterordnern.");
}

TEST_F(CliTest, EmptyFoldersGiveAnEmptyPreviewAndAnExportWithTheHeaderOnly) {
    const fs::path empty = night / "Leer";
    fs::create_directories(empty);
    const fs::path exported = scratch / "leer.csv";
    // The arguments are written out because preview() would add the object folder with its three
    // images.
    const ProgramResult result =
        run({"preview", "--csv", toUtf8(log), "--folder", toUtf8(empty), "--export", toUtf8(exported)});

    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(lineWith(result.out, "keine .fit-, .fits-, .fts-, .fz- oder .xisf-Dateien gefunden"), "") << result.out;
    EXPECT_NE(lineWith(result.out, "0 FITS / 0 Ordner"), "") << result.out;
    const std::string text = readFile(exported);
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF\"Status\""));
    // A single line feed means that the title row is there and nothing follows it.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

// ---- Refusals of the run: message on standard error, status 1, nothing written --------------

struct Refusal {
    const char* name;
    std::vector<std::string> arguments;  // {log}, {object}, {night} stand for the fixture's paths
    std::string message;                 // exact, or the beginning when it ends in "*"
};

TEST_F(CliTest, EveryValidationFailureGivesItsMessageAndWritesNothing) {
    const std::string missingFolder = toUtf8(night / "fehlt");
    const std::string missingLog = toUtf8(night / "fehlt.csv");
    // A readable log whose third column is not called mpsas. It must exist before the snapshot
    // below is taken, or every comparison would fail.
    writeFile(night / "kaputt.csv", "date;time;wert\r\n09.03.2024;20:20:00;20,1\r\n");
    // The numeric cases lie just outside their limits, such as 86400.5 for a maximum of 86400. The
    // second entry names neither log nor folder and still expects the message about actions, which
    // fixes the order of the checks: actions come before missing inputs.
    const std::vector<Refusal> cases{
        {"no action", {"--csv", "{log}", "--folder", "{object}", "--no-rename-files", "--no-rename-folders", "--no-header"},
         "Bitte Dateinamen, Ordnernamen oder FITS-Header aktivieren."},
        {"no action without lists", {"--no-rename-files", "--no-rename-folders", "--no-header"},
         "Bitte Dateinamen, Ordnernamen oder FITS-Header aktivieren."},
        {"gap too large", {"--csv", "{log}", "--folder", "{object}", "--max-gap", "86400.5"},
         "Maximaler Zeitabstand: 0 bis 86400 Sekunden."},
        {"gap negative", {"--csv", "{log}", "--folder", "{object}", "--max-gap", "-0,001"},
         "Maximaler Zeitabstand: 0 bis 86400 Sekunden."},
        {"correction too large", {"--csv", "{log}", "--folder", "{object}", "--clock-correction", "1440.01"},
         "CSV-Uhrkorrektur: -1440 bis +1440 Minuten."},
        {"correction too small", {"--csv", "{log}", "--folder", "{object}", "--clock-correction", "-1440.01"},
         "CSV-Uhrkorrektur: -1440 bis +1440 Minuten."},
        {"no folder", {"--csv", "{log}"}, "Bitte mindestens einen Objektordner hinzufuegen."},
        {"missing folder", {"--csv", "{log}", "--folder", missingFolder},
         "Objektordner fehlt oder ist nicht lesbar: " + missingFolder},
        {"log as folder", {"--csv", "{log}", "--folder", "{log}"}, "Objektordner fehlt oder ist nicht lesbar: {log}"},
        {"overlapping folders", {"--csv", "{log}", "--folder", "{night}", "--folder", "{object}"},
         "Objektordner ueberschneiden sich. Bitte nur einen davon auswaehlen:\n*"},
        {"no log", {"--folder", "{object}"}, "Bitte mindestens eine Lumerix-CSV auswaehlen."},
        {"empty log name", {"--csv", "", "--folder", "{object}"}, "Leerer CSV-Dateipfad."},
        {"missing log", {"--csv", missingLog, "--folder", "{object}"}, "CSV *"},
        {"log without mpsas", {"--csv", toUtf8(night / "kaputt.csv"), "--folder", "{object}"},
         "CSV *: CSV-Spalte fehlt: mpsas. Die Datei sieht nicht wie ein Messprotokoll aus (erwartet: Kopfzeile "
         "Date;Time;MPSAS, ein Community-Standard-Kopf oder Spalten mit Datum/Zeit und MPSAS)."},
    };
    const fs::path exported = scratch / "vorschau.csv";
    const auto before = snapshot();
    for (const auto& refusal : cases) {
        std::vector<std::string> arguments{"preview"};
        // Taken by value because a placeholder is replaced in place. It has to be the whole
        // argument; paths that are already known are put into the table directly.
        for (std::string argument : refusal.arguments) {
            if (argument == "{log}") argument = toUtf8(log);
            if (argument == "{object}") argument = toUtf8(object);
            if (argument == "{night}") argument = toUtf8(night);
            arguments.push_back(argument);
        }
        // Every case asks for an export, so a refusal that came too late would leave a file
        // behind.
        arguments.push_back("--export");
        arguments.push_back(toUtf8(exported));
        std::string expected = refusal.message;
        // Only {log} is replaced in messages, and only its first occurrence; 5 is the length of
        // the placeholder.
        if (const auto at = expected.find("{log}"); at != std::string::npos) expected.replace(at, 5, toUtf8(log));

        const ProgramResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 1) << refusal.name;
        EXPECT_EQ(result.out, "") << refusal.name;
        const std::string message = errorLine(result);
        // A single star at the end leaves the rest of the message open. A star further in, as in
        // "CSV *: CSV-Spalte fehlt", stands for any text between a fixed beginning and a fixed
        // end. Without a star the whole message has to match.
        if (expected.ends_with("*") && expected.find('*') == expected.size() - 1) {
            EXPECT_TRUE(message.starts_with(expected.substr(0, expected.size() - 1))) << refusal.name << ": " << message;
        } else if (const auto star = expected.find('*'); star != std::string::npos) {
            EXPECT_TRUE(message.starts_with(expected.substr(0, star)) && message.ends_with(expected.substr(star + 1)))
                << refusal.name << ": " << message;
        } else {
            EXPECT_EQ(message, expected) << refusal.name;
        }
        EXPECT_FALSE(fs::exists(exported)) << refusal.name;
        EXPECT_EQ(snapshot(), before) << refusal.name;
    }
}

TEST_F(CliTest, OverlapMessageNamesTheEarlierFolderFirst) {
    const ProgramResult result = run({"preview", "--csv", toUtf8(log), "--folder", toUtf8(night), "--folder", toUtf8(object)});
    ASSERT_EQ(result.exitCode, 1);
    const auto output = lines(result.err);
    // One line of explanation, then the two folders in the order in which they were given.
    ASSERT_EQ(output.size(), 3u) << result.err;
    EXPECT_TRUE(output[1].ends_with("night")) << output[1];
    EXPECT_TRUE(output[2].ends_with("Objekt")) << output[2];
}

TEST_F(CliTest, LinkedObjectFolderIsRefusedWhenFoldersAreRenamed) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need privileges on Windows";
#else
    const fs::path link = temp / "verweis";
    fs::create_directory_symlink(object, link);
    // Renaming folders is on by default, so the link is refused without any further option. The
    // run below differs only in --no-rename-folders and accepts the same link.
    const ProgramResult refused = run({"preview", "--csv", toUtf8(log), "--folder", toUtf8(link)});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(errorLine(refused),
              "Bitte den echten Objektordner statt eines symbolischen Links waehlen: " + toUtf8(link));

    const ProgramResult accepted =
        run({"preview", "--csv", toUtf8(log), "--folder", toUtf8(link), "--no-rename-folders"});
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
#endif
}

// ---- Export names ---------------------------------------------------------------------------

TEST_F(CliTest, RefusedExportNameRunsNothingAndWritesNothing) {
    // A CSV file that is not an export of the preview. It is written before the snapshot, which
    // then also shows that its content survives.
    writeFile(scratch / "Tabelle.csv", "eigene Daten\r\n");
    struct Case {
        std::string name;
        std::string message;
    };
    const std::string logMessage = "Eine Lumerix-Original-CSV darf nicht durch die Vorschau ersetzt werden.";
    // Protocol names are recognised by their beginning in any case. The log is refused under its
    // own path, in capitals and by way of "..", so comparing the plain strings would not be
    // enough. Stars around a message mean that it only has to occur somewhere in the error output.
    const std::vector<Case> cases{
        {toUtf8(scratch / "vorschau.txt"), "Bitte als CSV-Datei speichern."},
        {toUtf8(scratch / "vorschau"), "Bitte als CSV-Datei speichern."},
        {toUtf8(scratch / "Velmora_Kopie.csv"), "Bitte keinen Protokollnamen fuer den Vorschau-Export verwenden."},
        {toUtf8(scratch / "VELMORA_2024.CSV"), "Bitte keinen Protokollnamen fuer den Vorschau-Export verwenden."},
        {toUtf8(log), logMessage},
        {toUtf8(night / "LOG.CSV"), logMessage},
        {toUtf8(object / ".." / "log.csv"), logMessage},
        {toUtf8(scratch / "Tabelle.csv"), "*kein Vorschau-Export*"},
    };
    const auto before = snapshot();
    for (const auto& c : cases) {
        // The folder is missing too: a refused name must stop the command before the run.
        const ProgramResult result =
            run({"preview", "--csv", toUtf8(log), "--folder", toUtf8(night / "fehlt"), "--export", c.name});
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        if (c.message.starts_with("*")) {
            EXPECT_NE(result.err.find(c.message.substr(1, c.message.size() - 2)), std::string::npos) << result.err;
        } else {
            EXPECT_EQ(errorLine(result), c.message) << c.name;
        }
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

TEST_F(CliTest, LinkToTheLogIsRefusedAsExportName) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need privileges on Windows";
#else
    // The link has an acceptable name in another folder, so it can be recognised only by following
    // it to its target. Writing through it would change the log, whose content is compared
    // afterwards.
    const fs::path link = scratch / "anders.csv";
    fs::create_symlink(log, link);
    const std::string original = readFile(log);
    const ProgramResult result = run(preview({"--export", toUtf8(link)}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(errorLine(result), "Eine Lumerix-Original-CSV darf nicht durch die Vorschau ersetzt werden.");
    EXPECT_EQ(readFile(log), original);
#endif
}

TEST_F(CliTest, AnEarlierExportIsReplaced) {
    const fs::path exported = scratch / "vorschau.csv";
    // Without subfolders this export lists no image, so the second, complete one must differ from
    // it and contain G_1.fits.
    ASSERT_EQ(run(preview({"--export", toUtf8(exported), "--no-subfolders"})).exitCode, 0);
    const std::string first = readFile(exported);
    const ProgramResult again = run(preview({"--export", toUtf8(exported)}));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(readFile(exported), first);
    EXPECT_NE(readFile(exported).find("G_1.fits"), std::string::npos);
}

// ---- Usage ----------------------------------------------------------------------------------

TEST_F(CliTest, UsageErrorsExitWithTwoAndRunNothing) {
    // Mistakes on the command line give status 2, in contrast to status 1 for a run that is
    // refused. The values are case-sensitive, as UTC for --fits-time shows, and undo does not take
    // every option of preview.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{}, "Kein Befehl angegeben."},
        {{"vorschau"}, "Unbekannter Befehl: vorschau"},
        {{"--csv", "x.csv"}, "Kein Befehl angegeben, unbekannte Option: --csv"},
        {{"preview", "--color"}, "Unbekannte Option: --color"},
        {{"preview", "--csv"}, "Option --csv braucht einen Wert."},
        {{"preview", "--folder"}, "Option --folder braucht einen Wert."},
        {{"preview", "--csv-time", "mars"}, "Unbekannter Wert f\xC3\xBCr --csv-time: mars (erlaubt: local, utc, utc+1, utc+2)"},
        {{"preview", "--fits-time", "UTC"}, "Unbekannter Wert f\xC3\xBCr --fits-time: UTC (erlaubt: auto, local, utc, utc+1, utc+2)"},
        {{"preview", "--reference", "end"}, "Unbekannter Wert f\xC3\xBCr --reference: end (erlaubt: mid, start)"},
        {{"preview", "--max-gap", "zehn"}, "Ungueltige Zahl: zehn"},
        {{"preview", "--clock-correction", "5x"}, "Ungueltige Zahl: 5x"},
        {{"preview", "--no-header=1"}, "Option --no-header nimmt keinen Wert."},
        {{"preview", "--header-values=ja"}, "Option --header-values nimmt keinen Wert."},
        {{"undo", "Velmora_x.csv", "--header-values"}, "Unbekannte Option f\xC3\xBCr undo: --header-values"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        if (!arguments.empty() && arguments[0] == "preview") {
            // Inserted right after the command, so that an option without its value stays the last
            // argument. If the run did start, the missing folder would end it with status 1
            // instead of 2.
            arguments.insert(arguments.begin() + 1, {"--folder", toUtf8(night / "fehlt"), "--export", toUtf8(scratch / "v.csv")});
        }
        const ProgramResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 2) << c.message;
        EXPECT_EQ(result.out, "") << c.message;
        const auto output = lines(result.err);
        ASSERT_FALSE(output.empty()) << c.message;
        // Only the first line is fixed; further lines may follow the message.
        EXPECT_EQ(output[0], c.message);
        EXPECT_FALSE(fs::exists(scratch / "v.csv"));
    }
}

TEST_F(CliTest, HelpListsEveryOptionWithItsDefault) {
    for (const auto& arguments : {std::vector<std::string>{"--help"}, std::vector<std::string>{"preview", "--help"}}) {
        const ProgramResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        // The blank after a name shows that the option takes a value, and it keeps "--csv " from
        // being satisfied by --csv-time.
        for (const char* option : {"--csv ", "--folder ", "--csv-time ", "--fits-time ", "--reference ", "--no-subfolders",
                                   "--no-rename-files", "--no-rename-folders", "--no-header", "--max-gap ",
                                   "--clock-correction ", "--header-values", "--export ", "--version"}) {
            EXPECT_NE(result.out.find(option), std::string::npos) << option;
        }
        for (const char* fallback : {"(Standard: local)", "(Standard: auto)", "(Standard: mid)", "(Standard: 1000)",
                                     "(Standard: 0)", "(Standard: nur Messwerte der CSV)"}) {
            EXPECT_NE(result.out.find(fallback), std::string::npos) << fallback;
        }
    }
    const ProgramResult version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The macro has to be a string literal, since it is joined with its neighbours at compile
    // time. The comparison is exact, with one line feed at the end.
    EXPECT_EQ(version.out, "Velmora " VELMORA_VERSION "\n");
}

}  // namespace
}  // namespace sqm::test
