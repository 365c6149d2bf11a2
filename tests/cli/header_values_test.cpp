// The capture program's sky values through the real program: a night without a log runs on
// its MPSAS cards from preview to undo, a header value that strays from the log warns on its own
// row, and a log of half the night leaves the other half to the headers.

#include "run_program.h"

#include "base/text.h"
#include "base/utf8.h"
#include "support/fits_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace sqm::test {
namespace {

namespace fs = std::filesystem;

// The bytes are the UTF-8 form of a middle dot, escaped so that the encoding of the source file
// does not matter. Searching for a text plus this separator also proves that a further part
// follows it.
const std::string dot = " \xC2\xB7 ";
const std::string fromMpsas = "Messwert aus FITS-Header MPSAS";
// The images here have EXPTIME 0, so the middle of the exposure falls on DATE-OBS itself and
// expected times need no offset.
const std::string timeSource = "DATE-OBS + EXPTIME/2 (HDU 0)";

// Export columns, counted from 0.
enum ExportColumn { status = 0, source = 1, exposure = 3, measured = 4, sqmValue = 5, gap = 6, timeSourceColumn = 7, hint = 8, csvFile = 12 };
// Protocol columns, counted from 0.
enum ProtocolColumn { rowStatus = 1, rowSqm = 5, rowReference = 6, rowMeasurement = 7, rowGap = 8, rowKind = 13 };

// A final line break adds no empty entry, so back() is the last line printed. Empty text gives an
// empty vector, on which back() must not be called.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Keeps the order of the output and returns an empty vector without a match. Callers that take the
// first hit use at(0), which then throws and fails the test instead of reading past the end.
std::vector<std::string> linesWith(const std::string& text, const std::string& needle) {
    std::vector<std::string> found;
    for (const std::string& line : lines(text)) {
        if (line.find(needle) != std::string::npos) found.push_back(line);
    }
    return found;
}

CsvTable csvRows(const fs::path& file) {
    std::string text = readFile(file);
    return splitCsv(text, ';');
}

// The export row of the image with this file name.
std::optional<CsvRow> exportRowOf(const CsvTable& rows, const std::string& name) {
    for (const CsvRow& row : rows) {
        // The size check comes first because a short row has no source cell to read. The cell is
        // compared by its ending, so a name must not be the tail of another image's name; the
        // first match wins.
        if (row.size() > source && row[source].ends_with(name)) return row;
    }
    return std::nullopt;
}

// The members are built in the order of their declaration, and each path derives from one above
// it, so temp has to stay first. The scratch folder lies beside the night, not in it: exports and
// charts written there do not show up in snapshot().
class HeaderValuesCli : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path root = temp / "Nacht";
    fs::path object = root / "M42";
    fs::path log = root / "sqm.csv";
    fs::path scratch = temp / "scratch";

    void SetUp() override { fs::create_directories(scratch); }

    // An image of 10 June 2024 at 21:mm UTC; its capture program wrote MPSAS when given.
    void addImage(const std::string& relative, int minute, const char* mpsas) const {
        char dateObs[32];
        std::snprintf(dateObs, sizeof dateObs, "2024-06-10T21:%02d:00", minute);
        std::vector<std::string> cards{card("DATE-OBS", fitsString(dateObs)), card("EXPTIME", "0")};
        // A null pointer leaves the card out altogether, which stands for a capture program that
        // wrote no sky value. The text goes in without fitsString, so the card holds a plain
        // number.
        if (mpsas != nullptr) cards.push_back(card("MPSAS", mpsas));
        writeFile(object / relative, fitsImage(cards));
    }

    // A log of 20.60 every minute from 21:first to 21:last UTC.
    void writeLog(int first, int last) const {
        std::string text = "date;time;mpsas\r\n";
        // Both ends are included: writeLog(0, 12) gives 13 readings. The rows name no time zone;
        // they count as UTC because arguments() passes --csv-time utc.
        for (int minute = first; minute <= last; ++minute) {
            char row[64];
            std::snprintf(row, sizeof row, "10.06.2024;21:%02d:00;20.60\r\n", minute);
            text += row;
        }
        writeFile(log, text);
    }

