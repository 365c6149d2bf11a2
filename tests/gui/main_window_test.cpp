/*
 * Drives the main window with clicks, edits, drops and notifications and checks what the user
 * would see: rows, info and status lines, enabled commands, message boxes and restored settings. A
 * typical test writes sample data with makeNight, passes inputs to open, starts a job with
 * click(idPreview) and calls waitUntilIdle before it reads the result. The dialogs object takes
 * the place of pickers and message boxes: a test sets the answer before the click and reads the
 * recorded messages afterwards. Tests of stored settings close the window and open it again over
 * the same settings file.
 */
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "app/rules/ids.h"
#include "gui_fixture.h"
#include "support/community_log_builder.h"
#include "support/fits_builder.h"
#include "velmora_version.h"

namespace sqm::test {
namespace {

using namespace sqm::ui;

const std::wstring initialInfo = L"CSV-Dateien und Objektordner hinzufügen oder ins Fenster ziehen.";
// VELMORA_VERSION has to be a string literal, because it is joined to the wide text by literal
// concatenation.
const std::wstring initialStatus = L"Bereit · Windows 64-Bit · Version " VELMORA_VERSION;
const std::wstring staleInfo = L"Einstellungen geändert – bitte Vorschau erneut erstellen.";

TEST_F(MainWindowTest, CommandLineFillsBothListsWithoutTouchingTheInfoAndStatusLines) {
    makeNight();
    open({csv}, {object});
    EXPECT_EQ(rowCount(idCsvList), 1);
    EXPECT_EQ(cell(idCsvList, 0, 0), L"sqm.csv");
    EXPECT_EQ(cell(idCsvList, 0, 1), csv.parent_path().wstring());
    EXPECT_EQ(rowCount(idFolderList), 1);
    EXPECT_EQ(cell(idFolderList, 0, 0), L"M42");
    // The label is found by its fixed beginning, since the number in brackets changes with the
    // list.
    EXPECT_EQ(labelStartingWith(L"Lumerix-CSV-Dateien"), L"Lumerix-CSV-Dateien (1)");
    EXPECT_EQ(labelStartingWith(L"Objektordner"), L"Objektordner (1)");
    EXPECT_EQ(infoLine(), initialInfo);
    EXPECT_EQ(statusLine(), initialStatus);

    EXPECT_TRUE(enabled(idPreview));
    EXPECT_FALSE(enabled(idApply));
    EXPECT_FALSE(enabled(idExport));
    // Removing needs a selected row, while clearing only needs a filled list; nothing is selected
    // after opening.
    EXPECT_FALSE(enabled(idRemoveCsv));
    EXPECT_TRUE(enabled(idClearCsv));
    EXPECT_TRUE(enabled(idUndo));
}

TEST_F(MainWindowTest, WithEmptyListsOnlyInputsAndDocumentationCanBeUsed) {
    open();
    EXPECT_EQ(labelStartingWith(L"Lumerix-CSV-Dateien"), L"Lumerix-CSV-Dateien (0)");
    for (int id : {idAddCsv, idAddFolder, idMaxGap, idCsvTimeBase, idUndo, idHelp, idLicences}) {
        EXPECT_TRUE(enabled(id)) << id;
    }
    // Each of these depends on list contents, a selection or a preview, and none of the three
    // exists yet. Undo is in the group above because it does not depend on the lists.
    for (int id : {idPreview, idApply, idExport, idRemoveCsv, idClearCsv, idRemoveFolders, idClearFolders}) {
        EXPECT_FALSE(enabled(id)) << id;
    }
}

TEST_F(MainWindowTest, PreviewShowsTheRowsTheInfoLineAndTheCsvSummary) {
    makeNight();
    open({csv}, {object});
    // The click returns while the job is still running, so the locked state has to be checked
    // before waitUntilIdle.
    click(idPreview);
    // While the job runs every input and command is disabled.
    for (int id : {idCsvList, idAddCsv, idMaxGap, idPreview, idApply, idExport, idUndo, idHelp, idClearCsv}) {
        EXPECT_FALSE(enabled(id)) << id;
    }
    EXPECT_EQ(infoLine(), L"FITS- und XISF-Dateien werden geprüft …");
    waitUntilIdle();

    // Two images and two folders give four rows, images first.
    ASSERT_EQ(rowCount(idPreviewList), 4);
    // The reading in column 3 is the one that goes into the new name in column 5: 20.60 turns
    // Red_0001.fits into Red_0001_SQM_20.60.fits.
    const std::vector<std::vector<std::wstring>> expected = {
        {L"Bereit", L"Red_0001.fits", L"2024-03-01 21:01:00", L"20.60", L"0.0", L"Red_0001_SQM_20.60.fits"},
        {L"Bereit", L"Red_0002.fits", L"2024-03-01 21:02:00", L"20.70", L"0.0", L"Red_0002_SQM_20.70.fits"},
    };
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 6; ++column) {
            EXPECT_EQ(cell(idPreviewList, row, column), expected[row][column]) << row << "/" << column;
        }
    }
    // The two folder rows are sorted before the comparison, so the test does not depend on which
    // of them comes first.
    std::vector<std::wstring> folderNames = {cell(idPreviewList, 2, 1), cell(idPreviewList, 3, 1)};
    std::sort(folderNames.begin(), folderNames.end());
    EXPECT_EQ(folderNames, (std::vector<std::wstring>{L"[Objekt] M42", L"[Ordner] Red"}));
    // Red lies inside M42 and holds both images, so either folder averages the same two and this
    // text fits whichever one is in row 2.
    EXPECT_EQ(cell(idPreviewList, 2, 2), L"Ø aus 2 Aufnahmen");
    EXPECT_EQ(infoLine(), L"2 FITS / 2 Ordner  ·  4 bereit  ·  0 übersprungen  ·  0 Fehler");
    EXPECT_EQ(statusLine(),
              L"1 CSV-Datei(en) · 3 Messzeitpunkte · 2024-03-01 21:00:00 +01:00 bis 2024-03-01 21:02:00 +01:00");
    EXPECT_EQ(text(idDetails),
              L"Eine Datei oder einen Ordner auswählen, um vollständige Pfade und SQM-Zuordnung zu prüfen.");
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(enabled(idApply));
    EXPECT_TRUE(enabled(idExport));
    EXPECT_TRUE(enabled(idPreview));

