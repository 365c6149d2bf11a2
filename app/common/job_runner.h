// Jobs that run on a worker thread while the windows stay responsive. A job is a function that
// computes a result from copies (or shared, unchanging data) it owns, and a completion that the
// window thread runs with the job's outcome: each job says itself what its end does. A worker
// never touches a control; it posts its completion to a window, which runs it (onJobFinished).
#pragma once

#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "base/error.h"

namespace sqm::ui {

// Message by which a worker hands its completion (LPARAM: the JobCompletion record) to a window.
inline constexpr UINT jobFinishedMessage = WM_APP + 1;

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

// Hands a finished job's completion to the window. The window may wait for it (it stays busy
// until the record arrives), so a full message queue is waited out rather than dropping the
// record; only a window that is gone ends the attempts, and the record with them.
void postCompletion(HWND target, std::unique_ptr<JobCompletion> completion);

// Runs the completion a jobFinishedMessage carries, on the window thread, and frees it.
void onJobFinished(LPARAM record);

// The message of an exception that ended a job; one without a text of its own still gets one,
// so that the completion tells success from failure by an empty message.
std::string jobFailureText(std::exception_ptr failure);

// Starts `job` (Result()) on a detached thread; `finish` (void(JobOutcome<Result>&)) then runs
// on the thread of `target`, the window that runs it on its jobFinishedMessage. When no thread
// can be started, that is thrown to the caller as sqm::Error, and neither function runs.
template <class Result, class Job, class Finish>
void startJob(HWND target, Job job, Finish finish) {
    struct Completion final : JobCompletion {
        explicit Completion(Finish&& f) : finish(std::move(f)) {}
        void complete() override { finish(outcome); }
        Finish finish;
        JobOutcome<Result> outcome;
    };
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

}  // namespace sqm::ui
