#include "preview_command.h"

#include "base/utf8.h"
#include "console.h"
#include "plan/preview.h"
#include "plan/preview_export.h"
#include "report.h"

#include <filesystem>

namespace sqm::cli {

std::vector<std::filesystem::path> logsOf(const RunOptions& options) {
    std::vector<std::filesystem::path> logs = options.csvFiles;
    if (!options.csvPath.empty()) logs.push_back(options.csvPath);
    return logs;
}

Plan buildPreviewShowingProgress(const RunOptions& options) {
    ProgressLine progress(JobKind::Preview);
    return buildPreview(options, [&](std::uint64_t count) { progress.show(count); });
}

int runPreviewCommand(const CommandLine& line) {
    // The export name is settled before anything is read, so a refused name runs nothing.
    std::filesystem::path exportPath;
    if (!line.exportPath.empty()) exportPath = checkedExportPath(line.exportPath, logsOf(line.options));

    const Plan plan = buildPreviewShowingProgress(line.options);
    writeOut(previewText(plan, stdoutIsTerminal()));
    if (!exportPath.empty()) {
        exportPreviewCsv(exportPath, plan.items);
        writeOut("Vorschau gespeichert: " + toUtf8(exportPath) + "\n");
    }
    return exitDone;
}

}  // namespace sqm::cli