    // Until a row is selected the details show the hint checked above; the selection replaces it
    // with the full path of the original.
    selectRow(idPreviewList, 0);
    EXPECT_TRUE(text(idDetails).starts_with(L"Original: " + (object / "Red" / "Red_0001.fits").wstring()));
}

// A camera whose clock went back to 1970: under the default "Ortszeit" its row shows the
// instant in UTC, every other row is as before and the commands follow the preview.
TEST_F(MainWindowTest, AnImageFrom1970KeepsItsRowInUtcAndTheRestOfTheNightGoesOn) {
    makeNight();
    // The row shows the middle of the exposure: a start at 00:00:00 plus half of 20 seconds gives
    // 00:00:10. The name Red_0000 sorts before the other images, so this one takes row 0 and
    // Red_0001 moves to row 1.
    writeFile(object / "Red" / "Red_0000.fits",
              fitsImage({card("DATE-OBS", fitsString("1970-01-01T00:00:00")), card("EXPTIME", "20")}));
    open({csv}, {object});
    click(idPreview);
    waitUntilIdle();

    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(rowCount(idPreviewList), 5);
    EXPECT_EQ(cell(idPreviewList, 0, 0), L"Uebersprungen");
    EXPECT_EQ(cell(idPreviewList, 0, 2), L"1970-01-01 00:00:10 UTC");
    // The image is skipped for its distance from the nearest reading, not reported as an error, so
    // no message box appears and Apply stays available for the other rows.
    EXPECT_TRUE(cell(idPreviewList, 0, 6).starts_with(L"Messwert zu weit entfernt: "));
    EXPECT_EQ(cell(idPreviewList, 1, 2), L"2024-03-01 21:01:00");
    EXPECT_EQ(cell(idPreviewList, 1, 0), L"Bereit");
    for (int id : {idPreview, idApply, idExport, idUndo}) EXPECT_TRUE(enabled(id)) << id;
}