    std::vector<std::string> arguments(const std::string& command, bool withLog, std::vector<std::string> extra) const {
        // Log and image times are both declared UTC, so minute 10 of an image meets minute 10 of
        // the log whatever the zone of the machine.
        std::vector<std::string> all{command, "--folder", toUtf8(object), "--csv-time", "utc", "--fits-time", "utc"};
        if (withLog) all.insert(all.end(), {"--csv", toUtf8(log)});
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }

    ProgramResult run(const std::vector<std::string>& arguments) const { return runVelmora(arguments, scratch); }

    // Names and bytes of everything below the night, protocols left out.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.path().filename().string().starts_with("Velmora_")) continue;
            // Paths relative to the night serve as keys, so a renamed entry shows up as one
            // missing and one added. Folders get a marker in place of bytes, which makes an empty
            // folder count too. Modification times are not compared.
            entries[toUtf8(fs::relative(entry.path(), root))] = entry.is_directory() ? "<Ordner>" : readFile(entry.path());
        }
        return entries;
    }

    fs::path protocol() const {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("Velmora_") && name.ends_with(".csv")) return entry.path();
        }
        // An empty path means that no protocol was written; the caller has to check for it before
        // running undo.
        return {};
    }
};

TEST_F(HeaderValuesCli, ANightWithoutALogRunsOnItsMpsasCardsFromPreviewToUndo) {
    addImage("Red/R_1.fits", 0, "20.61");
    addImage("Red/R_2.fits", 10, "20.71");
    addImage("Blue/B_1.fits", 20, "20.81");
    const auto original = snapshot();
    // Wine moves a folder's creation time with its content, so undo could not find a renamed
    // folder under its journalled stamp there; the folder means are planned either way.
    std::vector<std::string> renaming;
    if (runningUnderWine()) renaming.push_back("--no-rename-folders");

    // Without a log the header cards are not used by themselves: the same call fails until
    // --header-values is given.
    const ProgramResult refused = run(arguments("preview", false, {}));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "Bitte mindestens eine Lumerix-CSV auswaehlen.\n");

    const ProgramResult preview = run(arguments("preview", false, {"--header-values"}));
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    const std::string r1 = linesWith(preview.out, "R_1.fits").at(0);
    EXPECT_TRUE(r1.starts_with("Bereit")) << r1;
    EXPECT_NE(r1.find("R_1_SQM_20.61.fits"), std::string::npos) << r1;
    EXPECT_NE(r1.find("R_1_SQM_20.61.fits  " + fromMpsas + dot), std::string::npos) << "the source first: " << r1;
    EXPECT_EQ(linesWith(preview.out, fromMpsas).size(), 3u) << preview.out;
    // The mean over the three images is (20.61 + 20.71 + 20.81) / 3 = 20.71. Averaging the two
    // folder means, 20.66 and 20.81, would give about 20.735 instead.
    EXPECT_NE(linesWith(preview.out, "[Objekt] M42").at(0).find("M42_SQM_20.71"), std::string::npos) << preview.out;
    EXPECT_NE(preview.out.find("\nKeine CSV-Datei" + dot + "alle Messwerte aus den FITS-Headern: 3 Aufnahme(n)\n"),
              std::string::npos)
        << preview.out;
    EXPECT_EQ(snapshot(), original);

    // The chart and the clock check take a night without a log as well.
    const fs::path chart = scratch / "nacht.svg";
    const ProgramResult charted = run(arguments("chart", false, {"--header-values", "--output", toUtf8(chart)}));
    EXPECT_EQ(charted.exitCode, 0) << charted.err;
    EXPECT_TRUE(fs::exists(chart));
    // A clock estimate compares header values with a log. With nothing to compare, the command
    // still succeeds, says why there is no estimate and proposes no correction.
    const ProgramResult clock = run(arguments("clock", false, {"--header-values"}));
    EXPECT_EQ(clock.exitCode, 0) << clock.err;
    EXPECT_NE(clock.out.find("FITS-Header: keine Sch\xC3\xA4tzung \xE2\x80\x93 keine Messdatei zum Vergleich\n"),
              std::string::npos)
        << clock.out;
    EXPECT_EQ(clock.out.find("Vorschlag: --clock-correction"), std::string::npos) << clock.out;

    // Apply: export and protocol rows as for readings of a log, at the image's own instant.
    const fs::path exported = scratch / "nach-apply.csv";
    std::vector<std::string> apply = renaming;
    apply.insert(apply.end(), {"--header-values", "--yes", "--export", toUtf8(exported)});
    const ProgramResult applied = run(arguments("apply", false, apply));
    ASSERT_EQ(applied.exitCode, 0) << applied.out << applied.err;
    const CsvTable exportRows = csvRows(exported);
    const std::map<std::string, std::string> values{{"R_1.fits", "20.61"}, {"R_2.fits", "20.71"}, {"B_1.fits", "20.81"}};
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        const auto row = exportRowOf(exportRows, name);
        ASSERT_TRUE(row);
        EXPECT_EQ((*row)[status], "Aktualisiert");
        // Checked before the comparison below, which two empty cells would also pass.
        EXPECT_FALSE((*row)[exposure].empty());
        EXPECT_EQ((*row)[measured], (*row)[exposure]);
        EXPECT_EQ((*row)[sqmValue], value);
        EXPECT_EQ((*row)[gap], "0.000");
        EXPECT_EQ((*row)[timeSourceColumn], timeSource);
        EXPECT_TRUE((*row)[hint].starts_with(fromMpsas + dot)) << (*row)[hint];
        EXPECT_EQ((*row)[csvFile], "");
    }
    const fs::path journal = protocol();
    ASSERT_FALSE(journal.empty());
    std::size_t renamedFiles = 0;
    for (const CsvRow& row : csvRows(journal)) {
        // Rows with fewer than 14 cells are dropped first, so the later index cannot run past the
        // end. The column titles, folder rows and other states fall out through the two
        // comparisons.
        if (row.size() <= rowKind || row[rowKind] != "file" || row[rowStatus] != "RENAMED") continue;
        ++renamedFiles;
        EXPECT_FALSE(row[rowReference].empty());
        EXPECT_EQ(row[rowMeasurement], row[rowReference]);
        EXPECT_EQ(row[rowGap], "0.000");
        // The protocol keeps 17 significant digits, enough to restore the exact double: 20.61 is
        // stored as 20.609999999999999, while the export shows two decimals.
        EXPECT_TRUE(row[rowSqm] == "20.609999999999999" || row[rowSqm] == "20.710000000000001" ||
                    row[rowSqm] == "20.809999999999999")
            << row[rowSqm];
    }
    // Without this count the loop would also pass on a protocol that has no matching row.
    EXPECT_EQ(renamedFiles, 3u);

    const ProgramResult undone = run({"undo", toUtf8(journal), "--yes"});
    ASSERT_EQ(undone.exitCode, 0) << undone.out << undone.err;
    EXPECT_EQ(snapshot(), original);
}

