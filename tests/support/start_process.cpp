/*
 * Starts a Windows child process with a bounded number of retries; on other platforms it compiles
 * to nothing.
 */
#include "start_process.h"

#ifdef _WIN32
namespace sqm::test {

BOOL startProcess(const std::wstring& program, std::wstring& commandLine, BOOL inheritHandles,
                  STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
    constexpr int attempts = 5;
    for (int attempt = 1;; ++attempt) {
        const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, inheritHandles,
                                            0, nullptr, nullptr, &startup, &process);
        if (started || GetLastError() != ERROR_INTERNAL_ERROR || attempt == attempts) return started;
        // Waits 200, 400, 600 and 800 ms, two seconds in all, before the fifth attempt.
        Sleep(200 * attempt);
    }
}

}  // namespace sqm::test
#endif
