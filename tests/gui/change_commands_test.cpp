// Apply, undo and the preview export, driven through the real window: the questions answered
// and the files chosen through the dialog seam, the files on disk checked afterwards.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "app/rules/ids.h"
#include "app/main/window.h"
#include "change/undo_plan.h"
#include "plan/preview_texts.h"
#include "gui_fixture.h"
#include "app/common/text_conversion.h"

namespace sqm::test {
namespace {

using namespace sqm::ui;

// Every file below a folder with its bytes, by path relative to the folder.
std::map<std::wstring, std::string> snapshot(const std::filesystem::path& folder) {
    // Keys are relative paths and values whole contents, so two snapshots compare with == and a
    // rename, an added file or a changed byte all show up. Folders get no entry of their own; they
    // appear only through the paths of the files in them.
    std::map<std::wstring, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), folder).wstring()] = readFile(entry.path());
        }
    }
    return files;
}

// Looks only at the folder itself, not below it. The extension test keeps out the .headers backup
// that shares the protocol's base name, and the order of the result is whatever the directory
// iterator yields.
std::vector<std::filesystem::path> protocolsIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.starts_with(L"Velmora_") && entry.path().extension() == L".csv") {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Plans the undo afresh from the protocol and the disk, so the count has to be taken before the
// undo runs; afterwards the same protocol has nothing left to restore.
std::size_t readyEntries(const std::filesystem::path& protocol) {
    const auto entries = planUndo(protocol);
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const PlanItem& entry) {
        return entry.status == ItemStatus::Ready;
    }));
}

// MB_DEFBUTTON2 makes No the default button, so pressing Enter without reading cannot start a
// change to the files. Apply and undo must both ask in this style.
constexpr UINT question = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;

// Each test starts with previewNight(), and most go on to apply(), which needs the Ready rows that
// the preview leaves. The dialogs object both feeds answers to the window and records what it
// asked, so its state carries over from one click to the next until a test resets it.
class ChangeCommandsTest : public MainWindowTest {
protected:
    // A preview of the night with images renamed and headers written, folder names kept.
    // Under Wine a folder's creation time follows its last content change, so renaming an image
    // changes its folder's stamp and apply would rightly refuse to rename that folder; the folder
    // renames are covered by the native apply and undo tests.
    void previewNight() {
        makeNight();
        open({csv}, {object});
        setChecked(idRenameFolders, false);
        click(idPreview);
        waitUntilIdle();
        ASSERT_TRUE(enabled(idApply));
        // Drops what the preview may have reported, so that messages[0] in a test is the first
        // message after this point.
        dialogs.messages.clear();
    }

    // Applies with Yes and returns the protocol the run wrote.
    std::filesystem::path apply() {
        // The answer stays at Yes after this returns. Tests that undo next rely on it, and a test
        // that wants to decline must set IDNO after calling apply().
        dialogs.yesNoAnswer = IDYES;
        click(idApply);
        waitUntilIdle();
        const auto protocols = protocolsIn(object);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The empty path returned instead is what callers check for. Expecting
        // exactly one protocol also means apply() fits only once into a test.
        EXPECT_EQ(protocols.size(), 1u);
        return protocols.empty() ? std::filesystem::path() : protocols[0];
    }

    std::vector<std::wstring> column(int listId, int index) const {
        std::vector<std::wstring> cells;
        for (int row = 0; row < rowCount(listId); ++row) cells.push_back(cell(listId, row, index));
        return cells;
    }
};

