/*
 * Fixes the wording and line order that detailsText produces for a PlanItem, with lines joined by
 * CR LF. The text runs from an optional warning through the old and new paths, the times and value
 * of a reading, and its source with any remark on it, to a last line holding the note. Some tests
 * compare the whole text, others a beginning, an end or a fragment that spans several lines and so
 * also fixes their order. Several tests change one item step by step, so a later expectation
 * depends on fields left over from earlier steps.
 */
#include "app/rules/preview_details.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "support/occurrences.h"

namespace sqm::ui {
namespace {

// The expected texts pass these same paths through toUtf8 instead of spelling them out, so the
// separator that the platform inserts does not matter.
std::filesystem::path pathOf(const char* text) {
    return std::filesystem::path("/astro") / text;
}

TEST(Details, AFileRowWithAReadingShowsPathsTimesValueGapAndLog) {
    PlanItem item;
    item.source = pathOf("Red_0001.fits");
    item.target = pathOf("Red_0001_SQM_20.85.fits");
    item.hasReading = true;
    // The half second is dropped in the display, not rounded up: the expected text shows 20:15:30.
    item.exposureTime = 1709324130.5;  // 2024-03-01 20:15:30.5 UTC
    item.readingTime = 1709324100;
    // A file row shows two decimals, so 20.8549 appears as 20.85; the folder row below shows the
    // same number with three, as 20.855.
    item.sqm = 20.8549;
    item.gap = 30.5;
    item.csvFile = pathOf("sqm.csv");
    item.timeKeyword = "DATE-OBS + EXPTIME/2";
    item.note = "Bereit";
    const std::string expected = "Original: " + toUtf8(item.source) + "\r\nNeu: " + toUtf8(item.target) +
                                 "\r\nAufnahme: 2024-03-01 20:15:30 UTC  |  Messung: 2024-03-01 20:15:00 UTC  |  "
                                 "SQM 20.85 mpsas  |  Abstand 30.500 s\r\nMesswert aus CSV: " +
                                 toUtf8(item.csvFile) + "\r\nDATE-OBS + EXPTIME/2 | Bereit";
    EXPECT_EQ(detailsText(item), expected);
}

TEST(Details, AReadingOfACommunityLogSaysThatItsInstantIsTheLogsUtcColumn) {
    PlanItem item;
    item.source = pathOf("Red_0001.fits");
    item.hasReading = true;
    item.exposureTime = 1709324100;
    item.readingTime = 1709324100;
    item.csvFile = pathOf("SQM_2024-03.dat");
    item.note = "Bereit";
    const std::string communityLine = "\r\nMesszeit aus der UTC-Spalte des Community-Standard-Logs; die "
                                      "CSV-Zeitbasis gilt dafür nicht, die CSV-Uhrkorrektur schon.";
    // With the flag still unset, the remark on the UTC column must be absent; otherwise the check
    // after setting it would prove little.
    EXPECT_EQ(detailsText(item).find("UTC-Spalte"), std::string::npos);
    item.readingFromCommunityLog = true;
    const std::string text = detailsText(item);
    const std::string logLine = "\r\nMesswert aus CSV: " + toUtf8(item.csvFile);
    // The remark stands between the source line and the note. The item has no timeKeyword, so the
    // last line is the bare note without a " | " separator.
    EXPECT_NE(text.find(logLine + communityLine + "\r\nBereit"), std::string::npos) << text;
}

TEST(Details, AFolderRowShowsItsMeanAndCountsAndTheNewPathAfterApply) {
    PlanItem item;
    item.isFolder = true;
    item.source = pathOf("Red");
    item.target = pathOf("Red_SQM_20.85");
    // Once set, currentPath replaces target after "Neu:". Here the parent folder has a new name
    // too, which target does not show.
    item.currentPath = pathOf("M42_SQM_20.88/Red_SQM_20.85");
    item.validCount = 12;
    item.invalidCount = 3;
    item.sqm = 20.8549;
    item.note = "Filterordner";
    const std::string expected = "Original: " + toUtf8(item.source) + "\r\nNeu: " + toUtf8(item.currentPath) +
                                 "\r\nMittlerer SQM-Wert: 20.855 mag/arcsec²  |  12 Aufnahmen  |  3 ohne gültige "
                                 "Zuordnung\r\nFilterordner";
    EXPECT_EQ(detailsText(item), expected);
}

TEST(Details, ARowWithoutHintEndsWithItsNoteAlone) {
    PlanItem item;
    item.source = pathOf("x.fits");
    item.note = "Kein DATE-OBS";
    // An empty target still leaves its "Neu: " label, and without a reading the lines for times
    // and source are missing altogether.
    EXPECT_EQ(detailsText(item), "Original: " + toUtf8(item.source) + "\r\nNeu: \r\nKein DATE-OBS");
    // With no timeKeyword, the id takes the place before the note and brings the " | " separator
    // with it.
    item.actionId = 17;  // an undo entry shows the id of the action it reverses
    EXPECT_TRUE(detailsText(item).ends_with("\r\nNeu: \r\n17 | Kein DATE-OBS")) << detailsText(item);
}

// The capture program's value: as the reading itself, the hint names it in place of a log; beside a
// log's reading, the two are set side by side; a card that was not used says why.
TEST(Details, TheHeaderSkyValueIsNamedOnceAsTheReadingOrBesideTheLogs) {
    PlanItem item;
    item.source = pathOf("Red_0001.fits");
    item.hasReading = true;
    item.exposureTime = 1709324100;
    // Both instants are equal and gap keeps its default, which the expected text shows as 0.000 s.
    item.readingTime = 1709324100;
    item.sqm = 20.85;
    item.status = ItemStatus::Ready;
    item.timeKeyword = "DATE-OBS (HDU 0)";
    item.note = "Bereit";
    item.headerSkyValue = 20.81;
    item.headerSkyKeyword = "MPSAS";
    item.readingFromHeader = true;
    const std::string fromHeader = detailsText(item);
    EXPECT_TRUE(fromHeader.ends_with(" mpsas  |  Abstand 0.000 s\r\nMesswert aus FITS-Header MPSAS\r\n"
                                     "DATE-OBS (HDU 0) | Bereit"))
        << fromHeader;
    EXPECT_EQ(test::occurrences(fromHeader, "Messwert aus FITS-Header"), 1u) << "the source is named once";
    EXPECT_EQ(fromHeader.find("Messwert aus CSV"), std::string::npos);

    // From here the value counts as a second opinion beside the log's reading. The deviation is
    // header minus log: 20.81 - 20.85 = -0.04, written with the minus sign U+2212, so a search
    // with an ASCII hyphen would not match.
    item.readingFromHeader = false;
    item.csvFile = pathOf("sqm.csv");
    const std::string beside = detailsText(item);
    const std::string logLine = "\r\nMesswert aus CSV: " + toUtf8(item.csvFile);
    EXPECT_NE(beside.find(logLine + "\r\nFITS-Header MPSAS: 20.81 (Abweichung \u2212" "0.04 zur Messdatei)\r\n"
                                    "DATE-OBS (HDU 0) | Bereit"),
              std::string::npos)
        << beside;

    // Without a value there is nothing to compare, and the reason takes the line where the
    // comparison stood, between the source and the hint.
    item.headerSkyValue.reset();
    item.headerSkyKeyword.clear();
    item.headerSkyNote = "MPSAS ist ein Text ('20.1'), keine Zahl. Nicht verwendet.";
    EXPECT_NE(detailsText(item).find(logLine + "\r\n" + item.headerSkyNote + "\r\nDATE-OBS (HDU 0) | Bereit"),
              std::string::npos)
        << detailsText(item);
    // When the note already contains the reason, the separate line for it is left out, which keeps
    // the count at one.
    item.note = "Messwert zu weit entfernt. " + item.headerSkyNote;
    EXPECT_EQ(test::occurrences(detailsText(item), item.headerSkyNote), 1u) << "the note says it once";
    item.note = "Bereit";
    item.headerSkyNote.clear();
    EXPECT_TRUE(detailsText(item).ends_with(logLine + "\r\nDATE-OBS (HDU 0) | Bereit"))
        << "without a header value nothing is added";
}

// An XISF image's header value comes from its FITSKeyword elements: every line names the XISF
// header, none a FITS header.
TEST(Details, AnXisfRowNamesItsHeaderAsXisf) {
    PlanItem item;
    item.source = pathOf("Red_0001.xisf");
    item.isXisf = true;
    item.hasReading = true;
    item.exposureTime = 1709324100;
    item.readingTime = 1709324100;
    item.sqm = 20.85;
    item.status = ItemStatus::Ready;
    item.timeKeyword = "FITSKeyword DATE-OBS + EXPTIME/2";
    item.note = "FITSKeyword DATE-OBS + EXPTIME/2 XISF-Header: SQM schreiben/aktualisieren.";
    item.headerSkyValue = 20.81;
    item.headerSkyKeyword = "MPSAS";
    item.readingFromHeader = true;
    const std::string fromHeader = detailsText(item);
    // The fragment ends right after the separator because the note itself begins with the time
    // keyword; how the rest of that line reads is left open here.
    EXPECT_NE(fromHeader.find("\r\nMesswert aus XISF-Header MPSAS\r\nFITSKeyword DATE-OBS + EXPTIME/2 | "),
              std::string::npos)
        << fromHeader;

    item.readingFromHeader = false;
    item.csvFile = pathOf("sqm.csv");
    const std::string beside = detailsText(item);
    EXPECT_NE(beside.find("\r\nXISF-Header MPSAS: 20.81 (Abweichung \u2212" "0.04 zur Messdatei)\r\n"), std::string::npos)
        << beside;

    // 12.36 lies 8.49 below the log's 20.85. The warning gives the size of the deviation without a
    // sign, unlike the comparison line.
    item.headerSkyValue = 12.36;
    const std::string warned = detailsText(item);
    EXPECT_TRUE(warned.starts_with("Warnung: XISF-Header MPSAS 12.36 weicht um 8.49 von der Messdatei ab\r\n")) << warned;
    // The three texts were stored before each change to the item, so this covers the header as
    // reading, the comparison and the warning.
    for (const std::string& text : {fromHeader, beside, warned}) {
        EXPECT_EQ(text.find("FITS-Header"), std::string::npos) << text;
    }
}

// The pane may show only its first lines: a warning stands on the first, the rest follows as
// for any row.
TEST(Details, AWarningStandsOnTheFirstLine) {
    PlanItem item;
    item.source = pathOf("Red_0001.fits");
    item.hasReading = true;
    item.exposureTime = 1709324100;
    item.readingTime = 1709324100;
    item.sqm = 20.92;
    item.status = ItemStatus::Ready;
    item.timeKeyword = "DATE-OBS + EXPTIME/2 (HDU 0)";
    item.note = "Bereit";
    item.headerSkyValue = 12.36;
    item.headerSkyKeyword = "MPSAS";
    const std::string text = detailsText(item);
    EXPECT_TRUE(text.starts_with("Warnung: FITS-Header MPSAS 12.36 weicht um 8.56 von der Messdatei ab\r\nOriginal: "))
        << text;
    EXPECT_EQ(test::occurrences(text, "Warnung"), 1u) << text;
    EXPECT_TRUE(text.ends_with("\r\nDATE-OBS + EXPTIME/2 (HDU 0) | Bereit")) << text;
    // The deviation is now 20.92 - 20.90 = 0.02, so the text starts with the original path again.
    item.headerSkyValue = 20.90;  // within the limit: no warning
    EXPECT_TRUE(detailsText(item).starts_with("Original: ")) << detailsText(item);
}

}  // namespace
}  // namespace sqm::ui
