// The two input lists (CSV logs and object folders), how they are filled (picker, dropped
// files, command line, settings) and the settings file that remembers them with the options.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <system_error>

#include "app/common/dialogs.h"
#include "app/rules/ids.h"
#include "app/rules/input_rules.h"
#include "app/rules/settings_rules.h"
#include "app/main/window.h"
#include "plan/paths.h"
#include "app/common/text_conversion.h"
#include "app/main/inputs.h"

namespace sqm::ui {

namespace {

// Keeps the two input lists in the window record and their list views in step, and carries them
// with the options to and from the settings file. Picked and dropped paths are appended, while
// stored settings and the command line replace a whole list; all of these end in setList, which
// also makes the preview stale. Settings need locateSettings first, because loadSettings returns
// at once while the file path is empty. During start-up window.initializing holds back the stale
// marking and most list notifications.
constexpr COLORREF alternateRowColour = RGB(245, 248, 252);

// Returns the live vector, so setList writes through it. Any id other than idCsvList means the
// folder list.
std::vector<std::filesystem::path>& storedList(int listId) {
    return listId == idCsvList ? window.csvFiles : window.objectFolders;
}

HWND captionOf(int listId) {
    return listId == idCsvList ? window.csvCaption : window.folderCaption;
}

void insertRow(HWND view, int row, const std::filesystem::path& path) {
    const auto cells = inputRowTexts(path);
    std::wstring name = toWide(cells[0]);
    std::wstring location = toWide(cells[1]);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = name.data();
    // The insert message fills only the first column and returns the index the row really got, or
    // -1 on failure. The second column therefore needs its own message, aimed at that returned
    // index.
    const LRESULT inserted = SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    if (inserted < 0) {
        return;
    }
    LVITEMW sub{};
    sub.iSubItem = 1;
    sub.pszText = location.data();
    SendMessageW(view, LVM_SETITEMTEXTW, static_cast<WPARAM>(inserted), reinterpret_cast<LPARAM>(&sub));
}

// settings.ini through the private-profile functions.
class PrivateProfile : public ProfileStore {
public:
    explicit PrivateProfile(std::filesystem::path file) : file_(std::move(file)) {}

    std::string readString(const std::string& section, const std::string& key, const std::string& fallback) override {
        std::wstring buffer(32768, L'\0');
        const DWORD length = GetPrivateProfileStringW(toWide(section).c_str(), toWide(key).c_str(),
                                                      toWide(fallback).c_str(), buffer.data(),
                                                      static_cast<DWORD>(buffer.size()), file_.c_str());
        // The returned length leaves out the terminator. Without the cut the text would carry the
        // rest of the 32768 zero-filled characters along.
        buffer.resize(length);
        return toUtf8(buffer);
    }

    int readInt(const std::string& section, const std::string& key, int fallback) override {
        // The function returns an unsigned number, so a fallback of -1 comes back as 4294967295
        // and the cast turns it into -1 again.
        return static_cast<int>(GetPrivateProfileIntW(toWide(section).c_str(), toWide(key).c_str(), fallback,
                                                      file_.c_str()));
    }

    void writeString(const std::string& section, const std::string& key, const std::string& value) override {
        WritePrivateProfileStringW(toWide(section).c_str(), toWide(key).c_str(), toWide(value).c_str(), file_.c_str());
    }

