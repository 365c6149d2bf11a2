/*
 * Starts the command line program as a child process and collects its exit status and its output.
 * runVelmora writes the input to a file, spawnAndWait ties three files to the standard streams and
 * blocks until the child ends, and slurp then reads the output. Files take the place of pipes, so
 * a child with much output cannot stall on a full pipe while the parent waits. Their names are
 * fixed, so runs at the same time need different scratch folders.
 */
#include "run_program.h"

#include "support/start_process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves the declaration of this variable to the program; posix_spawn needs it to pass on
// the environment.
extern char** environ;
#endif

namespace sqm::test {

namespace {

// Binary mode keeps CR LF as the program wrote it. A file that cannot be opened gives an empty
// string.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path ownExecutable() {
#ifdef _WIN32
    // Room for the longest extended Windows path, 32767 characters, and its terminator.
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return std::filesystem::path(buffer);
#else
    // A link that Linux keeps for each process, so the result does not depend on the working
    // directory.
    return std::filesystem::read_symlink("/proc/self/exe");
#endif
}

#ifdef _WIN32
// One argument quoted so that the C runtime's command-line parser gives it back unchanged.
std::wstring quoteArgument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    // Backslashes are held back until the next character is known, because the parser treats them
    // specially only before a quote.
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A run before a quote is doubled, plus one backslash for the quote itself: one backslash
        // and a quote become three and a quote.
        if (c == L'"') quoted.append(backslashes * 2 + 1, L'\\');
        else quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // A run at the end is doubled as well, or its last backslash would escape the closing quote.
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

HANDLE inheritable(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    // The TRUE makes the handle inheritable; without it the child could not use the file as a
    // standard stream.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

int spawnAndWait(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& inPath, const std::filesystem::path& outPath,
                 const std::filesystem::path& errPath) {
    std::wstring commandLine = quoteArgument(program.wstring());
    for (const auto& argument : arguments) commandLine += L" " + quoteArgument(u8path(argument).wstring());
    HANDLE in = inheritable(inPath, GENERIC_READ, OPEN_EXISTING);
    HANDLE out = inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const BOOL started = startProcess(program.native(), commandLine, TRUE, startup, process);
    // The child holds its own inherited copies, so the parent gives up its handles whether or not
    // the start succeeded.
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) throw std::runtime_error("CreateProcessW failed: " + std::to_string(GetLastError()));
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
#else
int spawnAndWait(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& inPath, const std::filesystem::path& outPath,
                 const std::filesystem::path& errPath) {
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of all, so they are taken after that vector has its final
    // size; growing it later would leave them dangling.
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // The error comes back as the return value, not through errno. The path is used as given,
    // without a search through PATH.
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("posix_spawn failed: " + std::to_string(failed));
    int status = 0;
    // A signal can interrupt the wait, in which case it is simply taken up again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal has no exit status; as in a shell it is reported as 128 plus the
    // signal, so 11 gives 139.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
#endif

}  // namespace

std::filesystem::path velmoraProgram() {
    // Found relative to the test binary, so the tests run the program of the same build from any
    // working directory.
    return (ownExecutable().parent_path() / VELMORA_CLI_RELATIVE_DIR / VELMORA_CLI_NAME).lexically_normal();
}

ProgramResult runVelmora(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
                         const std::string& input) {
    const auto inPath = scratch / "stdin.txt";
    const auto outPath = scratch / "stdout.txt";
    const auto errPath = scratch / "stderr.txt";
    std::filesystem::create_directories(scratch);
    writeFile(inPath, input);
    ProgramResult result;
    result.exitCode = spawnAndWait(velmoraProgram(), arguments, inPath, outPath, errPath);
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    // Removed so that scratch afterwards holds just what the program itself left there.
    std::filesystem::remove(inPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

}  // namespace sqm::test
