/*
 * The export name is settled first, since showPreview's argument is evaluated before its body, so
 * a refused name throws before the preview is built. One plan then feeds the table, the CSV export
 * and the clock hint.
 */
#include "preview_command.h"

#include "base/utf8.h"
#include "clock_command.h"
#include "console.h"
#include "plan/preview.h"
#include "plan/preview_export.h"
#include "report.h"

#include <filesystem>

namespace sqm::cli {

Plan buildPreviewShowingProgress(const RunOptions& options) {
    ProgressLine progress(JobKind::Preview);
    // The callback holds progress by reference; progress is destroyed only after buildPreview has
    // returned, so the reference stays valid throughout.
    return buildPreview(options, [&](std::uint64_t count) { progress.show(count); });
}

std::filesystem::path settledExportPath(const CommandLine& line) {
    if (line.exportPath.empty()) return {};
    return checkedExportPath(line.exportPath, chosenLogs(line.options));
}

Plan showPreview(const CommandLine& line, const std::filesystem::path& exportPath) {
    Plan plan = buildPreviewShowingProgress(line.options);
    writePreviewText(plan, stdoutIsTerminal(), writeOut);
    if (!exportPath.empty()) {
        exportPreviewCsv(exportPath, plan.items);
        writeOut("Vorschau gespeichert: " + toUtf8(exportPath) + "\n");
    }
    return plan;
}

int runPreviewCommand(const CommandLine& line) {
    const Plan plan = showPreview(line, settledExportPath(line));
    writeClockHint(plan, std::nullopt);
    return exitDone;
}

}  // namespace sqm::cli
