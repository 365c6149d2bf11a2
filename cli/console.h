// The terminal around the program: arguments as UTF-8, whether an output is a terminal, and
// writing UTF-8 text to standard output and standard error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/preview_texts.h"

namespace sqm::cli {

// The arguments after the program name as UTF-8 (on Windows read as UTF-16 from the system,
// so names with umlauts arrive intact).
std::vector<std::string> commandArguments(int argc, char** argv);

// Prepares the console for UTF-8 text and colour sequences where the system needs that.
void prepareConsole();

bool stdinIsTerminal();
bool stdoutIsTerminal();
bool stderrIsTerminal();

void writeOut(std::string_view text);
void writeErr(std::string_view text);

// The running count of a job on one line of standard error, rewritten in place; shown only when
// standard error is a terminal, so redirected output stays free of it.
class ProgressLine {
public:
    explicit ProgressLine(JobKind kind = JobKind::Preview);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The job's own status line with the count.
    void show(std::uint64_t count);
    // Any other status line, for steps that are not one of the jobs.
    void showText(std::string_view text);
    // Removes the line, so what follows starts at the beginning of an empty line.
    void clear();

private:
    JobKind kind_;
    bool enabled_;
    bool shown_ = false;
};

// One line of standard input without its line end; nothing at the end of input.
std::optional<std::string> readLine();

// Writes the prompt to standard error and reads the answer from standard input: true only for
// "j", "J", "ja" or "Ja"; any other answer and the end of input are a no.
bool askYesNo(std::string_view prompt);

}  // namespace sqm::cli
