// The main window's jobs: the preview, apply and undo, which keep it busy while they run on a
// worker thread, their progress on the status line and their ends.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "app/common/job_runner.h"
#include "app/main/window.h"
#include "base/error.h"
#include "change/apply_result.h"
#include "plan/preview.h"
#include "plan/preview_texts.h"

namespace sqm::ui {

// Posts progress of a job of this kind to the window; called on the worker thread.
ProgressCallback progressReporter(HWND target, JobKind kind);

// A job that keeps the main window busy until it ends (preview, apply, undo): the window is
// set busy here and idle again before `finish` runs, also when no thread can be started.
template <class Result, class Job, class Finish>
void runBusyJob(Job job, Finish finish) {
    window.busy = true;
    updateCommandStates();
    try {
        startJob<Result>(window.main, std::move(job),
                         [finish = std::move(finish)](JobOutcome<Result>& outcome) mutable {
                             window.busy = false;
                             finish(outcome);
                         });
    } catch (...) {
        window.busy = false;
        updateCommandStates();
        throw;
    }
}

// The end of a busy job that threw: the preview is stale and the message is shown.
void finishFailedJob(JobKind kind, const std::string& error);

// Completion of an apply or undo that ended without an exception.
void finishChangeJob(JobKind kind, ApplyResult& result);

// The preview job as the main window starts it, and the message by which jobs report progress.
void startPreview();
void onJobProgress(WPARAM count, LPARAM kind);

}  // namespace sqm::ui
