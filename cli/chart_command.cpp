/*
 * Shows the preview, builds the night chart from that same plan and saves it as SVG. Notes go to
 * standard error, the site text and the saved path to standard output.
 */
#include "chart_command.h"

#include "base/utf8.h"
#include "chart/chart_svg.h"
#include "clock_command.h"
#include "console.h"
#include "preview_command.h"
#include "report.h"

namespace sqm::cli {

int runChartCommand(const CommandLine& line) {
    // Both names are settled before anything is read, so a refused name runs nothing.
    checkChartPath(line.chartPath);
    const Plan plan = showPreview(line, settledExportPath(line));
    ChartOptions options;
    options.userSite = line.site;
    const Chart chart = buildChart(plan, options);
    for (const std::string& note : chart.site.notes) writeErr(note + "\n");
    for (const std::string& note : chart.notes) writeErr(note + "\n");
    writeChartSvg(line.chartPath, chart);
    writeOut(chart.site.text + "\nNachtverlauf gespeichert: " + toUtf8(checkChartPath(line.chartPath)) + "\n");
    // Comes last and swallows standard exceptions, so a failing hint cannot spoil the exit status
    // of a chart already written.
    writeClockHint(plan, line.site);
    return exitDone;
}

}  // namespace sqm::cli
