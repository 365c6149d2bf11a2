// The preview CSV export and the checks of its name.

#include "plan/preview_export.h"

#include "base/error.h"
#include "base/text.h"
#include "base/utf8.h"
#include "plan/paths.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// Exactly on a whole second, so the offsets the rows add to it (0.9 s and 12.5 s) show how the
// export treats fractions.
constexpr double march1At201530 = 1709324130;  // 2024-03-01 20:15:30 UTC

// Exports the rows and parses the file back, so that row 0 is the header and item i stands in row
// i + 1. The mark is checked with EXPECT, so a missing one fails the test but still lets the cells
// be compared.
CsvTable exportAndRead(const fs::path& path, const std::vector<PlanItem>& items) {
    exportPreviewCsv(path, items);
    std::string text = test::readFile(path);
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF"));
    return splitCsv(text, ';');
}

TEST(ExportPreviewCsv, EmptyListWritesMarkAndHeaderOnly) {
    TempFolder temp;
    exportPreviewCsv(temp / "v.csv", {});
    // The comparison is of raw bytes: the mark, thirteen quoted names and CR LF. The order of the
    // names gives the cell indexes used below: 5 is the value, 9 "Art", 10 and 11 the folder
    // counts.
    EXPECT_EQ(test::readFile(temp / "v.csv"),
              "\xEF\xBB\xBF\"Status\";\"Originalname\";\"Neuer Name\";\"Aufnahme_UTC\";\"Messung_UTC\";\"SQM_mpsas\";"
              "\"Zeitabstand_s\";\"FITS_Zeitquelle\";\"Hinweis\";\"Art\";\"Gueltige_Aufnahmen\";\"Ohne_Zuordnung\";"
              "\"Messwert_CSV\"\r\n");
}

// One row for each shape of item: an image with a reading, a folder with a mean, a folder without
// valid images and an image without a reading. Comparing whole rows also catches text in cells
// that must stay blank.
TEST(ExportPreviewCsv, ImageAndFolderRowsCarryTheirCells) {
    TempFolder temp;
    PlanItem image;
    image.source = test::u8path("/n/Gr\xC3\xBCn/a.fits");
    image.target = test::u8path("/n/Gr\xC3\xBCn/a_SQM_20.85.fits");
    // Differs from the target because the folder around the image has a new name too. The "Neuer
    // Name" cell must hold this path; the folder row below leaves it unset and shows its target
    // instead.
    image.currentPath = test::u8path("/n/Gr\xC3\xBCn_SQM_20.86/a_SQM_20.85.fits");
    image.status = ItemStatus::Ready;
    image.hasReading = true;
    // Fractions of a second are cut, not rounded: 20:15:30.9 is expected as 20:15:30, and the
    // reading at 20:15:42.5 as 20:15:42.
    image.exposureTime = march1At201530 + 0.9;
    image.readingTime = march1At201530 + 12.5;
    image.sqm = 20.8549;
    image.gap = 12.5;
    image.csvFile = fs::path("/n/log.csv");
    image.timeKeyword = "DATE-OBS + EXPTIME/2";
    // Holds both the quote character and the separator, so the cell survives only with correct
    // quoting.
    image.note = "Hinweis mit \"Zitat\"; und Semikolon";
    PlanItem folder;
    folder.source = fs::path("/n/Red");
    folder.isFolder = true;
    folder.status = ItemStatus::Updated;
    folder.validCount = 3;
    folder.invalidCount = 1;
    // The same value as the image's, but a folder's mean is expected with three decimals (20.855)
    // and an image's value with two (20.85).
    folder.sqm = 20.8549;
    folder.target = fs::path("/n/Red_SQM_20.85");
    PlanItem empty;
    empty.source = fs::path("/n/Blue");
    empty.isFolder = true;
    // No valid count is set, so the row must show 0 valid and 2 unmatched images and leave the
    // value cell blank instead of printing a number.
    empty.invalidCount = 2;
    empty.folderExplanation = "Ordner";
    PlanItem unmatched;
    unmatched.source = fs::path("/n/b.fits");
    unmatched.status = ItemStatus::Failed;
    unmatched.timeKeyword = "DATE-OBS";
    unmatched.note = "Kein Messwert";

    const CsvTable table = exportAndRead(temp / "v.csv", {image, folder, empty, unmatched});
    // Four items and the header. An ASSERT, because the rows are indexed right after it.
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[1], (CsvRow{"Bereit", toUtf8(image.source), toUtf8(image.currentPath), "2024-03-01 20:15:30",
                                "2024-03-01 20:15:42", "20.85", "12.500", "DATE-OBS + EXPTIME/2",
                                "Hinweis mit \"Zitat\"; und Semikolon", "FITS", "", "", toUtf8(image.csvFile)}));
    EXPECT_EQ(table[2], (CsvRow{"Aktualisiert", toUtf8(folder.source), toUtf8(folder.target), "", "", "20.855", "", "",
                                "", "Ordner", "3", "1", ""}));
    EXPECT_EQ(table[3][5], "");
    EXPECT_EQ(table[3][10], "0");
    EXPECT_EQ(table[3][11], "2");
    // Without a reading the times, value and gap stay blank, while the time keyword and the note
    // are still exported.
    EXPECT_EQ(table[4], (CsvRow{"Fehler", toUtf8(unmatched.source), "", "", "", "", "", "DATE-OBS", "Kein Messwert",
                                "FITS", "", "", ""}));
    // Reading the table back undoes the quoting, so the doubled quotes are looked for in the raw
    // text.
    EXPECT_NE(test::readFile(temp / "v.csv").find("\"Hinweis mit \"\"Zitat\"\"; und Semikolon\""), std::string::npos);
}

