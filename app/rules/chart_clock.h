// What the "Nachtverlauf" window shows of its clock check beside the chart: the status beside
// the check's buttons and the log's curve moved by the suggestion. The window derives both when
// the check's state changes (a step of progress, a result, another night), never while it paints.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart_model.h"
#include "clock/clock_check.h"
#include "plan/plan_records.h"

namespace sqm::ui {

// Where the window's clock check stands.
struct ClockCheckProgress {
    bool running = false;
    std::size_t done = 0;   // images measured so far, while running
    std::size_t total = 0;  // images to measure; 0 until the worker has counted them
    std::string stopped;    // why the last check gave no result (cancelled, failed)
};

// The text beside the check's buttons: its progress while it runs, why the last one gave no
// result, what the dashed curve is while a suggestion is shown, nothing beside a result without
// one, and what the check does before the first.
std::string clockCheckStatus(const ClockCheckProgress& progress, const std::optional<ClockCheck>& result);

// The log's curve of one night of the chart of `plan` moved from the plan's correction to the
// suggested one, later by their difference, reduced to `columns`; empty without a suggestion.
std::vector<std::vector<ChartPoint>> suggestedReadingLine(const Plan& plan, const Chart& chart,
                                                          const NightPanel& panel,
                                                          const std::optional<ClockCheck>& result, int columns);

}  // namespace sqm::ui
