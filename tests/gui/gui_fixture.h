// The real main window in a test: opened with a chosen command line, driven by the messages a
// user's clicks send, its boxes and pickers answered by a stand-in, and its settings kept in
// a folder of the test's own.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/common/dialogs.h"
#include "support/temp_folder.h"
#include "app/main/inputs.h"

namespace sqm::test {

struct ShownMessage {
    std::wstring text;
    UINT style = 0;
};

struct FileRequest {
    bool save = false;
    ui::FileFilter filter;
    std::filesystem::path initial;
};

class RecordingDialogs : public ui::Dialogs {
public:
    std::vector<ShownMessage> messages;
    std::optional<std::vector<std::filesystem::path>> picked;  // nullopt: the user cancels
    std::filesystem::path localAppDataFolder;
    std::wstring commandLineText = L"Velmora.exe";
    int yesNoAnswer = IDYES;           // the answer to every question
    std::filesystem::path chosenFile;  // empty: the user cancels the open or save dialog
    std::vector<FileRequest> fileRequests;

    int messageBox(HWND, const std::wstring& text, UINT style) override {
        messages.push_back({text, style});
        return (style & MB_TYPEMASK) == MB_YESNO ? yesNoAnswer : IDOK;
    }
    std::optional<std::vector<std::filesystem::path>> pickPaths(HWND, bool, const std::filesystem::path&) override {
        return picked;
    }
    std::filesystem::path chooseFile(HWND, bool save, const ui::FileFilter& filter,
                                     const std::filesystem::path& initial) override {
        fileRequests.push_back({save, filter, initial});
        return chosenFile;
    }
    std::optional<std::filesystem::path> localAppData() override { return localAppDataFolder; }
    std::wstring commandLine() override { return commandLineText; }
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the window as Velmora.exe would with these arguments after the program name.
    void open(const std::vector<std::filesystem::path>& csvFiles = {},
              const std::vector<std::filesystem::path>& folders = {});
    // WM_CLOSE as the user's close button sends it; true when the window went away.
    bool close();

    HWND control(int id) const;
    void click(int id);
    void setEditText(int id, const std::wstring& text);
    void selectChoice(int id, int index);
    void setChecked(int id, bool checked);
    void selectRow(int listId, int row);
    bool enabled(int id) const { return IsWindowEnabled(control(id)) != FALSE; }
    bool checked(int id) const;
    int choice(int id) const;
    int rowCount(int listId) const;
    std::wstring cell(int listId, int row, int column) const;
    std::wstring text(int id) const;
    // The text of the unnamed label that currently starts with `prefix` (captions), or of the
    // info and status lines by their position among the window's labels.
    std::wstring labelStartingWith(const std::wstring& prefix) const;
    std::wstring infoLine() const;
    std::wstring statusLine() const;
    // The clock hint beside the info line, empty while none is shown.
    std::wstring clockHint() const;

    // Handles every message that is waiting, as the message loop would.
    void pump();
    // Pumps until the running job has finished (the inputs are enabled again) and the chart
    // window, when it is open, has built its chart.
    void waitUntilIdle();

    // A night with one log of three readings and one object folder M42 with the filter folder
    // Red holding two images, each 0 s away from a reading.
    void makeNight();

    std::filesystem::path settingsFile() const;

    RecordingDialogs dialogs;
    TempFolder temp;
    std::filesystem::path csv;
    std::filesystem::path object;
    HWND main = nullptr;
};

}  // namespace sqm::test