// An XISF image is named in "Art" by the format the preview read, or for a row rebuilt from a
// protocol by its name; compressed FITS is FITS.
TEST(ExportPreviewCsv, ArtNamesXisfImagesAndCountsCompressedFitsAsFits) {
    // Either sign is enough for XISF: a.XISF has the flag unset and is known by its name, a.fits
    // with the flag set is known by what was read.
    const struct {
        const char* name;
        bool readAsXisf;
        const char* art;
    } cases[] = {
        {"a.fits", false, "FITS"},         {"a.fits.fz", false, "FITS"}, {"a.FZ", false, "FITS"},
        {"a.xisf", true, "XISF"},          {"a.XISF", false, "XISF"},    {"a_SQM_20.85.xisf", false, "XISF"},
        {"a.fits", true, "XISF"},  // XISF bytes under a FITS name
    };
    TempFolder temp;
    std::vector<PlanItem> items;
    for (const auto& c : cases) {
        PlanItem image;
        image.source = fs::path("/n") / c.name;
        image.isXisf = c.readAsXisf;
        items.push_back(image);
    }
    PlanItem folder;
    folder.source = fs::path("/n/Red.xisf");  // a folder is a folder, whatever its name
    folder.isFolder = true;
    items.push_back(folder);
    const CsvTable table = exportAndRead(temp / "v.csv", items);
    // Guards the i + 1 indexing below, which skips the header row.
    ASSERT_EQ(table.size(), items.size() + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(table[i + 1][9], cases[i].art) << cases[i].name << " " << cases[i].readAsXisf;
    }
    EXPECT_EQ(table.back()[9], "Ordner");
}

// An export that stops leaves no half file: an earlier export under the name stays as it was,
// and no temporary file is left beside it.
TEST(ExportPreviewCsv, TimeOutOfRangeLeavesAnEarlierExportAsItWas) {
    TempFolder temp;
    PlanItem good;
    good.source = fs::path("a.fits");
    PlanItem bad;
    bad.source = fs::path("b.fits");
    bad.hasReading = true;
    // A finite number that no calendar date can express, so formatting this row has to throw.
    bad.exposureTime = 1e300;
    exportPreviewCsv(temp / "v.csv", {good});
    const std::string earlier = test::readFile(temp / "v.csv");
    try {
        // Two good rows come before the bad one, so the failure arrives when part of the new table
        // could already have been produced.
        exportPreviewCsv(temp / "v.csv", {good, good, bad});
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Zeitpunkt ausserhalb des unterstuetzten Bereichs.");
    }
    EXPECT_EQ(test::readFile(temp / "v.csv"), earlier);
    // One entry is the earlier export itself; a temporary file left behind would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
    try {
        exportPreviewCsv(temp / "neu.csv", {bad});
        FAIL() << "no error";
    } catch (const Error&) {
    }
    // With no earlier export under the name, a failed one must not create it either.
    EXPECT_FALSE(fs::exists(temp / "neu.csv"));
}

