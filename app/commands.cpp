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

void takeResult(Work& work, ApplyResult&& result) {
    work.protocolPath = std::move(result.protocolPath);
    work.objectFolder = std::move(result.objectFolder);
    work.csvPath = std::move(result.csvPath);
    work.csvFiles = std::move(result.csvFiles);
    work.objectFolders = std::move(result.objectFolders);
    work.succeeded = result.succeeded;
    work.failed = result.failed;
    work.items = std::move(result.items);
    work.stopMessage = std::move(result.stopMessage);
    work.remarks = runRemarksText(result.warnings, result.leftoversRemoved);
}

bool confirmed(const std::string& question) {
    return showMessage(toWide(question), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// The lists must keep naming what is on disk: apply hands back its lists moved along with every
// folder it renamed; undo gives folders their old names back, and the lists follow.
void updateListsAfter(const Work& work) {
    if (work.kind == jobApply) {
        setList(idFolderList, work.objectFolders);
        setList(idCsvList, work.csvFiles);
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
    setStatus(toWide(jobRunningText(jobApply)));
    HWND target = window.main;
    run(jobApply, [plan = std::move(plan), target](Work& work) mutable {
        takeResult(work, applyPlan(std::move(plan), progressReporter(target, jobApply)));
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
    setStatus(toWide(jobRunningText(jobUndo)));
    HWND target = window.main;
    run(jobUndo, [protocol, target](Work& work) {
        takeResult(work, executeUndo(protocol, progressReporter(target, jobUndo)));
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
    std::swap(window.planRows, work.items);
    window.lastProtocol = work.protocolPath;
    window.previewCurrent = false;
    fillPreviewList();
    showPlanSummary();
    updateListsAfter(work);
    showPlanSummary();

    setStatus(toWide(jobStatusText(work.kind, work.succeeded, work.failed, work.protocolPath)));
    std::string message = jobResultMessageText(work.kind, work.succeeded, work.failed, work.protocolPath, work.stopMessage);
    if (!work.remarks.empty()) message += "\r\n\r\n" + work.remarks;
    showMessage(toWide(message),
                work.stopMessage.empty() ? MB_ICONINFORMATION : MB_ICONERROR);
    updateCommandStates();
}

}  // namespace sqm::ui
