// The main window from the keyboard: the Tab cycle, Enter, F5 and Escape in the licence window.
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include <gtest/gtest.h>

#include "app/rules/ids.h"
#include "gui_fixture.h"

namespace sqm::test {
namespace {

using namespace sqm::ui;

// Every tab stop in creation order, the order the Tab key must follow.
const std::vector<int> tabOrder = {idCsvList,        idAddCsv,         idRemoveCsv,    idClearCsv,    idFolderList,
                                   idAddFolder,      idRemoveFolders,  idClearFolders, idCsvTimeBase, idFitsTimeBase,
                                   idReferenceInstant, idMaxGap,       idClockCorrection, idIncludeSubfolders,
                                   idRenameFiles,    idRenameFolders,  idWriteHeader,  idHeaderValues, idPreviewList,
                                   idDetails,        idPreview,        idApply,        idUndo,        idExport,
                                   idNightChart,     idLicences,       idHelp};

// Sends keys to whichever control has the focus, so a test first settles the focus with SetFocus
// and pump and only then calls press. Anything a test leaves behind, a held Shift key or a second
// window, is undone in TearDown.
class KeyboardTest : public MainWindowTest {
protected:
    // The Shift state belongs to the thread and not to the window, so it would carry over into the
    // next test. The extra windows go before the base class takes down the main window. This also
    // runs after a failed ASSERT has ended a test early.
    void TearDown() override {
        holdShift(false);
        for (const wchar_t* className : {L"VelmoraLicenses", L"VelmoraHelp"}) {
            if (HWND opened = FindWindowW(className, nullptr)) DestroyWindow(opened);
        }
        MainWindowTest::TearDown();
    }

    // A key pressed where the focus is, through the message loop's keyboard rules.
    void press(WPARAM key) {
        // GetFocus returns null when no window of this thread has the focus; the key then goes to
        // the main window.
        HWND target = GetFocus() != nullptr ? GetFocus() : main;
        // Posting puts the key in the queue, where the message loop can treat Tab, Enter or Escape
        // as commands; a key sent straight to the control would bypass that. The 1 is the repeat
        // count, and 0xC0000001 adds bits 30 and 31, which mark a key that was down and is now
        // released.
        PostMessageW(target, WM_KEYDOWN, key, 1);
        PostMessageW(target, WM_KEYUP, key, 0xC0000001);
        pump();
    }

    static void holdShift(bool down) {
        BYTE keys[256] = {};
        // The whole table is read first so that writing it back changes Shift alone. The high bit,
        // 0x80, means the key is down.
        GetKeyboardState(keys);
        keys[VK_SHIFT] = down ? 0x80 : 0;
        SetKeyboardState(keys);
    }

    int focusedId() const { return GetDlgCtrlID(GetFocus()); }

