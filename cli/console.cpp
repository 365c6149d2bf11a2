#include "console.h"

#include <cstdio>

#include "plan/preview_texts.h"
#include "report.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace sqm::cli {

#ifdef _WIN32

std::vector<std::string> commandArguments(int argc, char** argv) {
    // The narrow argv of Windows is in the ANSI code page and loses every character outside
    // it; the wide command line keeps them all.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) {
        for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(length > 0 ? static_cast<std::size_t>(length) : 1u, '\0');
        if (length > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), length, nullptr, nullptr);
        text.resize(text.size() - 1);
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    return arguments;
}

void prepareConsole() {
    SetConsoleOutputCP(CP_UTF8);
    for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE handle = GetStdHandle(which);
        DWORD mode = 0;
        if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
            SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
    }
    // Binary streams: the text is already UTF-8 and its line ends are our own.
    _setmode(_fileno(stdout), 0x8000 /* _O_BINARY */);
    _setmode(_fileno(stderr), 0x8000);
}

bool stdinIsTerminal() { return _isatty(_fileno(stdin)) != 0; }
bool stdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }
bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

#else

std::vector<std::string> commandArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

void prepareConsole() {}

bool stdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }
bool stdoutIsTerminal() { return isatty(STDOUT_FILENO) != 0; }
bool stderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

#endif

void writeOut(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void writeErr(std::string_view text) {
    // Whatever stands on standard output comes first, so the two streams read in order on a terminal.
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

ProgressLine::ProgressLine(int kind) : kind_(kind), enabled_(stderrIsTerminal()) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::show(std::uint64_t count) {
    if (!enabled_) return;
    std::string text = "\r";
    text += progressText(kind_, count);
    text += "\x1b[K";
    writeErr(text);
    shown_ = true;
}

void ProgressLine::clear() {
    if (!shown_) return;
    writeErr("\r\x1b[K");
    shown_ = false;
}

std::optional<std::string> readLine() {
    std::string line;
    bool any = false;
    for (int c = std::fgetc(stdin); c != EOF; c = std::fgetc(stdin)) {
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    if (!any) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool askYesNo(std::string_view prompt) {
    writeErr(prompt);
    const std::optional<std::string> answer = readLine();
    // A typed answer ends its own line on a terminal; otherwise the prompt's line is ended here,
    // so the next message does not run on behind it.
    if (!answer || !stdinIsTerminal()) writeErr("\n");
    return answer && isYes(*answer);
}

}  // namespace sqm::cli