TEST_F(HeaderValuesCli, AHeaderValueHalfAMagnitudeFromTheLogWarnsOnItsOwnRowOnly) {
    // The log reads 20.60 throughout, so the header values differ from it by 0.02, 0.50 and 0.02,
    // and R_4 has none to compare. Just R_2 may warn.
    writeLog(0, 30);
    addImage("Red/R_1.fits", 0, "20.62");
    addImage("Red/R_2.fits", 10, "20.10");
    addImage("Red/R_3.fits", 20, "20.58");
    addImage("Red/R_4.fits", 25, nullptr);
    const std::string warning = "Warnung: FITS-Header MPSAS 20.10 weicht um 0.50 von der Messdatei ab";
    // The result has to be the same with and without the option: where the log has a reading close
    // by, it is used even if header values are allowed.
    for (const bool option : {false, true}) {
        SCOPED_TRACE(option ? "with --header-values" : "without --header-values");
        const fs::path exported = scratch / (option ? "mit.csv" : "ohne.csv");
        std::vector<std::string> extra{"--export", toUtf8(exported)};
        if (option) extra.push_back("--header-values");
        const ProgramResult result = run(arguments("preview", true, extra));
        ASSERT_EQ(result.exitCode, 0) << result.err;

        const auto warned = linesWith(result.out, "Warnung: FITS-Header");
        ASSERT_EQ(warned.size(), 1u) << result.out;
        EXPECT_TRUE(warned[0].starts_with("Bereit")) << warned[0];
        EXPECT_NE(warned[0].find("R_2.fits"), std::string::npos) << warned[0];
        EXPECT_NE(warned[0].find(warning + dot + timeSource), std::string::npos) << "the warning first: " << warned[0];
        EXPECT_TRUE(warned[0].ends_with("CSV: sqm.csv")) << warned[0];
        EXPECT_EQ(linesWith(result.out, fromMpsas).size(), 0u) << result.out;
        EXPECT_EQ(lines(result.out).back().find("FITS-Headern"), std::string::npos) << result.out;

        const CsvTable rows = csvRows(exported);
        EXPECT_EQ((*exportRowOf(rows, "R_2.fits"))[timeSourceColumn], timeSource);
        EXPECT_TRUE((*exportRowOf(rows, "R_2.fits"))[hint].starts_with(warning + dot));
        for (const char* other : {"R_1.fits", "R_3.fits", "R_4.fits"}) {
            EXPECT_EQ((*exportRowOf(rows, other))[timeSourceColumn], timeSource) << other;
            EXPECT_EQ((*exportRowOf(rows, other))[hint].find("Warnung"), std::string::npos) << other;
        }
    }
}