    // Everything enabled: both lists filled with a row selected, and a current preview.
    void openWithEverythingEnabled() {
        makeNight();
        open({csv}, {object});
        click(idPreview);
        // The preview must be finished before rows are selected, because the inputs are disabled
        // while its job runs.
        waitUntilIdle();
        selectRow(idCsvList, 0);
        selectRow(idFolderList, 0);
        // Tab skips disabled controls, so the order tests mean nothing unless each stop is
        // enabled. A failed ASSERT here leaves only this helper; the calling test continues.
        for (int id : tabOrder) ASSERT_TRUE(enabled(id)) << id;
    }
};

TEST_F(KeyboardTest, TabVisitsEveryTabStopInOrderThroughTheDetailsAndBackToTheFirst) {
    openWithEverythingEnabled();
    SetFocus(control(idCsvList));
    pump();
    ASSERT_EQ(focusedId(), idCsvList);
    std::vector<int> visited;
    // One press per stop, starting on the first: the first press reaches the second stop and the
    // last one wraps round. The expected list is therefore tabOrder rotated by one place.
    for (std::size_t i = 0; i < tabOrder.size(); ++i) {
        press(VK_TAB);
        visited.push_back(focusedId());
    }
    std::vector<int> expected(tabOrder.begin() + 1, tabOrder.end());
    expected.push_back(tabOrder.front());
    EXPECT_EQ(visited, expected);
}

TEST_F(KeyboardTest, ShiftTabWalksBackOutOfTheDetailsAndFromTheFirstToTheLast) {
    openWithEverythingEnabled();
    SetFocus(control(idPreview));
    pump();
    // Shift stays down for the rest of the test, including the second walk that starts at the
    // first list.
    holdShift(true);
    press(VK_TAB);
    EXPECT_EQ(focusedId(), idDetails);
    press(VK_TAB);
    EXPECT_EQ(focusedId(), idPreviewList);
    SetFocus(control(idCsvList));
    pump();
    press(VK_TAB);
    EXPECT_EQ(focusedId(), idHelp);
}

TEST_F(KeyboardTest, EnterInTheListsAndNumberFieldsBuildsThePreview) {
    makeNight();
    open({csv}, {object});
    // Neighbouring entries differ as text but are the same number, so each round changes the field
    // and makes a preview necessary while the result stays at four rows.
    const wchar_t* corrections[] = {L"0.0", L"0", L"0.0", L"0"};
    int round = 0;
    for (int id : {idPreviewList, idCsvList, idMaxGap, idDetails}) {
        setEditText(idClockCorrection, corrections[round++]);
        ASSERT_EQ(statusLine(), L"Vorschau erforderlich.");
        SetFocus(control(id));
        pump();
        press(VK_RETURN);
        waitUntilIdle();
        EXPECT_TRUE(statusLine().starts_with(L"1 CSV-Datei(en) · 3 Messzeitpunkte")) << id;
        EXPECT_EQ(rowCount(idPreviewList), 4) << id;
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(KeyboardTest, EnterOnAnotherButtonPressesThatButton) {
    open();
    SetFocus(control(idHelp));
    pump();
    press(VK_RETURN);
    EXPECT_NE(FindWindowW(L"VelmoraHelp", nullptr), nullptr);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(KeyboardTest, EnterWithoutInputsStartsNothing) {
    open();
    SetFocus(control(idMaxGap));
    pump();
    press(VK_RETURN);
    EXPECT_EQ(statusLine(), L"Bereit · Windows 64-Bit · Version 1.5.0");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(KeyboardTest, TabShowsTheDefaultFrameOnTheFocusedButtonOrElseOnThePreviewButton) {
    openWithEverythingEnabled();
    auto isDefault = [&](int id) {
        // The button type is a number in the low bits, not a set of flags, so it is masked out and
        // compared as a whole.
        return (GetWindowLongPtrW(control(id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    };
    SetFocus(control(idPreview));
    pump();
    press(VK_TAB);
    ASSERT_EQ(focusedId(), idApply);
    EXPECT_TRUE(isDefault(idApply));
    EXPECT_FALSE(isDefault(idPreview));
    // From the last button Tab wraps to a list, which is no button, so the default frame has to
    // return to idPreview.
    SetFocus(control(idHelp));
    pump();
    press(VK_TAB);
    ASSERT_EQ(focusedId(), idCsvList);
    EXPECT_TRUE(isDefault(idPreview));
    EXPECT_FALSE(isDefault(idHelp));
    EXPECT_FALSE(isDefault(idApply));
}

TEST_F(KeyboardTest, F5BuildsThePreviewFromAnyControl) {
    makeNight();
    open({csv}, {object});
    SetFocus(control(idDetails));
    pump();
    press(VK_F5);
    waitUntilIdle();
    EXPECT_TRUE(statusLine().starts_with(L"1 CSV-Datei(en) · 3 Messzeitpunkte"));
    EXPECT_EQ(rowCount(idPreviewList), 4);
    // The key went to the preview alone; the details show the text of a fresh preview.
    EXPECT_EQ(text(idDetails),
              L"Eine Datei oder einen Ordner auswählen, um vollständige Pfade und SQM-Zuordnung zu prüfen.");
}

TEST_F(KeyboardTest, EscapeClosesTheLicenceWindowAndLeavesTheMainWindowOpen) {
    open();
    click(idLicences);
    pump();
    HWND licences = FindWindowW(L"VelmoraLicenses", nullptr);
    ASSERT_NE(licences, nullptr);
    // Escape goes to the focused window. Without this check the key could land in the main window
    // and the test would say nothing about the licence window.
    ASSERT_EQ(GetFocus(), GetDlgItem(licences, 1));
    press(VK_ESCAPE);
    EXPECT_FALSE(IsWindow(licences));
    EXPECT_TRUE(IsWindow(main));
    // Escape in the main window closes nothing.
    SetFocus(control(idDetails));
    pump();
    press(VK_ESCAPE);
    EXPECT_TRUE(IsWindow(main));
}

}  // namespace
}  // namespace sqm::test
