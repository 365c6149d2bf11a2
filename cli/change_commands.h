// velmora apply and velmora undo: the two commands that change files. Each shows what it is
// about to do, asks the window's question with its counts (unless --yes), runs, and reports
// the rows as they stand afterwards with the result line and the protocol.
#pragma once

#include "options.h"

namespace sqm::cli {

// Exit status: 0 applied without failures, or declined; 1 refused or ended by an error;
// 3 applied with failed items or stopped early.
int runApplyCommand(const CommandLine& line);

// Exit status: 0 undone without failures, nothing to undo, or declined; 1 protocol refused or
// ended by an error; 3 entries that cannot be reversed, failed items or stopped early.
int runUndoCommand(const CommandLine& line);

}  // namespace sqm::cli
