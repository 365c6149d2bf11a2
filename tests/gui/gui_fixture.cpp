#include "gui_fixture.h"

#include <chrono>
#include <thread>

#include "app/chart/chart_window.h"
#include "app/main/velmora_app.h"
#include "app/main/window.h"
#include "support/fits_builder.h"
#include "app/main/clock_hint.h"

namespace sqm::test {

namespace {

// Follows the sibling Z-order, which equals creation order only while no control is restacked; the
// lookups by position below rest on that.
std::vector<HWND> childrenInCreationOrder(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

// Text beyond 4095 characters is cut off.
std::wstring textOf(HWND handle) {
    wchar_t buffer[4096] = {};
    GetWindowTextW(handle, buffer, 4096);
    return buffer;
}

// The leading space separates the argument from the one before, and the quotes keep a path with
// spaces in one piece.
std::wstring quoted(const std::filesystem::path& path) {
    return L" \"" + path.wstring() + L"\"";
}

}  // namespace

void MainWindowTest::SetUp() {
    dialogs.localAppDataFolder = temp / "LocalAppData";
    std::filesystem::create_directories(dialogs.localAppDataFolder);
    ui::installDialogs(&dialogs);
}

// After a successful close main is null, and waiting would then run into its timeout because a
// missing control counts as busy. The dialogs are uninstalled last, before the fixture that owns
// them goes away.
void MainWindowTest::TearDown() {
    if (main != nullptr && IsWindow(main)) {
        waitUntilIdle();
        DestroyWindow(main);
        pump();
    }
    ui::releaseWindowResources();
    ui::installDialogs(nullptr);
}

void MainWindowTest::open(const std::vector<std::filesystem::path>& csvFiles,
                          const std::vector<std::filesystem::path>& folders) {
    dialogs.commandLineText = L"Velmora.exe";
    for (const auto& file : csvFiles) dialogs.commandLineText += L" --csv" + quoted(file);
    for (const auto& folder : folders) dialogs.commandLineText += L" --folder" + quoted(folder);
    main = ui::openMainWindow(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
    ASSERT_NE(main, nullptr);
    pump();
}

// When the window refuses to close, main stays set so that TearDown can still destroy it. After
// success the test may call open again, for example to see which settings were kept.
bool MainWindowTest::close() {
    SendMessageW(main, WM_CLOSE, 0, 0);
    pump();
    if (IsWindow(main)) {
        return false;
    }
    main = nullptr;
    ui::releaseWindowResources();
    return true;
}

HWND MainWindowTest::control(int id) const {
    return GetDlgItem(main, id);
}

// Sends the notification straight to the window, even if the button is disabled, so a test checks
// enabled itself. Nothing is pumped here, which lets a test look at the state before posted
// messages are handled.
void MainWindowTest::click(int id) {
    SendMessageW(main, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control(id)));
}

void MainWindowTest::setEditText(int id, const std::wstring& value) {
    // The edit reports the change to the window with EN_CHANGE, as for typing.
    SetWindowTextW(control(id), value.c_str());
    pump();
}

void MainWindowTest::selectChoice(int id, int index) {
    // CB_SETCURSEL raises no CBN_SELCHANGE, so the next line sends it by hand.
    SendMessageW(control(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(main, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control(id)));
}

void MainWindowTest::setChecked(int id, bool on) {
    // BM_SETCHECK notifies nobody, and click does not toggle the box, so both steps are needed,
    // the state first.
    SendMessageW(control(id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    click(id);
}

void MainWindowTest::selectRow(int listId, int row) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(control(listId), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    pump();
}

bool MainWindowTest::checked(int id) const {
    return SendMessageW(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

int MainWindowTest::choice(int id) const {
    return static_cast<int>(SendMessageW(control(id), CB_GETCURSEL, 0, 0));
}

int MainWindowTest::rowCount(int listId) const {
    return static_cast<int>(SendMessageW(control(listId), LVM_GETITEMCOUNT, 0, 0));
}

std::wstring MainWindowTest::cell(int listId, int row, int column) const {
    wchar_t buffer[4096] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 4096;
    SendMessageW(control(listId), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

std::wstring MainWindowTest::text(int id) const {
    return textOf(control(id));
}

std::wstring MainWindowTest::labelStartingWith(const std::wstring& prefix) const {
    for (HWND child : childrenInCreationOrder(main)) {
        const std::wstring value = textOf(child);
        if (value.starts_with(prefix)) return value;
    }
    return L"<none>";
}

// The info line is the 27th control created, the status line the 38th and last.
std::wstring MainWindowTest::infoLine() const {
    // Positions count from zero. If the number of controls is not 40, a placeholder comes back
    // instead of some other control's text.
    const auto children = childrenInCreationOrder(main);
    return children.size() == 40 ? textOf(children[27]) : L"<no info line>";
}

std::wstring MainWindowTest::statusLine() const {
    const auto children = childrenInCreationOrder(main);
    return children.size() == 40 ? textOf(children[38]) : L"<no status line>";
}

std::wstring MainWindowTest::clockHint() const {
    const auto children = childrenInCreationOrder(main);
    return children.size() == 40 ? textOf(children[39]) : L"<no clock hint>";
}

void MainWindowTest::pump() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // A quit message is dropped so that the rest of the queue is still handled and a later
        // window can use the same thread.
        if (message.message == WM_QUIT) continue;
        if (!ui::preTranslateMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

void MainWindowTest::waitUntilIdle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A chart is built after its preview, on a thread of its own.
    // The chart, its clock check and the preview's clock hint each run on a thread of their own.
    const auto busy = [this] {
        return !IsWindowEnabled(control(101)) || ui::nightChartView().building || ui::nightChartView().checking ||
               ui::clockHintPending();
    };
    // Lets waiting messages start their work before the first look at busy.
    pump();
    while (busy() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pump();
    }
    // Ends only this method; the calling test runs on with the failure recorded.
    ASSERT_FALSE(busy()) << "the job did not finish";
}

// Only writes the files; open must follow. The log runs an hour ahead of UTC: the first image
// starts at 20:00:50 and lasts 20 s, so its middle, 20:01:00, meets the 21:01:00 reading of 20,60.
// The second meets 20,70.
void MainWindowTest::makeNight() {
    csv = temp / "night" / "sqm.csv";
    writeFile(csv,
              "date;time;mpsas\r\n"
              "2024-03-01;21:00:00;20,50\r\n"
              "2024-03-01;21:01:00;20,60\r\n"
              "2024-03-01;21:02:00;20,70\r\n");
    object = temp / "night" / "M42";
    writeFile(object / "Red" / "Red_0001.fits",
              fitsImage({card("DATE-OBS", fitsString("2024-03-01T20:00:50")), card("EXPTIME", "20")}));
    writeFile(object / "Red" / "Red_0002.fits",
              fitsImage({card("DATE-OBS", fitsString("2024-03-01T20:01:50")), card("EXPTIME", "20")}));
}

std::filesystem::path MainWindowTest::settingsFile() const {
    return dialogs.localAppDataFolder / "Korvant" / "Velmora" / "settings.ini";
}

}  // namespace sqm::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    sqm::ui::startProcess(GetModuleHandleW(nullptr));
    const int result = RUN_ALL_TESTS();
    sqm::ui::endProcess();
    return result;
}
