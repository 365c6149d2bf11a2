// Jobs that run on a worker thread while the window stays responsive: the record a job hands
// back, and `run`, which starts one. A worker owns only copies of what it needs and reports
// by posting messages to the main window; it never touches a control.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/window.h"
#include "base/error.h"
#include "change/apply_result.h"
#include "plan/preview.h"
#include "plan/preview_texts.h"

namespace sqm::ui {

// What a job hands to the window. Owned by the worker until it is posted, then by the window.
struct Work {
    JobKind kind = JobKind::Preview;
    std::unique_ptr<Plan> preview;  // result of a preview
    ApplyResult change;             // result of an apply or undo
    std::string error;              // the message of an exception that ended the job, UTF-8
};

// Posts progress of a job of this kind to the window; called on the worker thread.
ProgressCallback progressReporter(HWND target, JobKind kind);

// The worker's whole life: run the job, catch what it throws, post the record.
void runJobBody(HWND target, JobKind kind, const std::function<void(Work&)>& job);

// Starts the job on a detached thread. When no thread can be started, the window is idle again
// and the failure is thrown to the caller.
template <class Job>
void run(JobKind kind, Job job) {
    HWND target = window.main;
    try {
        std::thread([target, kind, job = std::move(job)]() mutable {
            runJobBody(target, kind, std::function<void(Work&)>(std::move(job)));
        }).detach();
    } catch (const std::exception& failure) {
        window.busy = false;
        updateCommandStates();
        throw Error(failure.what());
    }
}

// Completion of an apply or undo that ended without an exception.
void finishChangeJob(Work& work);

}  // namespace sqm::ui