TEST_F(ChangeCommandsTest, ApplyThenUndoFromItsProtocolRestoresEveryFileByteForByte) {
    previewNight();
    // Taken after the preview and before the apply, so it holds the state the undo has to bring
    // back.
    const auto original = snapshot(object);
    const std::filesystem::path red = object / "Red";

    // Apply: two images renamed and their headers written; the folder rows are not Ready.
    const std::filesystem::path protocol = apply();
    ASSERT_FALSE(protocol.empty());
    // The question comes first, the result second. ASSERT, because the lines below index into
    // both.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text, toWide(applyConfirmationText({2, 0})));
    EXPECT_EQ(dialogs.messages[0].style, question);
    const std::wstring applied = L"2 Einträge aktualisiert · 0 Fehler";
    // The message box and the status line share the same summary and differ only in how the
    // protocol's path is attached.
    EXPECT_EQ(dialogs.messages[1].text, applied + L".\r\n\r\nProtokoll:\r\n" + protocol.wstring());
    EXPECT_EQ(dialogs.messages[1].style, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(statusLine(), applied + L" · Protokoll: " + protocol.wstring());

    EXPECT_FALSE(std::filesystem::exists(red / "Red_0001.fits"));
    EXPECT_FALSE(std::filesystem::exists(red / "Red_0002.fits"));
    for (const char* name : {"Red_0001_SQM_20.60.fits", "Red_0002_SQM_20.70.fits"}) {
        ASSERT_TRUE(std::filesystem::exists(red / name)) << name;
        // A FITS keyword is padded with blanks to eight characters and the equals sign is the
        // ninth, hence five blanks after SQM.
        EXPECT_NE(readFile(red / name).find("SQM     ="), std::string::npos) << name;
    }
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(protocol).replace_extension(".headers")));
    EXPECT_EQ(column(idPreviewList, 0)[0], L"Aktualisiert");
    EXPECT_EQ(column(idPreviewList, 0)[1], L"Aktualisiert");
    EXPECT_EQ(cell(idFolderList, 0, 0), L"M42");
    EXPECT_EQ(cell(idCsvList, 0, 0), L"sqm.csv");
    // The previewed changes have been carried out, so they must not be offered a second time,
    // while exporting the rows and starting a new preview stay possible.
    EXPECT_FALSE(enabled(idApply));
    EXPECT_TRUE(enabled(idExport));
    EXPECT_TRUE(enabled(idPreview));

    // Undo: the picker opens on the protocol just written.
    const std::size_t reversible = readyEntries(protocol);
    // With nothing to restore the window would show a notice instead of the question, and the
    // texts expected below would not apply.
    ASSERT_GT(reversible, 0u);
    dialogs.messages.clear();
    dialogs.chosenFile = protocol;
    click(idUndo);
    waitUntilIdle();
    // The requests are not cleared after the apply, so a count of one also shows that applying
    // opened no file dialog.
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_FALSE(dialogs.fileRequests[0].save);
    EXPECT_EQ(dialogs.fileRequests[0].initial, protocol);
    EXPECT_EQ(dialogs.fileRequests[0].filter,
              (FileFilter{{L"Velmora-Protokoll (*.csv)", L"*.csv"}, {L"Alle Dateien", L"*.*"}}));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text, toWide(undoConfirmationText(reversible)));
    EXPECT_EQ(dialogs.messages[0].style, question);
    const std::wstring undone = std::to_wstring(reversible) + L" Änderungen wiederhergestellt · 0 Fehler";
    // The undo names the protocol it was given, not a new one.
    EXPECT_EQ(dialogs.messages[1].text, undone + L".\r\n\r\nProtokoll:\r\n" + protocol.wstring());
    EXPECT_EQ(statusLine(), undone + L" · Protokoll: " + protocol.wstring());

    // Every image is back under its old name with its old bytes; only the protocol and its
    // header backup remain as new files.
    auto restored = snapshot(object);
    // The snapshot's keys are relative to the object folder and the protocol lies directly in it,
    // so its bare file name is its key.
    restored.erase(protocol.filename().wstring());
    restored.erase(std::filesystem::path(protocol).replace_extension(".headers").filename().wstring());
    EXPECT_EQ(restored, original);
    for (const std::wstring& status : column(idPreviewList, 0)) {
        EXPECT_EQ(status, L"Wiederhergestellt");
    }
    EXPECT_EQ(cell(idFolderList, 0, 0), L"M42");
    EXPECT_EQ(cell(idFolderList, 0, 1), object.parent_path().wstring());
    EXPECT_EQ(cell(idCsvList, 0, 0), L"sqm.csv");
    EXPECT_FALSE(enabled(idApply));
}

