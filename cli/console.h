// The terminal around the program: arguments as UTF-8, whether an output is a terminal, and
// writing UTF-8 text to standard output and standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sqm::cli {

// The arguments after the program name as UTF-8 (on Windows read as UTF-16 from the system,
// so names with umlauts arrive intact).
std::vector<std::string> commandArguments(int argc, char** argv);

// Prepares the console for UTF-8 text and colour sequences where the system needs that.
void prepareConsole();

bool stdoutIsTerminal();
bool stderrIsTerminal();

void writeOut(std::string_view text);
void writeErr(std::string_view text);

}  // namespace sqm::cli
