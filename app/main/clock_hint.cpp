// The main window's clock hint: after every preview the cheap clock check (the capture
// program's own meter values and the log's twilight, no pixels) runs on a worker, and when it
// suggests another correction than the one in use, one line says so beside the preview's
// summary, where the eye goes once the list is filled. Never a box: the preview stays usable.
#include <exception>
#include <optional>
#include <string>

#include "app/rules/chart_view.h"
#include "app/chart/chart_window.h"
#include "app/main/jobs.h"
#include "app/main/window.h"
#include "clock/clock_check.h"
#include "plan/preview_texts.h"
#include "plan/site_choice.h"
#include "app/common/text_conversion.h"
#include "app/main/clock_hint.h"

namespace sqm::ui {

namespace {

// Counts the checks under way, so that a test can wait for their hints.
int running = 0;

// Hidden while it has nothing to say, so that it takes no room and draws nothing.
void showClockHint(const std::wstring& text) {
    setText(window.clockHint, text);
    ShowWindow(window.clockHint, text.empty() ? SW_HIDE : SW_SHOW);
    layoutControls();
}

}  // namespace

void startClockHint() {
    if (window.preview == nullptr) return;
    const std::uint64_t generation = window.previewGeneration;
    // A hint the window cannot compute is no reason to stop anything: it is left out.
    try {
        startJob<std::optional<double>>(
            window.main, [plan = window.preview, site = userChartSite(window.chartSite)]() -> std::optional<double> {
                const ClockCheck check = cheapClockCheck(*plan, chooseSite(*plan, site).site);
                if (!clockHint(check, plan->options.clockCorrectionMinutes).has_value()) return std::nullopt;
                return check.correctionMinutes;
            },
            [generation, inUse = window.preview->options.clockCorrectionMinutes](
                JobOutcome<std::optional<double>>& outcome) {
                --running;
                if (generation != window.previewGeneration || !window.previewCurrent || !outcome.error.empty() ||
                    !outcome.result.has_value()) {
                    return;
                }
                // A correction the user set, perhaps nights ago, is named as the thing that is wrong.
                showClockHint(toWide(clockCorrectionSummary(inUse).empty()
                                         ? windowClockHintText(*outcome.result)
                                         : correctionMismatchText(inUse, *outcome.result)));
            });
        ++running;
    } catch (const std::exception&) {
    }
}

bool clockHintPending() {
    return running > 0;
}

void clearClockHint() {
    if (window.clockHint == nullptr || !IsWindowVisible(window.clockHint)) return;
    showClockHint(L"");
}

}  // namespace sqm::ui
