// The job runner's parts that are not templates: handing a completion over and running it.
#include "app/common/job_runner.h"

#include <chrono>

namespace sqm::ui {

std::string jobFailureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& thrown) {
        // An empty what() falls through to the fixed text below, so the result is never empty.
        if (*thrown.what() != '\0') return thrown.what();
    } catch (...) {
    }
    return "Unerwarteter Fehler.";
}

void postCompletion(HWND target, std::unique_ptr<JobCompletion> completion) {
    // Ownership travels as a raw pointer in LPARAM; once posting succeeds the window may already
    // have deleted the record.
    JobCompletion* record = completion.release();
    while (!PostMessageW(target, jobFinishedMessage, 0, reinterpret_cast<LPARAM>(record))) {
        if (!IsWindow(target)) {
            delete record;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void onJobFinished(LPARAM record) {
    // Taken over before running, so the record is freed even when complete() throws.
    const std::unique_ptr<JobCompletion> completion(reinterpret_cast<JobCompletion*>(record));
    completion->complete();
}

}  // namespace sqm::ui
