// Starts this test program again with other arguments and waits for it: the crash test's child
// runs the real apply or undo and is killed at a chosen step.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sqm::test {

// The exit code of this program run with arguments; throws when it cannot be started.
int runThisProgram(const std::vector<std::filesystem::path>& arguments);

// This program's arguments after its own name, in the platform's path encoding (wide on
// Windows, so that any folder name survives).
std::vector<std::filesystem::path> programArguments(int argc, char** argv);

}  // namespace sqm::test
