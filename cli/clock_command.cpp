/*
 * Checks the meter's clock against a plan at two depths. The command picks a site, measures the
 * image backgrounds and gives both to the full check; the hint runs the cheap check without
 * measurements and prints one line at most. Notes and progress go to standard error, which leaves
 * standard output to the result.
 */
#include "clock_command.h"

#include "clock/clock_check.h"
#include "clock/image_backgrounds.h"
#include "clock_json.h"
#include "console.h"
#include "plan/site_choice.h"
#include "preview_command.h"
#include "report.h"

#include <exception>
#include <string>

namespace sqm::cli {

namespace {

std::string measuringText(std::size_t done, std::size_t total) {
    return "Himmelshintergrund messen: " + std::to_string(done) + " von " + std::to_string(total) + " Aufnahmen";
}

}  // namespace

int runClockCommand(const CommandLine& line) {
    const Plan plan = buildPreviewShowingProgress(line.options);
    const SiteChoice site = chooseSite(plan, line.site);
    for (const std::string& note : site.notes) writeErr(note + "\n");

    // Declared outside the block because the progress line erases itself when the block ends,
    // before the notes below go to the same stream.
    BackgroundMeasurements measured;
    {
        ProgressLine progress;
        measured = measureBackgrounds(
            plan, [&](std::size_t done, std::size_t total) { progress.showText(measuringText(done, total)); },
            [] { return false; });
    }
    for (const std::string& note : measured.notes) writeErr(note + "\n");

    const ClockCheck check = fullClockCheck(plan, site.site, measured.backgrounds);
    // The site text is left out here, so standard output holds nothing but the JSON object and
    // stays parsable.
    if (line.json) {
        writeOut(clockCheckJson(check));
        return exitDone;
    }
    std::string text = site.text + "\n";
    for (const std::string& checkLine : clockCheckLines(check)) text += checkLine + "\n";
    writeOut(text);
    return exitDone;
}

void writeClockHint(const Plan& plan, const std::optional<ObserverSite>& userSite) {
    // The hint only advises: whatever goes wrong in it must not turn a finished preview into a
    // failed one, so it is left out instead.
    try {
        const ClockCheck check = cheapClockCheck(plan, chooseSite(plan, userSite).site);
        if (const auto hint = clockHint(check, plan.options.clockCorrectionMinutes)) writeErr(*hint + "\n");
    } catch (const std::exception&) {
    }
}

}  // namespace sqm::cli
