/*
 * Turns paths, list states and command-line arguments into the texts, drop targets and start paths
 * that the input lists and dialogs need, working on its arguments alone, with no shared state and
 * no disk access.
 */
#include "app/rules/input_rules.h"

#include "app/rules/ids.h"
#include "base/utf8.h"

namespace sqm::ui {

std::array<std::string, 2> inputRowTexts(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    std::array<std::string, 2> cells;
    // A path ending in a separator also has an empty file name, so it is shown whole.
    cells[0] = toUtf8(name.empty() ? path : name);
    // A root is its own parent, so without this test both cells would show it.
    if (path != path.root_path()) {
        cells[1] = toUtf8(path.parent_path());
    }
    return cells;
}

std::string listCaption(int listId, std::size_t count) {
    return (listId == idCsvList ? "Lumerix-CSV-Dateien (" : "Objektordner (") + std::to_string(count) + ")";
}

DropTarget dropTarget(const std::filesystem::path& path, bool isDirectory) {
    // Tested before the extension, so a folder named "x.csv" still counts as a folder.
    if (isDirectory) {
        return DropTarget::FolderList;
    }
    const std::string extension = asciiLower(toUtf8(path.extension()));
    return extension == ".csv" || extension == ".dat" ? DropTarget::CsvList : DropTarget::Ignored;
}

std::vector<std::pair<std::wstring, std::wstring>> logPickerFileTypes() {
    return {{L"Lumerix-CSV und Messdateien (*.csv;*.dat;*.txt)", L"*.csv;*.dat;*.txt"}, {L"Alle Dateien", L"*.*"}};
}

CommandLinePaths commandLinePaths(const std::vector<std::wstring>& arguments) {
    CommandLinePaths paths;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const bool hasValue = i + 1 < arguments.size();
        if (arguments[i] == L"--csv" && hasValue) {
            // Stepping over the value keeps it from being read as an option: "--csv --folder x"
            // stores "--folder" as a CSV path and skips "x".
            paths.csvFiles.push_back(arguments[++i]);
        } else if (arguments[i] == L"--folder" && hasValue) {
            paths.objectFolders.push_back(arguments[++i]);
        }
    }
    return paths;
}

std::string inputGuidanceText(const InputState& state) {
    // The order matters: a stale preview outranks whatever the lists hold.
    if (state.previewShown) return "Einstellungen geändert – bitte Vorschau erneut erstellen.";
    if (state.hasFolders && !state.hasLogs && !state.headerValues) {
        return "Keine CSV-Datei gewählt: CSV-Dateien hinzufügen oder „Messwerte aus FITS-Header“ ankreuzen, um die "
               "Werte der Aufnahmen zu verwenden.";
    }
    if (state.hasFolders) return "Bereit: „1. Vorschau erstellen“ prüft jede Aufnahme, bevor etwas geändert wird.";
    // Reached whenever there are no folders, even if logs are present.
    return initialInfoText;
}

std::filesystem::path saveDialogStart(const std::vector<std::filesystem::path>& objectFolders,
                                      const std::vector<std::filesystem::path>& csvFiles,
                                      const std::filesystem::path& fileName) {
    // Only the first entry of each list counts. A bare name has no parent, so the search moves on
    // to the logs, then to the file name alone.
    for (const auto* list : {&objectFolders, &csvFiles}) {
        if (list->empty()) continue;
        const std::filesystem::path folder = list->front().parent_path();
        if (!folder.empty()) return folder / fileName;
    }
    return fileName;
}

}  // namespace sqm::ui
