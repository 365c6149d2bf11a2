/*
 * Starts the running executable again with given arguments, waits for it to end and returns its
 * exit code, once with the Windows API and once with fork and execv. On Windows the arguments
 * travel as a single command line, so quoted and programArguments have to agree on how it is
 * split.
 */
#include "child_process.h"

#include "support/start_process.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <cerrno>

#include <sys/wait.h>
#include <unistd.h>
#endif

namespace sqm::test {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

// Quoted so that CommandLineToArgvW gives the argument back unchanged: backslashes are doubled
// only where they precede a quote (or the closing quote), and quotes are escaped.
std::wstring quoted(const std::wstring& argument) {
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // n backslashes before a quote become 2n + 1, the last one escaping the quote: one
        // backslash and a quote turn into three and a quote.
        if (c == L'"') backslashes = backslashes * 2 + 1;
        text.append(backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    // Without the doubling, a folder ending in a backslash would escape the closing quote and
    // swallow the next argument.
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

fs::path thisProgram() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A path that does not fit is cut and reported with the full buffer size, so that length
    // counts as a failure too.
    if (length == 0 || length >= path.size()) throw std::runtime_error("own program path not found");
    path.resize(length);
    return path;
}

}  // namespace

int runThisProgram(const std::vector<fs::path>& arguments) {
    const fs::path program = thisProgram();
    std::wstring commandLine = quoted(program.native());
    for (const fs::path& argument : arguments) commandLine += L" " + quoted(argument.native());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!startProcess(program.native(), commandLine, FALSE, startup, process)) {
        throw std::runtime_error("child process not started (Windows " + std::to_string(GetLastError()) + ")");
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    // The exit code has to be read while the process handle is still open.
    const BOOL known = GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (!known) throw std::runtime_error("child process exit code unknown");
    return static_cast<int>(code);
}

std::vector<fs::path> programArguments(int, char**) {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) throw std::runtime_error("command line not readable");
    std::vector<fs::path> arguments;
    for (int i = 1; i < count; ++i) arguments.emplace_back(words[i]);
    LocalFree(words);
    return arguments;
}

#else

int runThisProgram(const std::vector<fs::path>& arguments) {
    const fs::path program = fs::read_symlink("/proc/self/exe");
    std::vector<std::string> words = {program.string()};
    for (const fs::path& argument : arguments) words.push_back(argument.string());
    std::vector<char*> argv;
    // The pointers lead into words, which must not grow or change from here on.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("child process not started");
    if (child == 0) {
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
        // from the parent, which sees 127 as the exit code.
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        // A signal may interrupt the wait, which is then simply repeated.
        if (errno != EINTR) throw std::runtime_error("child process lost");
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by signal 9 gives 137, apart from the crash test's own exit code.
    return 128 + WTERMSIG(status);
}

std::vector<fs::path> programArguments(int argc, char** argv) {
    std::vector<fs::path> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

#endif

}  // namespace sqm::test
