// The job runner and the preview command.
#include "app/jobs.h"

#include <chrono>

#include "app/ids.h"
#include "app/option_mapping.h"
#include "plan/preview_texts.h"

namespace sqm::ui {

namespace {

OptionControls optionControls() {
    OptionControls controls;
    controls.csvTimeBase = selectedChoice(idCsvTimeBase);
    controls.fitsTimeBase = selectedChoice(idFitsTimeBase);
    controls.referenceInstant = selectedChoice(idReferenceInstant);
    controls.includeSubfolders = isChecked(idIncludeSubfolders);
    controls.renameFiles = isChecked(idRenameFiles);
    controls.renameFolders = isChecked(idRenameFolders);
    controls.writeHeader = isChecked(idWriteHeader);
    controls.maxGapText = toUtf8(windowText(controlById(idMaxGap)));
    controls.clockCorrectionText = toUtf8(windowText(controlById(idClockCorrection)));
    controls.csvFiles = window.csvFiles;
    controls.objectFolders = window.objectFolders;
    return controls;
}

void finishFailedJob(const Work& work) {
    window.previewCurrent = false;
    setStatus(L"Vorgang beendet: " + toWide(work.error));
    setInfo(L"Vorgang konnte nicht abgeschlossen werden. Details stehen in der Fehlermeldung.");
    updateCommandStates();
    showMessage(toWide(work.error), MB_ICONERROR);
}

void finishPreview(Work& work) {
    window.preview = std::move(work.preview);
    window.planRows = window.preview->items;
    window.previewCurrent = true;
    // The commands follow the new preview however showing it ends: the window is no longer
    // busy, and a failure here must not leave every command disabled.
    try {
        fillPreviewList();
        showPlanSummary();
        setStatus(toWide(csvSummaryText(*window.preview)));
    } catch (...) {
        updateCommandStates();
        throw;
    }
    if (window.planRows.empty()) {
        showMessage(L"In den gewählten Ordnern wurden keine .fit-, .fits- oder .fts-Dateien gefunden.",
                    MB_ICONINFORMATION);
    }
    updateCommandStates();
}

}  // namespace

ProgressCallback progressReporter(HWND target, JobKind kind) {
    return [target, kind](std::uint64_t count) {
        PostMessageW(target, jobProgressMessage, static_cast<WPARAM>(count), static_cast<LPARAM>(kind));
    };
}

void runJobBody(HWND target, JobKind kind, const std::function<void(Work&)>& job) {
    auto work = std::make_unique<Work>();
    work->kind = kind;
    bool failed = false;
    try {
        job(*work);
    } catch (const std::exception& failure) {
        failed = true;
        work->error = failure.what();
    } catch (...) {
        failed = true;
    }
    // The window tells success from failure by an empty message, so a failure without a text
    // of its own must still carry one.
    if ((failed || (kind == JobKind::Preview && work->preview == nullptr)) && work->error.empty()) {
        work->error = "Unerwarteter Fehler.";
    }
    // The window stays busy until this record arrives, so a full message queue is waited out
    // rather than dropping the record; only a window that is gone ends the attempts.
    Work* record = work.release();
    while (!PostMessageW(target, jobFinishedMessage, 0, reinterpret_cast<LPARAM>(record))) {
        if (!IsWindow(target)) {
            delete record;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void startPreview() {
    RunOptions options = runOptionsFrom(optionControls());

    window.previewCurrent = false;
    window.preview.reset();
    window.planRows.clear();
    fillPreviewList();
    setInfo(L"FITS-Dateien werden geprüft …");

    window.busy = true;
    updateCommandStates();
    setStatus(L"Lese CSV und FITS-Header …");
    HWND target = window.main;
    run(JobKind::Preview, [options = std::move(options), target](Work& work) {
        Plan plan = buildPreview(options, progressReporter(target, JobKind::Preview));
        work.preview = std::make_unique<Plan>(std::move(plan));
    });
}

void onJobProgress(WPARAM count, LPARAM kind) {
    setStatus(toWide(progressText(static_cast<JobKind>(kind), static_cast<std::uint64_t>(count))));
}

void onJobFinished(LPARAM record) {
    const std::unique_ptr<Work> work(reinterpret_cast<Work*>(record));
    window.busy = false;
    if (!work->error.empty()) {
        finishFailedJob(*work);
    } else if (work->kind == JobKind::Apply || work->kind == JobKind::Undo) {
        finishChangeJob(*work);
    } else {
        finishPreview(*work);
    }
}

}  // namespace sqm::ui
