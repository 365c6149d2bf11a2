// The one seam between the window and what waits for the user or asks the system about the
// user: message boxes, the file pickers, the local application-data folder and the process's
// command line. The program uses the system's versions; a test program installs its own to
// answer boxes, pick paths and keep the settings in a folder of its own.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sqm::ui {

// Name and pattern pairs of a common file dialog's filter.
using FileFilter = std::vector<std::pair<std::wstring, std::wstring>>;

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // MessageBoxW with the caption "Velmora"; returns the button pressed.
    virtual int messageBox(HWND owner, const std::wstring& text, UINT style);

    // The shell's open dialog for CSV files (folders false) or object folders (true), starting
    // in `startFolder` when it is not empty. nullopt when the user cancelled; throws sqm::Error
    // when the dialog cannot be shown or read.
    virtual std::optional<std::vector<std::filesystem::path>> pickPaths(HWND owner, bool folders,
                                                                        const std::filesystem::path& startFolder);

    // The common open or save dialog; the empty path when cancelled or failed.
    virtual std::filesystem::path chooseFile(HWND owner, bool save, const FileFilter& filter,
                                             const std::filesystem::path& initial);

    // The user's LocalAppData folder; nullopt when the system has none.
    virtual std::optional<std::filesystem::path> localAppData();

    // The process's command line, as GetCommandLineW gives it.
    virtual std::wstring commandLine();
};

// The dialogs the window uses; the system's unless a test installed others (pass nullptr to
// return to the system's).
Dialogs& dialogs();
void installDialogs(Dialogs* replacement);

}  // namespace sqm::ui
