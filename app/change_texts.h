// The window's own rules around the commands that change files and its help text: where the
// input lists point after an undo, and the text of the help box. The questions and results of
// apply and undo are shared with the command line (plan/preview_texts.h). Plain UTF-8 text and
// value records, without any Windows header, so that both builds test them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "plan/plan_records.h"

namespace sqm::ui {

struct InputLists {
    std::vector<std::filesystem::path> csvFiles;
    std::vector<std::filesystem::path> objectFolders;
};

// The input lists after an undo: every folder the undo gave its old name back (folder rows with
// status Restored, in row order) takes the paths that lay in or below it along.
InputLists listsAfterUndo(InputLists lists, const std::vector<PlanItem>& undoRows);

// The text of the help box, paragraphs separated by an empty line (CR LF line ends).
std::string helpText();

}  // namespace sqm::ui
