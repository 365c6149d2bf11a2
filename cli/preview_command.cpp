#include "preview_command.h"

#include "base/error.h"
#include "base/utf8.h"
#include "console.h"
#include "plan/preview.h"
#include "plan/preview_export.h"
#include "plan/preview_texts.h"
#include "table.h"

#include <filesystem>
#include <system_error>

namespace sqm::cli {

namespace {

// The export name is settled before anything is read, so a refused name runs nothing. Unlike
// the window, the command line asks no question before replacing a file, so an existing file
// is replaced only when it is itself an earlier preview export: anything else (another night's
// log, a spreadsheet) would be lost.
std::filesystem::path checkedExportPath(const CommandLine& line) {
    std::vector<std::filesystem::path> protectedFiles = line.options.csvFiles;
    if (!line.options.csvPath.empty()) protectedFiles.push_back(line.options.csvPath);
    const std::filesystem::path path = checkPreviewExportPath(line.exportPath, protectedFiles);
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (!error && std::filesystem::exists(status) && !isPreviewExportFile(path)) {
        throw Error("Die Datei gibt es schon und sie ist kein Vorschau-Export; sie wird nicht ersetzt: " +
                    toUtf8(path));
    }
    return path;
}

std::string showPlan(const Plan& plan, bool colour) {
    std::vector<TableRow> rows;
    rows.reserve(plan.items.size());
    for (const auto& item : plan.items) {
        TableRow row{previewRowTexts(item, &plan), std::nullopt};
        if (colour) row.colour = statusColour(item.status);
        rows.push_back(std::move(row));
    }
    std::string out = renderTable(rows);
    out += planSummaryText(plan.items) + "\n";
    out += csvSummaryText(plan) + "\n";
    if (plan.items.empty()) {
        out += "In den gew\xC3\xA4hlten Ordnern wurden keine .fit-, .fits- oder .fts-Dateien gefunden.\n";
    }
    return out;
}

}  // namespace

int runPreviewCommand(const CommandLine& line) {
    std::filesystem::path exportPath;
    if (!line.exportPath.empty()) exportPath = checkedExportPath(line);

    const bool showProgress = stderrIsTerminal();
    bool progressShown = false;
    ProgressCallback progress = [&](std::uint64_t count) {
        if (!showProgress) return;
        std::string text = "\r";
        text += progressText(0, count);
        text += "\x1b[K";
        writeErr(text);
        progressShown = true;
    };
    Plan plan;
    try {
        plan = buildPreview(line.options, progress);
    } catch (...) {
        if (progressShown) writeErr("\r\x1b[K");
        throw;
    }
    if (progressShown) writeErr("\r\x1b[K");

    writeOut(showPlan(plan, stdoutIsTerminal()));
    if (!exportPath.empty()) {
        exportPreviewCsv(exportPath, plan.items);
        writeOut("Vorschau gespeichert: " + toUtf8(exportPath) + "\n");
    }
    return 0;
}

}  // namespace sqm::cli