TEST(ExportPreviewCsv, UnwritablePlaceIsRefused) {
    TempFolder temp;
    try {
        // The parent folder does not exist, and the export reports that as its own error instead
        // of creating the folder.
        exportPreviewCsv(temp / "fehlt" / "v.csv", {});
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Vorschau-CSV kann nicht gespeichert werden.");
    }
}

// Runs each path through the check and expects either one exact message or the path in canonical
// form. The near misses matter: "Velmora_" is refused in upper or lower case, while
// "Velmora-Vorschau.csv" with a hyphen passes.
TEST(CheckPreviewExportPath, RefusesWrongExtensionProtocolNamesAndLogs) {
    TempFolder temp;
    const fs::path log = temp / "Nacht.csv";
    test::writeFile(log, "date;time;mpsas\r\n");
    const std::string csvMessage = "Bitte als CSV-Datei speichern.";
    const std::string protocolMessage = "Bitte keinen Protokollnamen fuer den Vorschau-Export verwenden.";
    const std::string logMessage = "Eine Lumerix-Original-CSV darf nicht durch die Vorschau ersetzt werden.";
    const struct {
        fs::path chosen;
        std::string message;  // empty: accepted
    } cases[] = {
        {temp / "v.txt", csvMessage},
        {temp / "v.csv.bak", csvMessage},
        {temp / "csv", csvMessage},
        {fs::path(), csvMessage},
        {temp / "Velmora_Kopie.csv", protocolMessage},
        {temp / "vELMORA_.CSV", protocolMessage},
        {log, logMessage},
        {temp / "NACHT.CSV", logMessage},
        {temp / "x" / ".." / "Nacht.csv", logMessage},
        {temp / "SQM-Vorschau.CSV", ""},
        {temp / "Velmora-Vorschau.csv", ""},
        {temp / "sub" / "Nacht.csv.csv", ""},
    };
    for (const auto& c : cases) {
        try {
            // The list of logs also holds an empty path, which must neither match a chosen path
            // nor raise an error.
            const fs::path accepted = checkPreviewExportPath(c.chosen, {fs::path(), log});
            // Reached when nothing was thrown, so a case that expects a message fails here; an
            // accepted case that throws fails in the handler, where its empty message differs from
            // the error's.
            EXPECT_EQ(c.message, "") << toUtf8(c.chosen);
            EXPECT_EQ(accepted, canonicalPath(c.chosen));
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), c.message) << toUtf8(c.chosen);
        }
    }
}

TEST(CheckPreviewExportPath, RefusesALinkToALog) {
    TempFolder temp;
    const fs::path log = temp / "Nacht.csv";
    test::writeFile(log, "date;time;mpsas\r\n");
    std::error_code error;
    // A second name for the same file: "Kopie.csv" has a valid extension and is no protocol name,
    // so it can be refused only because it is the log itself. The error_code form reports a file
    // system without hard links instead of throwing, and the test is then skipped.
    fs::create_hard_link(log, temp / "Kopie.csv", error);
    if (error) GTEST_SKIP() << "no hard links here";
    EXPECT_THROW(checkPreviewExportPath(temp / "Kopie.csv", {log}), Error);
}

TEST(IsPreviewExportFile, RecognisesOnlyAnExport) {
    TempFolder temp;
    exportPreviewCsv(temp / "v.csv", {});
    test::writeFile(temp / "log.csv", "date;time;mpsas\r\n");
    // The right mark and first column name but not the rest of the header, so a check of the
    // beginning alone would be fooled.
    test::writeFile(temp / "kurz.csv", "\xEF\xBB\xBF\"Status\"");
    EXPECT_TRUE(isPreviewExportFile(temp / "v.csv"));
    EXPECT_FALSE(isPreviewExportFile(temp / "log.csv"));
    EXPECT_FALSE(isPreviewExportFile(temp / "kurz.csv"));
    // A missing file is answered with false, not with an exception.
    EXPECT_FALSE(isPreviewExportFile(temp / "fehlt.csv"));
}

}  // namespace
}  // namespace sqm