TEST_F(MainWindowTest, AnOptionChangeMakesThePreviewStaleButKeepsItsRows) {
    makeNight();
    open({csv}, {object});
    click(idPreview);
    waitUntilIdle();
    // Three kinds of option are changed in turn: a text field, a choice and a check box. The
    // preview is built again between them, because Apply must be enabled first for its loss to
    // prove that the latest change caused it.
    setEditText(idMaxGap, L"600");
    EXPECT_EQ(infoLine(), staleInfo);
    EXPECT_EQ(statusLine(), L"Vorschau erforderlich.");
    EXPECT_EQ(rowCount(idPreviewList), 4);
    EXPECT_FALSE(enabled(idApply));
    // Export stays available with a stale preview, since its rows are still shown; only Apply
    // insists on a current one.
    EXPECT_TRUE(enabled(idExport));

    click(idPreview);
    waitUntilIdle();
    EXPECT_TRUE(enabled(idApply));
    selectChoice(idReferenceInstant, 1);
    EXPECT_FALSE(enabled(idApply));
    click(idPreview);
    waitUntilIdle();
    setChecked(idWriteHeader, false);
    EXPECT_FALSE(enabled(idApply));
    EXPECT_EQ(infoLine(), staleInfo);
}

TEST_F(MainWindowTest, AFailingPreviewShowsItsMessageAndLeavesTheWindowUsable) {
    makeNight();
    // The file is never created. Opening accepts the path all the same, and the failure only comes
    // out when the preview job reads it.
    open({temp / "night" / "missing.csv"}, {object});
    click(idPreview);
    waitUntilIdle();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].style, static_cast<UINT>(MB_ICONERROR));
    EXPECT_FALSE(dialogs.messages[0].text.empty());
    // The wording of the error is left open here; what counts is that the status line repeats
    // exactly the text of the message box.
    EXPECT_EQ(statusLine(), L"Vorschau fehlgeschlagen: " + dialogs.messages[0].text);
    EXPECT_EQ(infoLine(), L"Vorgang konnte nicht abgeschlossen werden. Details stehen in der Fehlermeldung.");
    // A failed preview leaves no rows, so there is nothing to apply or export, but the inputs are
    // unlocked again for another try.
    EXPECT_EQ(rowCount(idPreviewList), 0);
    for (int id : {idCsvList, idAddCsv, idPreview, idUndo, idMaxGap}) EXPECT_TRUE(enabled(id)) << id;
    EXPECT_FALSE(enabled(idApply));
    EXPECT_FALSE(enabled(idExport));
}

