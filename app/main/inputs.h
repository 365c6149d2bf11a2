// The main window's input lists, the pickers and drops, the settings and the command line.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <filesystem>
#include <vector>

#include "app/rules/input_rules.h"
#include "app/rules/settings_rules.h"

namespace sqm::ui {

const std::vector<std::filesystem::path>& listOf(int listId);
void setList(int listId, const std::vector<std::filesystem::path>& paths);
void appendToList(int listId, const std::vector<std::filesystem::path>& paths);
void removeSelected(int listId);
void pickPaths(int listId);
void markPreviewStale();
// The lists and the header-value box as the info line's guidance sees them.
InputState currentInputState();
// What the controls hold: the settings kept between runs and the options of a preview.
SettingsValues settingsFromControls();
void locateSettings();
void loadSettings();
void saveSettings();
void applyCommandLine();
void onDropFiles(HDROP drop);
LRESULT onInputListNotify(const NMHDR& header);

}  // namespace sqm::ui
