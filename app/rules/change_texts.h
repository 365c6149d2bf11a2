// The window's own rules around the commands that change files and its help text: where the
// input lists point after an undo, and the text of the help window. The questions and results of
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

// A topic of the help after its general paragraphs: one paragraph that opens with the topic's
// name and a colon, as the general ones do ("Nachtverlauf: …").
struct HelpTopic {
    const char* name;
    const char* text;  // UTF-8, without the name
};

// The topics in the order the help shows them; a new one is one more entry at the end.
const std::vector<HelpTopic>& helpTopics();

// The text of the help window: the general paragraphs, the topics, then the credit, paragraphs
// separated by an empty line (CR LF line ends).
std::string helpText();

}  // namespace sqm::ui