TEST_F(HeaderValuesCli, WithALogOfHalfTheNightTheOtherHalfTakesItsHeaderValues) {
    // The log ends at 21:12. R_1 and R_2 lie within it; the Blue images follow 28, 38 and 43
    // minutes after its last reading.
    writeLog(0, 12);
    // These header values differ on purpose from the log's 20.60, so the exported value shows
    // which source was taken.
    addImage("Red/R_1.fits", 0, "20.62");
    addImage("Red/R_2.fits", 10, "20.68");
    addImage("Blue/B_1.fits", 40, "20.81");
    addImage("Blue/B_2.fits", 50, "20.91");
    addImage("Blue/B_3.fits", 55, nullptr);
    const fs::path exported = scratch / "vorschau.csv";
    const ProgramResult result = run(arguments("preview", true, {"--header-values", "--export", toUtf8(exported)}));
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const CsvTable rows = csvRows(exported);
    struct Expected {
        const char* name;
        const char* status;
        const char* sqm;
        bool fromLog;
    };
    const Expected expected[] = {
        {"R_1.fits", "Bereit", "20.60", true},
        {"R_2.fits", "Bereit", "20.60", true},
        {"B_1.fits", "Bereit", "20.81", false},
        {"B_2.fits", "Bereit", "20.91", false},
        {"B_3.fits", "Uebersprungen", "20.60", true},  // the log's reading, too far away
    };
    for (const Expected& image : expected) {
        SCOPED_TRACE(image.name);
        const auto row = exportRowOf(rows, image.name);
        ASSERT_TRUE(row);
        EXPECT_EQ((*row)[status], image.status);
        EXPECT_EQ((*row)[sqmValue], image.sqm);
        EXPECT_EQ((*row)[csvFile].ends_with("sqm.csv"), image.fromLog) << (*row)[csvFile];
        // Not ending in the log's name would still allow some other text, so the cell of a header
        // value must be exactly empty.
        if (!image.fromLog) {
            EXPECT_EQ((*row)[csvFile], "");
        }
        EXPECT_EQ((*row)[timeSourceColumn], timeSource);
        EXPECT_EQ((*row)[hint].starts_with(fromMpsas + dot), !image.fromLog) << (*row)[hint];
        const std::string line = linesWith(result.out, image.name).at(0);
        EXPECT_EQ(line.find(fromMpsas + dot + timeSource) != std::string::npos, !image.fromLog) << line;
    }
    // The count is 2, for B_1 and B_2. B_3 has no card to fall back on and is skipped.
    EXPECT_NE(result.out.find(dot + "2 Messwert(e) aus den FITS-Headern" + dot + "Messwerte aus FITS-Header erlaubt\n"),
              std::string::npos)
        << result.out;
}

}  // namespace
}  // namespace sqm::test
