// Jobs that run on a worker thread while the window stays responsive. A job is a function that
// computes a result from copies (or shared, unchanging data) it owns, and a completion that the
// window thread runs with the job's outcome: each job says itself what its end does. A worker
// never touches a control; it posts its completion to the main window, which runs it.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "app/main/window.h"
#include "base/error.h"
#include "change/apply_result.h"
#include "plan/preview.h"
#include "plan/preview_texts.h"

namespace sqm::ui {

// How a job ended: its result when it ran to its end, else the message of what ended it.
template <class Result>
struct JobOutcome {
    Result result{};
    std::string error;  // UTF-8; never empty when the job threw
};

// The record a worker posts: the job's completion bound to its outcome. Owned by the worker
// until it is posted, then by the window, which runs it once.
class JobCompletion {
public:
    virtual ~JobCompletion() = default;
    virtual void complete() = 0;
};

// Posts progress of a job of this kind to the window; called on the worker thread.
ProgressCallback progressReporter(HWND target, JobKind kind);

// Hands a finished job's completion to the window. The window may wait for it (it stays busy
// until the record arrives), so a full message queue is waited out rather than dropping the
// record; only a window that is gone ends the attempts, and the record with them.
void postCompletion(HWND target, std::unique_ptr<JobCompletion> completion);

// The message of an exception that ended a job; one without a text of its own still gets one,
// so that the completion tells success from failure by an empty message.
std::string jobFailureText(std::exception_ptr failure);

// Starts `job` (Result()) on a detached thread; `finish` (void(JobOutcome<Result>&)) then runs
// on the window thread. When no thread can be started, that is thrown to the caller as
// sqm::Error, and neither function runs.
template <class Result, class Job, class Finish>
void startJob(Job job, Finish finish) {
    struct Completion final : JobCompletion {
        explicit Completion(Finish&& f) : finish(std::move(f)) {}
        void complete() override { finish(outcome); }
        Finish finish;
        JobOutcome<Result> outcome;
    };
    HWND target = window.main;
    try {
        std::thread([target, job = std::move(job), finish = std::move(finish)]() mutable {
            auto completion = std::make_unique<Completion>(std::move(finish));
            try {
                completion->outcome.result = job();
            } catch (...) {
                completion->outcome.error = jobFailureText(std::current_exception());
            }
            postCompletion(target, std::move(completion));
        }).detach();
    } catch (const std::exception& failure) {
        throw Error(failure.what());
    }
}

// A job that keeps the main window busy until it ends (preview, apply, undo): the window is
// set busy here and idle again before `finish` runs, also when no thread can be started.
template <class Result, class Job, class Finish>
void runBusyJob(Job job, Finish finish) {
    window.busy = true;
    updateCommandStates();
    try {
        startJob<Result>(std::move(job), [finish = std::move(finish)](JobOutcome<Result>& outcome) mutable {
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

// The preview job as the main window starts it, and the messages by which jobs report back.
void startPreview();
void onJobProgress(WPARAM count, LPARAM kind);
void onJobFinished(LPARAM record);

}  // namespace sqm::ui
