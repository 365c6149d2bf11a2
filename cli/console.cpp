#include "console.h"

#include <cstdio>

#include "plan/preview_texts.h"
#include "platform/platform.h"
#include "report.h"

namespace sqm::cli {

std::vector<std::string> commandArguments(int argc, char** argv) {
    std::vector<std::string> arguments = os::commandLineUtf8(argc, argv);
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

void prepareConsole() { os::prepareConsole(); }

bool stdinIsTerminal() { return os::isTerminal(0); }
bool stdoutIsTerminal() { return os::isTerminal(1); }
bool stderrIsTerminal() { return os::isTerminal(2); }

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

ProgressLine::ProgressLine(JobKind kind) : kind_(kind), enabled_(stderrIsTerminal()) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::show(std::uint64_t count) {
    if (!enabled_) return;
    showText(progressText(kind_, count));
}

void ProgressLine::showText(std::string_view text) {
    if (!enabled_) return;
    std::string line = "\r";
    line += text;
    line += "\x1b[K";
    writeErr(line);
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
