#include "chart_command.h"

#include "base/utf8.h"
#include "chart/chart_svg.h"
#include "console.h"
#include "plan/preview_export.h"
#include "preview_command.h"
#include "report.h"

namespace sqm::cli {

int runChartCommand(const CommandLine& line) {
    // Both names are settled before anything is read, so a refused name runs nothing.
    checkChartPath(line.chartPath);
    std::filesystem::path exportPath;
    if (!line.exportPath.empty()) exportPath = checkedExportPath(line.exportPath, logsOf(line.options));

    const Plan plan = buildPreviewShowingProgress(line.options);
    writeOut(previewText(plan, stdoutIsTerminal()));
    if (!exportPath.empty()) {
        exportPreviewCsv(exportPath, plan.items);
        writeOut("Vorschau gespeichert: " + toUtf8(exportPath) + "\n");
    }
    ChartOptions options;
    options.userSite = line.site;
    const Chart chart = buildChart(plan, options);
    for (const std::string& note : chart.site.notes) writeErr(note + "\n");
    writeChartSvg(line.chartPath, chart);
    writeOut(chart.site.text + "\nNachtverlauf gespeichert: " + toUtf8(checkChartPath(line.chartPath)) + "\n");
    return exitDone;
}

}  // namespace sqm::cli
