// The input lists as the user sees them: the two cells of a row, the captions above the lists,
// which dropped items go where, and the paths given on the command line.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace sqm::ui {

// Column 0: the file name, or the whole path for a root; column 1: the parent folder, or
// nothing for a root. UTF-8.
std::array<std::string, 2> inputRowTexts(const std::filesystem::path& path);

// "Lumerix-CSV-Dateien (3)" for list 101, "Objektordner (3)" for list 103. UTF-8.
std::string listCaption(int listId, std::size_t count);

enum class DropTarget { Ignored, CsvList, FolderList };

// Folders go to the folder list, files ending in .csv or .dat (any ASCII case; .dat is the
// usual name of a community-standard log) to the CSV list.
DropTarget dropTarget(const std::filesystem::path& path, bool isDirectory);

// The file types the log picker offers, name and pattern: the logs of both formats first,
// then every file.
std::vector<std::pair<std::wstring, std::wstring>> logPickerFileTypes();

// What the info line says after an input or option changed: that the shown preview is stale,
// or, while no preview is shown, what the user does next: add what is missing, press
// "1. Vorschau erstellen", or, with folders and no log, tick "Messwerte aus FITS-Header". UTF-8.
struct InputState {
    bool previewShown = false;  // the list holds a preview's rows
    bool hasLogs = false;
    bool hasFolders = false;
    bool headerValues = false;  // "Messwerte aus FITS-Header" is ticked
};
std::string inputGuidanceText(const InputState& state);
inline constexpr const char* initialInfoText = "CSV-Dateien und Objektordner hinzufügen oder ins Fenster ziehen.";

// Where the save dialogs (preview export, chart SVG) open: the night's folder (the one that
// holds the first object folder), else the folder of the first log, with the proposed name.
std::filesystem::path saveDialogStart(const std::vector<std::filesystem::path>& objectFolders,
                                      const std::vector<std::filesystem::path>& csvFiles,
                                      const std::filesystem::path& fileName);

struct CommandLinePaths {
    std::vector<std::wstring> csvFiles;
    std::vector<std::wstring> objectFolders;
};

// "--csv <file>" and "--folder <folder>", each repeatable, from the arguments after the
// program name; anything else, and an option without a value, is skipped.
CommandLinePaths commandLinePaths(const std::vector<std::wstring>& arguments);

}  // namespace sqm::ui
