// The main window's progress reports and the preview command.
#include "app/main/jobs.h"

#include "app/rules/ids.h"
#include "app/rules/option_mapping.h"
#include "image/image_names.h"
#include "plan/preview_texts.h"
#include "app/common/text_conversion.h"
#include "app/main/clock_hint.h"
#include "app/main/inputs.h"
#include "app/main/preview_list.h"

namespace sqm::ui {

namespace {

// Moves the plan into a shared const object and keeps its rows a second time in planRows as a copy
// that can be changed apart from it.
void finishPreview(Plan& plan) {
    window.preview = std::make_shared<const Plan>(std::move(plan));
    // startPreview has raised the number once already, so a run that succeeds moves it by two:
    // from 4 to 5 when the old preview is cleared, to 6 here.
    ++window.previewGeneration;
    window.planRows = window.preview->items;
    window.previewCurrent = true;
    // The commands follow the new preview however showing it ends: the window is no longer
    // busy, and a failure here must not leave every command disabled.
    try {
        fillPreviewList();
        showPlanSummary();
        setStatus(toWide(csvSummaryText(*window.preview)));
        startClockHint();
    } catch (...) {
        updateCommandStates();
        throw;
    }
    if (window.planRows.empty()) {
        showMessage(toWide(noImagesFoundText), MB_ICONINFORMATION);
    }
    updateCommandStates();
}

}  // namespace

// Only the current flag falls here; the preview and its rows stay as they are. The commands are
// updated before the message box, which blocks until it is closed.
void finishFailedJob(JobKind kind, const std::string& error) {
    window.previewCurrent = false;
    setStatus(toWide(failedJobStatusText(kind, error)));
    setInfo(L"Vorgang konnte nicht abgeschlossen werden. Details stehen in der Fehlermeldung.");
    updateCommandStates();
    showMessage(toWide(error), MB_ICONERROR);
}

// Handle and kind are captured by value, so the worker reads no window state, and posting does not
// wait for the window. onJobProgress unpacks the two values.
ProgressCallback progressReporter(HWND target, JobKind kind) {
    return [target, kind](std::uint64_t count) {
        PostMessageW(target, jobProgressMessage, static_cast<WPARAM>(count), static_cast<LPARAM>(kind));
    };
}

void startPreview() {
    // The controls are read first, on the window's thread; if that throws, the old preview is
    // still untouched.
    RunOptions options = runOptionsFrom(settingsFromControls());

    window.previewCurrent = false;
    window.preview.reset();
    ++window.previewGeneration;
    window.planRows.clear();
    fillPreviewList();
    setInfo(L"FITS- und XISF-Dateien werden geprüft …");

    setStatus(L"Lese CSV und FITS- oder XISF-Header …");
    HWND target = window.main;
    runBusyJob<Plan>(
        [options = std::move(options), target] {
            return buildPreview(options, progressReporter(target, JobKind::Preview));
        },
        [](JobOutcome<Plan>& outcome) {
            if (!outcome.error.empty()) {
                finishFailedJob(JobKind::Preview, outcome.error);
            } else {
                finishPreview(outcome.result);
            }
        });
}

void onJobProgress(WPARAM count, LPARAM kind) {
    setStatus(toWide(progressText(static_cast<JobKind>(kind), static_cast<std::uint64_t>(count))));
}

}  // namespace sqm::ui
