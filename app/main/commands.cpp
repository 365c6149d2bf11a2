// The commands beside the preview that act on it: apply, undo and the preview export.
#include <utility>

#include "app/rules/change_texts.h"
#include "app/rules/ids.h"
#include "app/rules/input_rules.h"
#include "app/main/jobs.h"
#include "app/main/window.h"
#include "change/apply.h"
#include "change/undo_execute.h"
#include "change/undo_plan.h"
#include "plan/preview_export.h"
#include "plan/preview_texts.h"
#include "app/common/text_conversion.h"
#include "app/main/commands.h"
#include "app/main/inputs.h"
#include "app/main/preview_list.h"

namespace sqm::ui {

namespace {

bool confirmed(const std::string& question) {
    return showMessage(toWide(question), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// The lists must keep naming what is on disk: apply hands back its lists moved along with every
// folder it renamed; undo gives folders their old names back, and the lists follow.
void updateListsAfter(JobKind kind, const ApplyResult& result) {
    if (kind == JobKind::Apply) {
        setList(idFolderList, result.objectFolders);
        setList(idCsvList, result.csvFiles);
        return;
    }
    const InputLists lists = listsAfterUndo({window.csvFiles, window.objectFolders}, window.planRows);
    setList(idFolderList, lists.objectFolders);
    setList(idCsvList, lists.csvFiles);
}

// The completion of an apply or undo.
auto finishingChange(JobKind kind) {
    return [kind](JobOutcome<ApplyResult>& outcome) {
        if (!outcome.error.empty()) {
            finishFailedJob(kind, outcome.error);
        } else {
            finishChangeJob(kind, outcome.result);
        }
    };
}

}  // namespace

void startApply() {
    if (!window.previewCurrent || window.preview == nullptr) {
        return;
    }
    if (!confirmed(applyConfirmationText(readyCounts(window.planRows), imageFormatsOf(window.planRows)))) {
        return;
    }
    window.previewCurrent = false;
    // The job works on its own copy; the window keeps its preview for the rows' texts.
    Plan plan = *window.preview;
    setStatus(toWide(jobRunningText(JobKind::Apply, imageFormatsOf(window.planRows))));
    HWND target = window.main;
    runBusyJob<ApplyResult>(
        [plan = std::move(plan), target]() mutable {
            return applyPlan(std::move(plan), progressReporter(target, JobKind::Apply));
        },
        finishingChange(JobKind::Apply));
}

void startUndo() {
    const std::filesystem::path protocol =
        chooseFile(false, {{L"Velmora-Protokoll (*.csv)", L"*.csv"}, {L"Alle Dateien", L"*.*"}}, window.lastProtocol);
    if (protocol.empty()) {
        return;
    }
    // Planned here only to ask with the right count; the worker plans again, so that what it
    // reverses is what is on disk when it starts.
    const std::vector<PlanItem> entries = planUndo(protocol);
    if (entries.empty()) {
        showMessage(toWide(undoNothingRunnableText(protocol, entries)), MB_ICONINFORMATION);
        return;
    }
    std::size_t ready = 0;
    for (const PlanItem& entry : entries) {
        ready += entry.status == ItemStatus::Ready ? 1 : 0;
    }
    if (ready == 0) {
        showMessage(toWide(undoNothingRunnableText(protocol, entries)), MB_ICONWARNING);
        return;
    }
    if (!confirmed(undoConfirmationText(ready, imageFormatsOf(entries)))) {
        return;
    }
    window.previewCurrent = false;
    setStatus(toWide(jobRunningText(JobKind::Undo, imageFormatsOf(entries))));
    HWND target = window.main;
    runBusyJob<ApplyResult>(
        [protocol, target] { return executeUndo(protocol, progressReporter(target, JobKind::Undo)); },
        finishingChange(JobKind::Undo));
}

void exportPreview() {
    const std::filesystem::path chosen = chooseFile(true, {{L"CSV-Datei (*.csv)", L"*.csv"}},
                   saveDialogStart(window.objectFolders, window.csvFiles, L"SQM-Vorschau.csv"));
    if (chosen.empty()) {
        return;
    }
    std::vector<std::filesystem::path> protectedLogs = window.csvFiles;
    if (window.preview != nullptr) {
        const auto& planned = window.preview->options.csvFiles;
        protectedLogs.insert(protectedLogs.end(), planned.begin(), planned.end());
    }
    const std::filesystem::path path = checkPreviewExportPath(chosen, protectedLogs);
    exportPreviewCsv(path, window.planRows);
    setStatus(L"Vorschau gespeichert: " + path.wstring());
}

void finishChangeJob(JobKind kind, ApplyResult& result) {
    // The record takes the old rows and deletes them with itself.
    std::swap(window.planRows, result.items);
    window.lastProtocol = result.protocolPath;
    window.previewCurrent = false;
    fillPreviewList();
    showPlanSummary();
    updateListsAfter(kind, result);
    showPlanSummary();

    const RunCounts counts = runCounts(window.planRows);
    setStatus(toWide(jobStatusText(kind, counts.succeeded, counts.failed, result.protocolPath)));
    std::string message =
        jobResultMessageText(kind, counts.succeeded, counts.failed, result.protocolPath, result.stopMessage);
    const std::string remarks = runRemarksText(result.warnings, result.leftoversRemoved);
    if (!remarks.empty()) message += "\r\n\r\n" + remarks;
    showMessage(toWide(message), result.stopMessage.empty() ? MB_ICONINFORMATION : MB_ICONERROR);
    updateCommandStates();
}

}  // namespace sqm::ui