TEST_F(ChangeCommandsTest, DecliningTheApplyQuestionChangesNothing) {
    previewNight();
    const auto before = snapshot(object);
    const std::wstring status = statusLine();
    dialogs.yesNoAnswer = IDNO;
    click(idApply);
    pump();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].style, question);
    EXPECT_EQ(snapshot(object), before);
    EXPECT_EQ(statusLine(), status);
    // Comparing the whole column also fixes the number of rows at two.
    EXPECT_EQ(column(idPreviewList, 0), (std::vector<std::wstring>(2, L"Bereit")));
    EXPECT_TRUE(enabled(idApply));
    EXPECT_TRUE(enabled(idPreview));
}

TEST_F(ChangeCommandsTest, DecliningTheUndoQuestionOrCancellingThePickerChangesNothing) {
    previewNight();
    const std::filesystem::path protocol = apply();
    ASSERT_FALSE(protocol.empty());
    // Includes the protocol and its header backup, so a declined undo that touched either would be
    // noticed.
    const auto applied = snapshot(object);
    const std::wstring status = statusLine();
    const auto rows = column(idPreviewList, 0);
    dialogs.messages.clear();

    // An empty path stands for a cancelled picker: neither a question nor an error may follow.
    dialogs.chosenFile.clear();
    click(idUndo);
    pump();
    EXPECT_TRUE(dialogs.messages.empty());

    dialogs.chosenFile = protocol;
    dialogs.yesNoAnswer = IDNO;
    click(idUndo);
    pump();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].style, question);
    EXPECT_EQ(snapshot(object), applied);
    EXPECT_EQ(statusLine(), status);
    EXPECT_EQ(column(idPreviewList, 0), rows);
    EXPECT_TRUE(enabled(idUndo));
}

TEST_F(ChangeCommandsTest, AProtocolUndoneBeforeHasNothingLeftToRestore) {
    previewNight();
    const std::filesystem::path protocol = apply();
    ASSERT_FALSE(protocol.empty());
    dialogs.chosenFile = protocol;
    // Confirmed by the Yes that apply() left behind; this first undo uses up everything the
    // protocol can restore.
    click(idUndo);
    waitUntilIdle();
    const auto restored = snapshot(object);
    const std::wstring status = statusLine();
    dialogs.messages.clear();

    click(idUndo);
    pump();
    // A single message means the notice replaces the question: the user is not asked to confirm an
    // undo that would do nothing.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, toWide(undoNothingRunnableText(protocol, {})));
    EXPECT_EQ(dialogs.messages[0].style, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(snapshot(object), restored);
    EXPECT_EQ(statusLine(), status);
}

TEST_F(ChangeCommandsTest, AFileThatIsNoProtocolIsRefusedAndTheWindowStaysIdle) {
    previewNight();
    const auto before = snapshot(object);
    const std::wstring status = statusLine();
    // The device log exists and passes the picker's *.csv filter, so the refusal has to come from
    // reading its content.
    dialogs.chosenFile = csv;
    click(idUndo);
    pump();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].style, static_cast<UINT>(MB_ICONERROR));
    // Only the presence of a text is checked, which leaves its wording free.
    EXPECT_FALSE(dialogs.messages[0].text.empty());
    EXPECT_EQ(snapshot(object), before);
    EXPECT_EQ(statusLine(), status);
    EXPECT_TRUE(enabled(idApply));
    EXPECT_TRUE(enabled(idUndo));
}

// ---- Preview export ---------------------------------------------------------------------------

