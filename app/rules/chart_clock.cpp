// The clock check beside the chart: its status text and the curve its suggestion would draw.
#include "app/rules/chart_clock.h"

#include "app/rules/chart_view.h"

namespace sqm::ui {

// The order of the tests decides: a running check hides both an earlier stop reason and an earlier
// result, and a stop reason hides a result that is still held.
std::string clockCheckStatus(const ClockCheckProgress& progress, const std::optional<ClockCheck>& result) {
    if (progress.running) {
        return progress.total > 0 ? clockProgressText(progress.done, progress.total) : "Uhr wird geprüft …";
    }
    if (!progress.stopped.empty()) return progress.stopped;
    if (result.has_value() && result->correctionMinutes.has_value()) {
        return "Gestrichelt: der Verlauf des Logs mit der vorgeschlagenen Korrektur";
    }
    if (result.has_value()) return "";
    return "Prüft die Uhr des Messgeräts an den Aufnahmen und am Himmel.";
}

std::vector<std::vector<ChartPoint>> suggestedReadingLine(const Plan& plan, const Chart& chart,
                                                          const NightPanel& panel,
                                                          const std::optional<ClockCheck>& result, int columns) {
    if (!result.has_value() || !result->correctionMinutes.has_value()) return {};
    // Only the difference is applied, in seconds: with -45 minutes in the plan and -60 suggested,
    // the shift is -15 * 60 = -900, a quarter of an hour earlier. Shifting by the whole suggestion
    // would count the plan's correction twice.
    const double shift = (*result->correctionMinutes - plan.options.clockCorrectionMinutes) * 60.0;
    return shiftedReadingLine(plan.measurements.readings, panel, chart.maxGapSeconds, shift, columns);
}

}  // namespace sqm::ui
