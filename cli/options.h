// The command line as the program understands it: a command and its options, turned into the
// same RunOptions the window collects. Parsing only; nothing runs here.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "chart/chart_model.h"
#include "plan/plan_records.h"

namespace sqm::cli {

// Wrong use of the command line: unknown command, option or value, missing value, a number
// the parser refuses. Exit status 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

enum class Action { Help, Version, Run };

struct CommandLine {
    Action action = Action::Help;
    std::string command;                 // "preview", "chart", "clock", "apply" or "undo"
    RunOptions options;                  // defaults as in the window
    std::filesystem::path exportPath;    // empty: no export
    std::filesystem::path protocolPath;  // undo: the protocol to reverse
    bool assumeYes = false;              // apply, undo: --yes answers the question
    std::filesystem::path chartPath;     // chart: the SVG file to write
    std::optional<ObserverSite> site;    // chart, clock: --site, wins over headers and logs
    bool json = false;                   // clock: the result as one JSON object
};

// The commands, in the order the help lists them.
const std::vector<std::string>& knownCommands();

// Arguments without the program name, as UTF-8. Throws UsageError.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The help text, German, every option with its default.
std::string helpText();
std::string versionText();

}  // namespace sqm::cli
