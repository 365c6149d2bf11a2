// Runs the velmora program as a user would, with its output streams sent to files, and
// returns what it printed and its exit status.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sqm::test {

struct ProgramResult {
    int exitCode = -1;
    std::string out;  // standard output, line ends as written
    std::string err;  // standard error
};

// The velmora program of this build.
std::filesystem::path velmoraProgram();

// Runs the program with UTF-8 arguments, standard input read from `input` (empty: at its end
// at once), standard output and error into files below `scratch`. Fails the test when the
// program cannot be started.
ProgramResult runVelmora(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
                         const std::string& input = {});

}  // namespace sqm::test
