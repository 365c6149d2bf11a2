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

struct CommandLinePaths {
    std::vector<std::wstring> csvFiles;
    std::vector<std::wstring> objectFolders;
};

// "--csv <file>" and "--folder <folder>", each repeatable, from the arguments after the
// program name; anything else, and an option without a value, is skipped.
CommandLinePaths commandLinePaths(const std::vector<std::wstring>& arguments);

}  // namespace sqm::ui
