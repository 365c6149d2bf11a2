// The commands beside the preview that act on it: apply, undo and the preview export.
#include <utility>

#include "app/change_texts.h"
#include "app/ids.h"
#include "app/jobs.h"
#include "app/window.h"
#include "change/apply.h"
#include "change/undo_execute.h"
#include "change/undo_plan.h"
#include "plan/preview_export.h"
#include "plan/preview_texts.h"

namespace sqm::ui {

namespace {

bool confirmed(const std::string& question) {
    return showMessage(toWide(question), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// The lists must keep naming what is on disk: apply hands back its lists moved along with every
// folder it renamed; undo gives folders their old names back, and the lists follow.
void updateListsAfter(const Work& work) {
    if (work.kind == JobKind::Apply) {
        setList(idFolderList, work.change.objectFolders);
        setList(idCsvList, work.change.csvFiles);
        return;
    }
    const InputLists lists = listsAfterUndo({window.csvFiles, window.objectFolders}, window.planRows);
    setList(idFolderList, lists.objectFolders);
    setList(idCsvList, lists.csvFiles);
}

}  // namespace

void startApply() {
    if (!window.previewCurrent || window.preview == nullptr) {
        return;
    }
    if (!confirmed(applyConfirmationText(readyCounts(window.planRows)))) {
        return;
    }
    window.previewCurrent = false;
    // The job works on its own copy; the window keeps its preview for the rows' texts.
    Plan plan = *window.preview;
    window.busy = true;
    updateCommandStates();
    setStatus(toWide(jobRunningText(JobKind::Apply)));
    HWND target = window.main;
    run(JobKind::Apply, [plan = std::move(plan), target](Work& work) mutable {
        work.change = applyPlan(std::move(plan), progressReporter(target, JobKind::Apply));
    });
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
    if (!confirmed(undoConfirmationText(ready))) {
        return;
    }
    window.previewCurrent = false;
    window.busy = true;
    updateCommandStates();
    setStatus(toWide(jobRunningText(JobKind::Undo)));
    HWND target = window.main;
    run(JobKind::Undo, [protocol, target](Work& work) {
        work.change = executeUndo(protocol, progressReporter(target, JobKind::Undo));
    });
}

void exportPreview() {
    const std::filesystem::path chosen = chooseFile(true, {{L"CSV-Datei (*.csv)", L"*.csv"}}, L"SQM-Vorschau.csv");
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

void finishChangeJob(Work& work) {
    // The record takes the old rows and deletes them with itself.
    const ApplyResult& result = work.change;
    std::swap(window.planRows, work.change.items);
    window.lastProtocol = result.protocolPath;
    window.previewCurrent = false;
    fillPreviewList();
    showPlanSummary();
    updateListsAfter(work);
    showPlanSummary();

    setStatus(toWide(jobStatusText(work.kind, result.succeeded, result.failed, result.protocolPath)));
    std::string message =
        jobResultMessageText(work.kind, result.succeeded, result.failed, result.protocolPath, result.stopMessage);
    const std::string remarks = runRemarksText(result.warnings, result.leftoversRemoved);
    if (!remarks.empty()) message += "\r\n\r\n" + remarks;
    showMessage(toWide(message), result.stopMessage.empty() ? MB_ICONINFORMATION : MB_ICONERROR);
    updateCommandStates();
}

}  // namespace sqm::ui