TEST_F(MainWindowTest, AnInvalidNumberIsReportedAndChangesNothing) {
    makeNight();
    open({csv}, {object});
    click(idPreview);
    waitUntilIdle();
    setEditText(idClockCorrection, L"1x");
    // The edit itself already makes the preview stale, so status and Apply are recorded after it.
    // The comparison below then covers only what the rejected click does.
    const std::wstring status = statusLine();
    const bool applyBefore = enabled(idApply);
    click(idPreview);
    // There is no waitUntilIdle before this check: the number is rejected before a job starts, so
    // the message is already recorded and the controls were not left locked.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, L"Ungueltige Zahl: 1x");
    EXPECT_EQ(dialogs.messages[0].style, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(rowCount(idPreviewList), 4);
    EXPECT_EQ(statusLine(), status);
    EXPECT_EQ(enabled(idApply), applyBefore);
    EXPECT_TRUE(enabled(idPreview));
    EXPECT_TRUE(enabled(idCsvList));
}

TEST_F(MainWindowTest, FoldersWithoutImagesGiveAnEmptyPreviewAndAnInformation) {
    makeNight();
    const auto empty = temp / "night" / "Empty";
    std::filesystem::create_directories(empty);
    open({csv}, {empty});
    click(idPreview);
    waitUntilIdle();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, L"In den gewählten Ordnern wurden keine .fit-, .fits-, .fts-, .fz- oder .xisf-Dateien gefunden.");
    // Finding no images is a result and not a failure, hence the information icon where a failed
    // preview shows the error icon.
    EXPECT_EQ(dialogs.messages[0].style, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(rowCount(idPreviewList), 0);
    EXPECT_FALSE(enabled(idApply));
    EXPECT_FALSE(enabled(idExport));
}

TEST_F(MainWindowTest, ClosingWhileAJobRunsIsRefusedAndWorksAfterwards) {
    makeNight();
    open({csv}, {object});
    click(idPreview);
    // SendMessageW returns only after the window has dealt with WM_CLOSE, so the refusal can be
    // checked at once. The job is still running because nothing has waited for it yet.
    SendMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_EQ(statusLine(), L"Bitte den laufenden Vorgang abwarten. Das Fenster kann danach geschlossen werden.");
    waitUntilIdle();
    EXPECT_TRUE(close());
}

TEST_F(MainWindowTest, RemoveAndClearFollowTheSelectionAndMarkThePreviewStale) {
    makeNight();
    const auto second = temp / "night" / "second.csv";
    // A header line without readings is enough, as this test never builds a preview.
    writeFile(second, "date;time;mpsas\r\n");
    open({csv, second}, {object});
    EXPECT_FALSE(enabled(idRemoveCsv));
    click(idRemoveCsv);  // nothing selected: nothing changes, nothing becomes stale
    EXPECT_EQ(rowCount(idCsvList), 2);
    EXPECT_EQ(statusLine(), initialStatus);

    // Row 1 is the second file, so sqm.csv must be the one that remains and the count in the label
    // must drop to 1.
    selectRow(idCsvList, 1);
    EXPECT_TRUE(enabled(idRemoveCsv));
    click(idRemoveCsv);
    EXPECT_EQ(rowCount(idCsvList), 1);
    EXPECT_EQ(cell(idCsvList, 0, 0), L"sqm.csv");
    EXPECT_EQ(labelStartingWith(L"Lumerix-CSV-Dateien"), L"Lumerix-CSV-Dateien (1)");
    // The status line asks for a preview after any real change to the inputs, even though none was
    // built before.
    EXPECT_EQ(statusLine(), L"Vorschau erforderlich.");

    // Without folders there is nothing to examine, so Preview is disabled although a CSV file is
    // still listed.
    click(idClearFolders);
    EXPECT_EQ(rowCount(idFolderList), 0);
    EXPECT_FALSE(enabled(idPreview));
    EXPECT_FALSE(enabled(idClearFolders));
}

// Before any preview the info line says what to do next; only a shown preview turns stale.
TEST_F(MainWindowTest, BeforeAPreviewTheInfoLineSaysWhatIsNextAndPointsToTheHeaderValuesWithoutALog) {
    makeNight();
    const std::wstring noLog = L"Keine CSV-Datei gewählt: CSV-Dateien hinzufügen oder „Messwerte aus FITS-Header“ "
                               L"ankreuzen, um die Werte der Aufnahmen zu verwenden.";
    const std::wstring ready = L"Bereit: „1. Vorschau erstellen“ prüft jede Aufnahme, bevor etwas geändert wird.";
    open({}, {object});
    EXPECT_EQ(infoLine(), noLog) << "a remembered folder without a log";
    EXPECT_FALSE(enabled(idPreview));
    // Either a CSV file or the header values can supply the readings. Ticking the box is enough to
    // be ready without a file, and unticking it must bring the first hint back.
    setChecked(idHeaderValues, true);
    EXPECT_EQ(infoLine(), ready);
    setChecked(idHeaderValues, false);
    EXPECT_EQ(infoLine(), noLog);
    dialogs.picked = std::vector<std::filesystem::path>{csv};
    click(idAddCsv);
    EXPECT_EQ(infoLine(), ready);
    click(idPreview);
    waitUntilIdle();
    // The same kind of edit before the preview would have kept the "ready" text; now that rows are
    // shown, it has to announce that they are out of date.
    setEditText(idMaxGap, L"900");
    EXPECT_EQ(infoLine(), staleInfo);
}

TEST_F(MainWindowTest, ThePickerAddsToTheListAndACancelChangesNothing) {
    makeNight();
    open({csv}, {});
    // The same folder is picked twice and must be listed once.
    dialogs.picked = std::vector<std::filesystem::path>{object, object};
    click(idAddFolder);
    EXPECT_EQ(rowCount(idFolderList), 1);
    EXPECT_EQ(infoLine(), L"Bereit: „1. Vorschau erstellen“ prüft jede Aufnahme, bevor etwas geändert wird.")
        << "no preview was shown, so none is stale";

    setEditText(idMaxGap, L"1000");
    // The status is taken after the edit, so it already asks for a preview; the cancelled picker
    // must leave exactly that text.
    const std::wstring status = statusLine();
    // An empty optional stands for a cancelled dialog, in contrast to a list of picked paths.
    dialogs.picked.reset();
    click(idAddCsv);
    EXPECT_EQ(rowCount(idCsvList), 1);
    EXPECT_EQ(statusLine(), status);
}

// A drop as the shell delivers it: DROPFILES followed by the wide names, ended by an empty one.
HDROP makeDrop(const std::vector<std::filesystem::path>& paths) {
    // Each name keeps its own terminating null and one more null ends the list. Two paths of 4
    // characters take 4+1+4+1+1 = 11 wide characters, which is 22 bytes behind the header.
    std::wstring names;
    for (const auto& path : paths) {
        names += path.wstring();
        names += L'\0';
    }
    names += L'\0';
    const SIZE_T bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    // GHND gives movable memory filled with zeros, so the DROPFILES fields that are not set below,
    // the drop point among them, are zero.
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is the offset in bytes from the start of the structure to the first name. The names
    // follow the header directly, so it equals the header's size and must match the target of the
    // memcpy.
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    // The handle is not freed here: by the rules of WM_DROPFILES the receiving window releases it
    // with DragFinish.
    return static_cast<HDROP>(memory);
}

TEST_F(MainWindowTest, DroppedFoldersAndCsvFilesGoToTheirListsAndOtherFilesAreIgnored) {
    const auto a = temp / "A";
    const auto b = temp / "B";
    // The folders must exist on disk, because a path alone does not show whether it names a folder
    // or a file.
    std::filesystem::create_directories(a);
    std::filesystem::create_directories(b);
    // The upper-case extension checks that case does not matter when CSV files are recognised.
    writeFile(temp / "data.CSV", "x");
    writeFile(temp / "notes.txt", "x");
    open();
    // The folders stand at both ends of the drop with the files between them, so sorting must look
    // at each entry and carry on past the ignored text file. The message is handled before
    // SendMessageW returns.
    SendMessageW(main, WM_DROPFILES, reinterpret_cast<WPARAM>(makeDrop({a, temp / "data.CSV", temp / "notes.txt", b})), 0);
    EXPECT_EQ(rowCount(idFolderList), 2);
    EXPECT_EQ(rowCount(idCsvList), 1);
    EXPECT_EQ(cell(idCsvList, 0, 0), L"data.CSV");
}

TEST_F(MainWindowTest, ADroppedCommunityLogIsPreviewedAndItsReadingsNameTheirUtcColumn) {
    makeNight();
    // The readings of the night's device log, as a meter's logger software publishes them.
    const std::filesystem::path log = temp / "night" / "SQM_2024-03.dat";
    // Each reading carries its UTC time first and the local time one hour later second. The values
    // equal those of the CSV file, so the preview must produce the same names and the same period
    // in the status line.
    writeFile(log, communityLogText({{"2024-03-01T20:00:00.000", "2024-03-01T21:00:00.000", "20.50"},
                                     {"2024-03-01T20:01:00.000", "2024-03-01T21:01:00.000", "20.60"},
                                     {"2024-03-01T20:02:00.000", "2024-03-01T21:02:00.000", "20.70"}},
                                    {CommunityShape::Logger}));
    // The window starts without a CSV file, so the single row checked below can only come from the
    // drop, and the .dat extension has to be accepted.
    open({}, {object});
    SendMessageW(main, WM_DROPFILES, reinterpret_cast<WPARAM>(makeDrop({log})), 0);
    ASSERT_EQ(rowCount(idCsvList), 1);
    EXPECT_EQ(cell(idCsvList, 0, 0), L"SQM_2024-03.dat");

    click(idPreview);
    waitUntilIdle();
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(rowCount(idPreviewList), 4);
    // The image taken at 21:01 local time belongs to the reading of 20:01 UTC, which is 20.60.
    EXPECT_EQ(cell(idPreviewList, 0, 5), L"Red_0001_SQM_20.60.fits");
    EXPECT_EQ(statusLine(),
              L"1 CSV-Datei(en) · 3 Messzeitpunkte · 2024-03-01 21:00:00 +01:00 bis 2024-03-01 21:02:00 +01:00");
    selectRow(idPreviewList, 0);
    EXPECT_NE(text(idDetails).find(L"Messwert aus CSV: " + log.wstring() +
                                   L"\r\nMesszeit aus der UTC-Spalte des Community-Standard-Logs"),
              std::wstring::npos)
        << text(idDetails);
}

TEST_F(MainWindowTest, DoubleClickOnAnInputRowShowsItsFullPath) {
    makeNight();
    open({csv}, {object});
    // The notification is built by hand as the list would send it to its parent on a double click;
    // iItem is the row that was hit.
    NMITEMACTIVATE activate{};
    activate.hdr.hwndFrom = control(idCsvList);
    activate.hdr.idFrom = idCsvList;
    activate.hdr.code = NM_DBLCLK;
    activate.iItem = 0;
    SendMessageW(main, WM_NOTIFY, idCsvList, reinterpret_cast<LPARAM>(&activate));
    activate.iItem = -1;  // the empty area below the rows
    SendMessageW(main, WM_NOTIFY, idCsvList, reinterpret_cast<LPARAM>(&activate));
    // One message after two notifications shows that the second one, with no row under the
    // pointer, opened nothing.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, csv.wstring());
    EXPECT_EQ(dialogs.messages[0].style, static_cast<UINT>(MB_ICONINFORMATION));
}

TEST_F(MainWindowTest, SettingsSurviveCloseAndReopen) {
    makeNight();
    open({csv}, {object});
    setEditText(idMaxGap, L"600");
    setEditText(idClockCorrection, L"-2");
    selectChoice(idCsvTimeBase, 3);
    selectChoice(idFitsTimeBase, 4);
    selectChoice(idReferenceInstant, 1);
    // Two boxes are switched off while idRenameFiles and idWriteHeader stay on, so each box must
    // be stored separately to come back as expected.
    setChecked(idIncludeSubfolders, false);
    setChecked(idRenameFolders, false);
    // Closing the window is what writes the settings, so it must succeed before the file is looked
    // for and the window opened again.
    ASSERT_TRUE(close());
    ASSERT_TRUE(std::filesystem::exists(settingsFile()));

    // No inputs are passed this time, so both lists must be filled from the settings file.
    open();
    EXPECT_EQ(text(idMaxGap), L"600");
    EXPECT_EQ(text(idClockCorrection), L"-2");
    EXPECT_EQ(choice(idCsvTimeBase), 3);
    EXPECT_EQ(choice(idFitsTimeBase), 4);
    EXPECT_EQ(choice(idReferenceInstant), 1);
    EXPECT_FALSE(checked(idIncludeSubfolders));
    EXPECT_TRUE(checked(idRenameFiles));
    EXPECT_FALSE(checked(idRenameFolders));
    EXPECT_TRUE(checked(idWriteHeader));
    ASSERT_EQ(rowCount(idCsvList), 1);
    EXPECT_EQ(cell(idCsvList, 0, 0), L"sqm.csv");
    ASSERT_EQ(rowCount(idFolderList), 1);
    // Restoring stored values must not count as a change by the user; otherwise the status line
    // would already ask for a preview.
    EXPECT_EQ(infoLine(), initialInfo);
    EXPECT_EQ(statusLine(), initialStatus);
}

TEST_F(MainWindowTest, TheCommandLineReplacesOnlyTheListItNames) {
    makeNight();
    const auto other = temp / "night" / "M31";
    std::filesystem::create_directories(other);
    open({csv}, {object});
    ASSERT_TRUE(close());
    // Only a folder is named, so the CSV list comes from the settings while the stored M42 is
    // replaced and not joined by M31.
    open({}, {other});
    ASSERT_EQ(rowCount(idCsvList), 1);
    EXPECT_EQ(cell(idCsvList, 0, 0), L"sqm.csv");
    ASSERT_EQ(rowCount(idFolderList), 1);
    EXPECT_EQ(cell(idFolderList, 0, 0), L"M31");
}

TEST_F(MainWindowTest, StoredCountsAndIndexesThatDoNotFitAreHandled) {
    // Writing a profile entry creates the file but not its folders, so the folder has to be there
    // first.
    std::filesystem::create_directories(settingsFile().parent_path());
    const std::wstring file = settingsFile().wstring();
    const auto a = (temp / "a.csv").wstring();
    const auto c = (temp / "c.csv").wstring();
    // The count promises three files but File1 is never written. The gap must be passed over
    // without ending the list early, so a.csv and c.csv make two rows.
    WritePrivateProfileStringW(L"CsvFiles", L"Count", L"3", file.c_str());
    WritePrivateProfileStringW(L"CsvFiles", L"File0", a.c_str(), file.c_str());
    WritePrivateProfileStringW(L"CsvFiles", L"File2", c.c_str(), file.c_str());
    // The folder section has no count, so the one folder expected below comes from this single
    // entry. File4 is left over beyond any count and must not be listed.
    WritePrivateProfileStringW(L"Settings", L"103", (temp / "Obj").wstring().c_str(), file.c_str());
    // Neither 7 nor -1 is a usable index, so both choices are expected to fall back to the first
    // entry.
    WritePrivateProfileStringW(L"Settings", L"105", L"7", file.c_str());
    WritePrivateProfileStringW(L"Settings", L"106", L"-1", file.c_str());
    WritePrivateProfileStringW(L"ObjectFolders", L"File4", L"stale", file.c_str());

    open();
    EXPECT_EQ(rowCount(idCsvList), 2);
    EXPECT_EQ(rowCount(idFolderList), 1);
    EXPECT_EQ(choice(idCsvTimeBase), 0);
    EXPECT_EQ(choice(idFitsTimeBase), 0);

    // With a.csv removed, c.csv moves up and must be saved as File0 with a count of 1. The old
    // entries have to go too, or a later load could find files the user had removed.
    selectRow(idCsvList, 0);
    click(idRemoveCsv);
    ASSERT_TRUE(close());
    wchar_t buffer[256] = {};
    // The default text comes back only when the key is absent, so "<gone>" proves that no File1
    // was left or written.
    GetPrivateProfileStringW(L"CsvFiles", L"File1", L"<gone>", buffer, 256, file.c_str());
    EXPECT_STREQ(buffer, L"<gone>");
    GetPrivateProfileStringW(L"CsvFiles", L"File0", L"", buffer, 256, file.c_str());
    EXPECT_EQ(std::wstring(buffer), c);
    // The function returns an unsigned number, so a missing key would give the default -1 as a
    // huge value and fail the comparison.
    EXPECT_EQ(GetPrivateProfileIntW(L"CsvFiles", L"Count", -1, file.c_str()), 1u);
    // The folder that was read from the single entry is now saved in the counted section.
    EXPECT_EQ(GetPrivateProfileIntW(L"ObjectFolders", L"Count", -1, file.c_str()), 1u);
}

TEST_F(MainWindowTest, WithoutALocalAppDataFolderNothingIsLoadedOrSaved) {
    // A plain file stands where the folder is expected, so nothing can be created below it. The
    // path must be set before open, which is when stored settings are read.
    dialogs.localAppDataFolder = temp / "file-in-the-way";
    writeFile(dialogs.localAppDataFolder, "x");
    makeNight();
    open({csv}, {object});
    // The window must still open and close normally when its settings cannot be saved.
    ASSERT_TRUE(close());
    EXPECT_FALSE(std::filesystem::exists(temp / "file-in-the-way" / "Korvant"));
}

}  // namespace
}  // namespace sqm::test
