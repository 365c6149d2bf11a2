// What the commands print around a run, as plain text: the rows with their counts, the
// window's questions and messages made fit for a terminal, the answer to a question, the
// report after apply and undo, and the export name. No input or output happens here.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "change/apply_result.h"
#include "plan/plan_records.h"
#include "plan/preview_texts.h"

namespace sqm::cli {

// Exit status of a command: 0 done (or declined), 1 refused or ended by an error, 2 wrong use,
// 3 finished with failed items or stopped early.
inline constexpr int exitDone = 0;
inline constexpr int exitFailed = 1;
inline constexpr int exitUsage = 2;
inline constexpr int exitIncomplete = 3;

// The rows as a table, then the line with their counts. `preview` is the plan the rows came
// from (null for undo entries); `colour` adds the status colours for a terminal.
std::string rowsText(const std::vector<PlanItem>& items, const Plan* preview, bool colour);

// A preview as the preview command shows it: its rows and counts, the summary of the logs and,
// when no image was found, the hint saying so.
std::string previewText(const Plan& plan, bool colour);
// The same text handed to `write` piece by piece.
void writePreviewText(const Plan& plan, bool colour, const std::function<void(std::string_view)>& write);

// A window text with its "\r\n" line ends as terminal lines.
std::string terminalLines(std::string_view windowText);

// The window's question as a terminal prompt: its lines, then " [j/N] ".
std::string questionText(std::string_view windowQuestion);

// Only an explicit "j", "J", "ja" or "Ja" goes on; every other answer keeps the files as they are.
bool isYes(std::string_view answer);

// After an apply (kind 1) or undo (kind 2): the result line and "Protokoll: " + the protocol.
std::string runReportText(JobKind kind, const ApplyResult& result);

// A stopped run: the stop message, then why the protocol can still be undone.
std::string stopReportText(const std::string& stopMessage);

// 0 when every change of the run succeeded, 3 when some failed or the run stopped early.
int runExitStatus(const ApplyResult& result);

// Where a path is after the run: moved along with every folder the run renamed (apply: the
// Updated folder rows from source to target; undo: the Restored ones from target to source).
std::filesystem::path pathAfterRun(std::filesystem::path path, JobKind kind, const std::vector<PlanItem>& items);

// The export name made absolute after the checks of the window's export, refusing in addition
// an existing file that is not itself a preview export: the command line asks nothing before
// replacing a file. Throws sqm::Error.
std::filesystem::path checkedExportPath(const std::filesystem::path& chosen,
                                        const std::vector<std::filesystem::path>& protectedCsvFiles);

}  // namespace sqm::cli
