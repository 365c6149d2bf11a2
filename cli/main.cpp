// velmora: the command line of Velmora. Dispatches to one function per command; every command
// takes the options of the window and reports through its exit status.
#include "change_commands.h"
#include "chart_command.h"
#include "clock_command.h"
#include "console.h"
#include "options.h"
#include "preview_command.h"
#include "report.h"

#include <exception>
#include <string>

namespace {

int runCommand(const sqm::cli::CommandLine& line) {
    if (line.command == "preview") return sqm::cli::runPreviewCommand(line);
    if (line.command == "chart") return sqm::cli::runChartCommand(line);
    if (line.command == "clock") return sqm::cli::runClockCommand(line);
    if (line.command == "apply") return sqm::cli::runApplyCommand(line);
    if (line.command == "undo") return sqm::cli::runUndoCommand(line);
    // parseCommandLine accepts only known commands, so this is a command without a handler.
    throw sqm::cli::UsageError("Unbekannter Befehl: " + line.command);
}

int run(int argc, char** argv) {
    using namespace sqm::cli;
    CommandLine line;
    try {
        line = parseCommandLine(commandArguments(argc, argv));
    } catch (const UsageError& error) {
        writeErr(std::string(error.what()) + "\nHilfe: velmora --help\n");
        return exitUsage;
    }
    switch (line.action) {
        case Action::Help: writeOut(helpText()); return exitDone;
        case Action::Version: writeOut(versionText()); return exitDone;
        case Action::Run: break;
    }
    try {
        return runCommand(line);
    } catch (const UsageError& error) {
        writeErr(std::string(error.what()) + "\n");
        return exitUsage;
    } catch (const std::exception& error) {
        writeErr(std::string(error.what()) + "\n");
        return exitFailed;
    } catch (...) {
        writeErr("Unerwarteter Fehler.\n");
        return exitFailed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    sqm::cli::prepareConsole();
    return run(argc, argv);
}
