#include "change_commands.h"

#include "base/error.h"
#include "base/file_failure.h"
#include "base/utf8.h"
#include "change/apply.h"
#include "change/undo_execute.h"
#include "change/undo_plan.h"
#include "clock_command.h"
#include "console.h"
#include "plan/preview_export.h"
#include "plan/preview_texts.h"
#include "preview_command.h"
#include "report.h"

#include <filesystem>
#include <system_error>

namespace sqm::cli {

namespace {


bool confirmed(const CommandLine& line, const std::string& windowQuestion) {
    if (line.assumeYes) return true;
    if (askYesNo(questionText(windowQuestion))) return true;
    writeErr("Abgebrochen; es wurde nichts ge\xC3\xA4ndert.\n");
    return false;
}

// The report of a finished run on standard output (so it can be redirected), a stop message
// on standard error, then the export of the rows as they stand now.
int finishRun(JobKind kind, const ApplyResult& result, const Plan* preview, const std::filesystem::path& exportPath) {
    const bool colour = stdoutIsTerminal();
    std::string report = "\n";
    report += rowsText(result.items, preview, colour);
    report += runReportText(kind, result);
    writeOut(report);
    if (!result.stopMessage.empty()) writeErr(stopReportText(result.stopMessage));
    if (!exportPath.empty()) {
        // An export inside a folder the run renamed goes where that folder is now: recreating
        // the old folder would make a name that undo must not overwrite.
        const std::filesystem::path target = pathAfterRun(exportPath, kind, result.items);
        exportPreviewCsv(target, result.items);
        writeOut("Vorschau gespeichert: " + toUtf8(target) + "\n");
    }
    return runExitStatus(result);
}

}  // namespace

int runApplyCommand(const CommandLine& line) {
    std::filesystem::path exportPath;
    if (!line.exportPath.empty()) exportPath = checkedExportPath(line.exportPath, chosenLogs(line.options));

    const Plan plan = buildPreviewShowingProgress(line.options);
    writePreviewText(plan, stdoutIsTerminal(), writeOut);
    // Before the question: a wrong meter clock is best found before anything is renamed.
    writeClockHint(plan, std::nullopt);

    // Without a ready row there is nothing to ask about; the apply driver refuses the run.
    const ReadyCounts counts = readyCounts(plan.items);
    if (counts.files + counts.folders > 0 && !confirmed(line, applyConfirmationText(counts, imageFormatsOf(plan.items)))) return exitDone;

    ApplyResult result;
    {
        ProgressLine progress(JobKind::Apply);
        result = applyPlan(plan, [&](std::uint64_t count) { progress.show(count); });
    }
    return finishRun(JobKind::Apply, result, &plan, exportPath);
}

int runUndoCommand(const CommandLine& line) {
    std::filesystem::path exportPath;
    if (!line.exportPath.empty()) exportPath = checkedExportPath(line.exportPath, {});

    std::error_code error;
    const std::filesystem::path protocol = std::filesystem::absolute(line.protocolPath, error);
    if (error) throw Error(fileFailure("Pfad kann nicht bestimmt werden", error, line.protocolPath));
    const std::vector<PlanItem> entries = planUndo(protocol);
    if (entries.empty()) {
        writeOut(terminalLines(undoNothingRunnableText(protocol, entries)) + "\n");
        return exitDone;
    }
    writeOut(rowsText(entries, nullptr, stdoutIsTerminal()));

    std::uint64_t ready = 0;
    for (const auto& entry : entries) {
        if (entry.status == ItemStatus::Ready) ++ready;
    }
    if (ready == 0) {
        writeErr(terminalLines(undoNothingRunnableText(protocol, entries)) + "\n");
        return exitIncomplete;
    }
    if (!confirmed(line, undoConfirmationText(ready, imageFormatsOf(entries)))) return exitDone;

    // Planned afresh inside: only what holds at the moment of the reversal counts.
    ApplyResult result;
    {
        ProgressLine progress(JobKind::Undo);
        result = executeUndo(protocol, [&](std::uint64_t count) { progress.show(count); });
    }
    return finishRun(JobKind::Undo, result, nullptr, exportPath);
}

}  // namespace sqm::cli
