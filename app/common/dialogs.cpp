// The system's message boxes, file dialogs, known folder and command line.
#include "app/common/dialogs.h"

#include <commdlg.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "app/rules/input_rules.h"
#include "base/error.h"

namespace sqm::ui {

namespace {

Dialogs systemDialogs;
// Not owned: a replacement must stay alive until another one or nullptr is installed.
Dialogs* installed = nullptr;

// Show reports a cancel as this failing HRESULT, which pickPaths compares against to tell it from
// a real error.
constexpr HRESULT cancelledByUser = HRESULT_FROM_WIN32(ERROR_CANCELLED);

// Releases a COM interface when the scope ends, also on the error paths.
template <class Interface>
struct Released {
    // Starts null so that its address can go to a call that fills it; if that call hands nothing
    // out, nothing is released.
    Interface* pointer = nullptr;
    ~Released() {
        if (pointer != nullptr) {
            pointer->Release();
        }
    }
};

}  // namespace

Dialogs& dialogs() {
    return installed != nullptr ? *installed : systemDialogs;
}

void installDialogs(Dialogs* replacement) {
    installed = replacement;
}

int Dialogs::messageBox(HWND owner, const std::wstring& text, UINT style) {
    return MessageBoxW(owner, text.c_str(), L"Velmora", style);
}

std::optional<std::vector<std::filesystem::path>> Dialogs::pickPaths(HWND owner, bool folders,
                                                                     const std::filesystem::path& startFolder) {
    Released<IFileOpenDialog> dialog;
    // COM must already be initialised on the calling thread, else this fails and ends in the
    // exception.
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(&dialog.pointer)))) {
        throw Error("Die Auswahl konnte nicht geoeffnet werden. Dateien und Ordner koennen auch ins Fenster "
                    "gezogen werden.");
    }
    FILEOPENDIALOGOPTIONS options = 0;
    // From here `result` carries the first failure: later steps that depend on it are skipped, and
    // the check at the end throws. The options are read first so that the dialog's defaults stay
    // set.
    HRESULT result = dialog.pointer->GetOptions(&options);
    if (SUCCEEDED(result)) {
        // FOS_FORCEFILESYSTEM limits the choice to items with a file system path, which
        // GetDisplayName asks for below.
        options |= FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT | FOS_PATHMUSTEXIST |
                   FOS_DONTADDTORECENT | (folders ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST);
        result = dialog.pointer->SetOptions(options);
    }
    if (SUCCEEDED(result) && !folders) {
        // The filter specs only point into these strings, so the list has to outlive SetFileTypes.
        const auto fileTypes = logPickerFileTypes();
        std::vector<COMDLG_FILTERSPEC> types;
        for (const auto& [name, pattern] : fileTypes) types.push_back({name.c_str(), pattern.c_str()});
        result = dialog.pointer->SetFileTypes(static_cast<UINT>(types.size()), types.data());
    }
    dialog.pointer->SetTitle(folders ? L"Objektordner hinzufügen" : L"Lumerix-CSV-Dateien hinzufügen");
    // Failing to open the start folder is no error: the dialog then picks its own starting place.
    if (!startFolder.empty()) {
        Released<IShellItem> folder;
        if (SUCCEEDED(SHCreateItemFromParsingName(startFolder.c_str(), nullptr, IID_IShellItem,
                                                  reinterpret_cast<void**>(&folder.pointer)))) {
            dialog.pointer->SetFolder(folder.pointer);
        }
    }
    if (SUCCEEDED(result)) {
        result = dialog.pointer->Show(owner);
    }
    // Tested before FAILED, because a cancel is a failing HRESULT too and would otherwise throw.
    if (result == cancelledByUser) {
        return std::nullopt;
    }
    std::vector<std::filesystem::path> paths;
    Released<IShellItemArray> items;
    if (SUCCEEDED(result)) {
        result = dialog.pointer->GetResults(&items.pointer);
    }
    DWORD count = 0;
    if (SUCCEEDED(result)) {
        result = items.pointer->GetCount(&count);
    }
    // One unreadable item ends the loop and the whole selection is thrown away, so the caller
    // never gets a partial list.
    for (DWORD i = 0; SUCCEEDED(result) && i < count; ++i) {
        Released<IShellItem> item;
        result = items.pointer->GetItemAt(i, &item.pointer);
        wchar_t* name = nullptr;
        if (SUCCEEDED(result)) {
            result = item.pointer->GetDisplayName(SIGDN_FILESYSPATH, &name);
        }
        if (SUCCEEDED(result)) {
            // The path copies the text, whose memory came from the shell and has to be freed here.
            paths.emplace_back(name);
            CoTaskMemFree(name);
        }
    }
    if (FAILED(result)) {
        throw Error("Die Auswahl konnte nicht vollstaendig gelesen werden.");
    }
    return paths;
}

std::filesystem::path Dialogs::chooseFile(HWND owner, bool save, const FileFilter& filter,
                                          const std::filesystem::path& initial) {
    // The filter is a list of NUL-terminated strings ended by an empty one.
    std::wstring filterText;
    // The pair "CSV-Datei (*.csv)" and "*.csv" becomes name, NUL, pattern, NUL. The NULs are
    // appended as characters, since appending the literal L"\0" would add nothing.
    for (const auto& [name, pattern] : filter) {
        filterText += name;
        filterText += L'\0';
        filterText += pattern;
        filterText += L'\0';
    }
    filterText += L'\0';
    // Serves both ways: it holds the suggested name going in and the chosen path coming out.
    std::wstring buffer(32768, L'\0');
    const std::wstring& start = initial.native();
    // Strictly smaller, so at least one NUL remains after the copy. A start of 32768 characters or
    // more is left out and the name field begins empty.
    if (start.size() < buffer.size()) {
        start.copy(buffer.data(), start.size());
    }
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filterText.c_str();
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    // A name typed without extension gets the one of the first pattern ("*.svg" gives "svg").
    std::wstring extension = L"csv";
    // An empty filter or a bare "*." yields no extension, so "csv" stays.
    if (!filter.empty() && filter.front().second.starts_with(L"*.") && filter.front().second.size() > 2) {
        extension = filter.front().second.substr(2);
    }
    // The dialog structure keeps only pointers, so `extension`, `filterText` and `buffer` must
    // live until the call returns.
    dialog.lpstrDefExt = extension.c_str();
    BOOL chosen = FALSE;
    if (save) {
        dialog.Flags = OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_DONTADDTORECENT;
        chosen = GetSaveFileNameW(&dialog);
    } else {
        dialog.Flags = OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_DONTADDTORECENT;
        chosen = GetOpenFileNameW(&dialog);
    }
    if (!chosen) {
        return {};
    }
    // Reading through c_str stops at the first NUL; the buffer itself would bring all 32768
    // characters into the path.
    return std::filesystem::path(buffer.c_str());
}

std::optional<std::filesystem::path> Dialogs::localAppData() {
    wchar_t* folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
    std::optional<std::filesystem::path> path;
    if (SUCCEEDED(result)) {
        path = std::filesystem::path(folder);
    }
    // Freed on failure as well, as SHGetKnownFolderPath requires; a null pointer is accepted.
    CoTaskMemFree(folder);
    return path;
}

std::wstring Dialogs::commandLine() {
    return GetCommandLineW();
}

}  // namespace sqm::ui