    void deleteKey(const std::string& section, const std::string& key) override {
        // A null value removes the key itself; an empty string would leave the key in the file
        // without a value.
        WritePrivateProfileStringW(toWide(section).c_str(), toWide(key).c_str(), nullptr, file_.c_str());
    }

private:
    std::filesystem::path file_;
};

int choiceCount(int id) {
    return static_cast<int>(SendMessageW(controlById(id), CB_GETCOUNT, 0, 0));
}

void setChecked(int id, bool checked) {
    SendMessageW(controlById(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Setting a selection by message sends no change notification, so loading settings does not run
// the handlers for a user's choice.
void selectChoice(int id, int index) {
    SendMessageW(controlById(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}


void onInputListDoubleClick(int listId, const NMITEMACTIVATE& activate) {
    const auto& list = listOf(listId);
    // The index is -1 when the double click lands beside the rows.
    if (activate.iItem >= 0 && static_cast<std::size_t>(activate.iItem) < list.size()) {
        showMessage(list[static_cast<std::size_t>(activate.iItem)].native(), MB_ICONINFORMATION);
    }
}

LRESULT onInputListCustomDraw(NMLVCUSTOMDRAW& draw) {
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
        // Asks for a notification per row; without this answer the item stage below would not
        // arrive.
        return CDRF_NOTIFYITEMDRAW;
    }
    // Rows count from 0, so row 0 stays plain, row 1 is tinted and row 2 is plain again. Selected
    // rows are left out to keep their highlight.
    if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT && draw.nmcd.dwItemSpec % 2 == 1 &&
        (draw.nmcd.uItemState & CDIS_SELECTED) == 0) {
        draw.clrTextBk = alternateRowColour;
    }
    return CDRF_DODEFAULT;
}

}  // namespace

// The lists and the chart site come from the window record, everything else from the controls. The
// two text fields are taken as typed, without a check here.
SettingsValues settingsFromControls() {
    SettingsValues values;
    values.maxGap = toUtf8(windowText(controlById(idMaxGap)));
    values.clockCorrection = toUtf8(windowText(controlById(idClockCorrection)));
    values.csvFiles = window.csvFiles;
    values.objectFolders = window.objectFolders;
    values.csvTimeBase = selectedChoice(idCsvTimeBase);
    values.fitsTimeBase = selectedChoice(idFitsTimeBase);
    values.referenceInstant = selectedChoice(idReferenceInstant);
    values.includeSubfolders = isChecked(idIncludeSubfolders);
    values.renameFiles = isChecked(idRenameFiles);
    values.renameFolders = isChecked(idRenameFolders);
    values.writeHeader = isChecked(idWriteHeader);
    values.headerValues = isChecked(idHeaderValues);
    values.chartSite = toUtf8(window.chartSite);
    return values;
}

// The reference follows the live list and shows new contents after the next setList; a caller that
// needs the old entries must copy them.
const std::vector<std::filesystem::path>& listOf(int listId) {
    return storedList(listId);
}

// The one way a list changes: the stored list and its view are replaced together, so row i of
// the view is always entry i of the list.
void setList(int listId, const std::vector<std::filesystem::path>& paths) {
    // Built completely before the stored list is overwritten, so a caller may pass the stored list
    // itself.
    std::vector<std::filesystem::path> normalized = normalizePathList(paths);
    auto& list = storedList(listId);
    list = std::move(normalized);
    HWND view = controlById(listId);
    // Drawing is off while the rows are exchanged, so the view does not repaint for each one. It
    // must be switched on again below, and the invalidation then repaints the whole view once.
    SendMessageW(view, WM_SETREDRAW, FALSE, 0);
    SendMessageW(view, LVM_DELETEALLITEMS, 0, 0);
    for (std::size_t i = 0; i < list.size(); ++i) {
        insertRow(view, static_cast<int>(i), list[i]);
    }
    SendMessageW(view, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(view, nullptr, TRUE);
    setText(captionOf(listId), toWide(listCaption(listId, list.size())));
    // Happens even when the new list equals the old one, and replaces the info and status lines
    // outside start-up. A caller with its own status text must set it afterwards, as
    // finishChangeJob does.
    markPreviewStale();
}

void appendToList(int listId, const std::vector<std::filesystem::path>& paths) {
    // Nothing to add leaves the preview current; a drop of CSV files alone does not touch the
    // folder list.
    if (paths.empty()) {
        return;
    }
    std::vector<std::filesystem::path> combined = listOf(listId);
    combined.insert(combined.end(), paths.begin(), paths.end());
    setList(listId, combined);
}

// Collects the rows that stay and rebuilds the list from them, so no index shifts during the loop:
// with row 1 of 0 to 2 selected, entries 0 and 2 are kept. With nothing selected setList is not
// called and the preview stays current.
void removeSelected(int listId) {
    HWND view = controlById(listId);
    const auto& list = listOf(listId);
    std::vector<std::filesystem::path> kept;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if ((SendMessageW(view, LVM_GETITEMSTATE, i, LVIS_SELECTED) & LVIS_SELECTED) == 0) {
            kept.push_back(list[i]);
        }
    }
    if (kept.size() != list.size()) {
        setList(listId, kept);
    }
}

void pickPaths(int listId) {
    const auto& list = listOf(listId);
    // The dialog is given the folder of the last entry as its start, or an empty path for an empty
    // list.
    const std::filesystem::path start = list.empty() ? std::filesystem::path() : list.back().parent_path();
    const auto picked = dialogs().pickPaths(window.main, listId == idFolderList, start);
    if (picked) {
        appendToList(listId, *picked);
    }
}

InputState currentInputState() {
    // The values are positional, so their order must match InputState.
    return {!window.planRows.empty(), !window.csvFiles.empty(), !window.objectFolders.empty(),
            isChecked(idHeaderValues)};
}

void markPreviewStale() {
    if (window.initializing) {
        return;
    }
    // From here startApply returns without asking, and a clock check still running drops its hint.
    // The old rows in window.planRows stay.
    window.previewCurrent = false;
    setInfo(toWide(inputGuidanceText(currentInputState())));
    setStatus(L"Vorschau erforderlich.");
    updateCommandStates();
}

void locateSettings() {
    const auto localAppData = dialogs().localAppData();
    if (!localAppData) {
        return;
    }
    const std::filesystem::path folder = *localAppData / L"Korvant" / L"Velmora";
    std::error_code error;
    // An existing folder is no error. On failure nothing is thrown and the settings path keeps its
    // former value.
    std::filesystem::create_directories(folder, error);
    if (!error) {
        window.settingsFile = folder / L"settings.ini";
    }
}

void loadSettings() {
    std::error_code error;
    if (window.settingsFile.empty() || !std::filesystem::exists(window.settingsFile, error)) {
        return;
    }
    PrivateProfile store(window.settingsFile);
    // Read before anything is changed, so the controls must already exist with their initial
    // values, and the choices must be filled for the counts below to be right.
    SettingsValues current = settingsFromControls();
    const ChoiceCounts counts{choiceCount(idCsvTimeBase), choiceCount(idFitsTimeBase), choiceCount(idReferenceInstant)};
    const SettingsValues stored = loadSettingsValues(store, current, counts);
    setText(controlById(idMaxGap), toWide(stored.maxGap));
    setText(controlById(idClockCorrection), toWide(stored.clockCorrection));
    setList(idCsvList, stored.csvFiles);
    setList(idFolderList, stored.objectFolders);
    selectChoice(idCsvTimeBase, stored.csvTimeBase);
    selectChoice(idFitsTimeBase, stored.fitsTimeBase);
    selectChoice(idReferenceInstant, stored.referenceInstant);
    setChecked(idIncludeSubfolders, stored.includeSubfolders);
    setChecked(idRenameFiles, stored.renameFiles);
    setChecked(idRenameFolders, stored.renameFolders);
    setChecked(idWriteHeader, stored.writeHeader);
    setChecked(idHeaderValues, stored.headerValues);
    window.chartSite = toWide(stored.chartSite);
}

// Reads the controls, so it must run while they still exist.
void saveSettings() {
    PrivateProfile store(window.settingsFile);
    saveSettingsValues(store, settingsFromControls());
}

// A list named on the command line replaces the current one, and the other stays as it is. Run
// after loadSettings, the given paths win; run before it, stored lists could overwrite them.
void applyCommandLine() {
    const std::wstring commandLine = dialogs().commandLine();
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(commandLine.c_str(), &count);
    if (arguments == nullptr) {
        return;
    }
    // The argument array and its strings are one block, so the texts are copied before the single
    // LocalFree.
    std::vector<std::wstring> texts(arguments, arguments + count);
    LocalFree(arguments);
    const CommandLinePaths given = commandLinePaths(texts);
    if (!given.csvFiles.empty()) {
        setList(idCsvList, {given.csvFiles.begin(), given.csvFiles.end()});
    }
    if (!given.objectFolders.empty()) {
        setList(idFolderList, {given.objectFolders.begin(), given.objectFolders.end()});
    }
}

void onDropFiles(HDROP drop) {
    std::vector<std::filesystem::path> csvFiles;
    std::vector<std::filesystem::path> folders;
    // A running job works on the lists as they were when it started; a drop must not change
    // what the user sees beside it.
    if (!window.busy) {
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            const UINT length = DragQueryFileW(drop, i, nullptr, 0);
            if (length == 0) {
                continue;
            }
            // The reported length excludes the terminator: a path of 10 characters needs a buffer
            // of 11, and the later resize to 10 keeps the terminator out of the path.
            std::wstring name(length + 1, L'\0');
            if (DragQueryFileW(drop, i, name.data(), length + 1) == 0) {
                continue;
            }
            name.resize(length);
            const std::filesystem::path path(name);
            std::error_code error;
            // The error code overload keeps an unreadable path from throwing; it simply counts as
            // no directory.
            const bool isDirectory = std::filesystem::is_directory(std::filesystem::status(path, error));
            switch (dropTarget(path, isDirectory)) {
                case DropTarget::CsvList: csvFiles.push_back(path); break;
                case DropTarget::FolderList: folders.push_back(path); break;
                case DropTarget::Ignored: break;
            }
        }
    }
    // Outside the busy test because the drop handle must be released even when the drop is
    // ignored. Both vectors are then empty, and the appends return without marking the preview
    // stale.
    DragFinish(drop);
    appendToList(idCsvList, csvFiles);
    appendToList(idFolderList, folders);
}

LRESULT onInputListNotify(const NMHDR& header) {
    const int listId = static_cast<int>(header.idFrom);
    // Answered before the start-up test, since its return value steers the drawing. The header is
    // the first member of the draw structure, which makes the cast valid, and const is removed
    // because the row colour is written into it.
    if (header.code == NM_CUSTOMDRAW) {
        return onInputListCustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(&header)));
    }
    if (window.initializing) {
        return 0;
    }
    switch (header.code) {
        case LVN_ITEMCHANGED: updateCommandStates(); break;
        case LVN_KEYDOWN:
            // Delete is ignored during a job for the same reason as a drop.
            if (reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_DELETE && !window.busy) {
                removeSelected(listId);
            }
            break;
        case NM_DBLCLK: onInputListDoubleClick(listId, reinterpret_cast<const NMITEMACTIVATE&>(header)); break;
        default: break;
    }
    return 0;
}

}  // namespace sqm::ui
