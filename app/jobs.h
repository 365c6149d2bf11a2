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
#include "plan/preview.h"

namespace sqm::ui {

// What a job hands to the window. Owned by the worker until it is posted, then by the window.
struct Work {
    std::int32_t kind = 0;
    std::unique_ptr<Plan> preview;  // result of a preview
    // Result of an apply or undo, field by field as the apply driver returns it.
    std::filesystem::path protocolPath;
    std::filesystem::path objectFolder;
    std::filesystem::path csvPath;
    std::vector<std::filesystem::path> csvFiles;
    std::vector<std::filesystem::path> objectFolders;
    std::uint64_t succeeded = 0;
    std::uint64_t failed = 0;
    std::vector<PlanItem> items;
    std::string stopMessage;
    std::string remarks;  // warnings and removed leftovers of a change run, lines ending in CR LF
    std::string error;  // the message of an exception that ended the job, UTF-8
};

// Posts progress of a job of this kind to the window; called on the worker thread.
ProgressCallback progressReporter(HWND target, int kind);

// The worker's whole life: run the job, catch what it throws, post the record.
void runJobBody(HWND target, int kind, const std::function<void(Work&)>& job);

// Starts the job on a detached thread. When no thread can be started, the window is idle again
// and the failure is thrown to the caller.
template <class Job>
void run(int kind, Job job) {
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

// Completion of an apply or undo (kinds 1 and 2) that ended without an exception.
void finishChangeJob(Work& work);

}  // namespace sqm::ui