TEST_F(ChangeCommandsTest, ExportSavesTheRowsTheWindowHoldsAndSaysWhere) {
    previewNight();
    const std::filesystem::path protocol = apply();
    ASSERT_FALSE(protocol.empty());
    // Another spelling of the extension is still a CSV name.
    const std::filesystem::path exported = temp / "SQM-Vorschau.CSV";
    dialogs.chosenFile = exported;
    dialogs.messages.clear();
    // The checks follow without pumping or waiting, so the export has to be complete when the
    // click returns.
    click(idExport);
    // Success is reported in the status line alone, without a message box.
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_TRUE(dialogs.fileRequests[0].save);
    // The dialog opens in the night's folder, as the chart's does, not wherever the program ran.
    ASSERT_FALSE(window.objectFolders.empty());
    EXPECT_EQ(dialogs.fileRequests[0].initial, window.objectFolders.front().parent_path() / L"SQM-Vorschau.csv");
    EXPECT_EQ(dialogs.fileRequests[0].filter, (FileFilter{{L"CSV-Datei (*.csv)", L"*.csv"}}));
    EXPECT_EQ(statusLine(), L"Vorschau gespeichert: " + exported.wstring());

    const std::string content = readFile(exported);
    // The file starts with the UTF-8 byte order mark, followed by quoted fields separated by
    // semicolons. Only the start of the heading row is compared, so further columns may follow.
    EXPECT_TRUE(content.starts_with("\xEF\xBB\xBF\"Status\";\"Originalname\";\"Neuer Name\""));
    // After the apply the exported rows carry the applied status and the images' new paths.
    EXPECT_NE(content.find("\"Aktualisiert\""), std::string::npos);
    EXPECT_NE(content.find(ui::toUtf8((object / "Red" / "Red_0001_SQM_20.60.fits").wstring())), std::string::npos);
}

TEST_F(ChangeCommandsTest, ExportRefusesNamesThatAreNoCsvOrAProtocolOrADeviceLog) {
    previewNight();
    const std::string log = readFile(csv);
    struct Case {
        std::filesystem::path chosen;
        std::wstring message;
    };
    // One row per rule: a wrong extension, the name prefix that protocolsIn() recognises, and the
    // loaded device log itself. The last row spells sqm.csv in capitals; Windows file names ignore
    // case, so it means the same file and must be refused as well.
    const std::vector<Case> cases = {
        {temp / "vorschau.txt", L"Bitte als CSV-Datei speichern."},
        {temp / "Velmora_Kopie.csv", L"Bitte keinen Protokollnamen fuer den Vorschau-Export verwenden."},
        {csv, L"Eine Lumerix-Original-CSV darf nicht durch die Vorschau ersetzt werden."},
        {csv.parent_path() / "SQM.CSV", L"Eine Lumerix-Original-CSV darf nicht durch die Vorschau ersetzt werden."},
    };
    const std::wstring status = statusLine();
    for (const Case& refused : cases) {
        // Cleared for each case, so that exactly one message per refusal can be demanded.
        dialogs.messages.clear();
        dialogs.chosenFile = refused.chosen;
        click(idExport);
        ASSERT_EQ(dialogs.messages.size(), 1u) << refused.chosen;
        EXPECT_EQ(dialogs.messages[0].text, refused.message) << refused.chosen;
        EXPECT_EQ(dialogs.messages[0].style, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(statusLine(), status) << refused.chosen;
    }
    EXPECT_FALSE(std::filesystem::exists(temp / "vorschau.txt"));
    EXPECT_FALSE(std::filesystem::exists(temp / "Velmora_Kopie.csv"));
    // Covers both spellings of the log: a refusal that came only after opening the file for
    // writing would have altered its bytes.
    EXPECT_EQ(readFile(csv), log);

    // Cancelling the dialog is no refusal.
    dialogs.messages.clear();
    dialogs.chosenFile.clear();
    click(idExport);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(statusLine(), status);
}

}  // namespace
}  // namespace sqm::test
