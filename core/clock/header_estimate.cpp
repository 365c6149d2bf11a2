// The header estimate: the meter's value that the capture program wrote into each image against
// the log's curve at the image's time. Capture programs poll the meter and write its last value
// as they save the image, so the value belongs to the end of the exposure, not its middle.
#include <algorithm>
#include <cmath>
#include <set>

#include "clock/clock_check.h"
#include "clock/clock_search.h"
#include "clock/exposure_instants.h"
#include "clock/log_curve.h"

namespace sqm {

ClockEstimate headerEstimate(const Plan& plan) {
    ClockEstimate estimate;
    estimate.source = ClockSource::Header;
    if (plan.measurements.readings.empty()) {
        estimate.note = noLogNote;
        return estimate;
    }
    struct Unit {
        double end = 0;
        double value = 0;
    };
    std::vector<Unit> units;
    std::set<std::string> keywords;
    for (const PlanItem& item : plan.items) {
        if (item.isFolder || item.isHeaderRow || !item.headerSkyValue || item.exposureTime == 0) continue;
        units.push_back(Unit{exposureEnd(item, plan.options), *item.headerSkyValue});
        keywords.insert(item.headerSkyKeyword);
        addImageFormat(estimate.headerFormats, item);
    }
    if (units.empty()) {
        estimate.headerFormats = imageFormatsOf(plan.items);
        estimate.note = "keine Aufnahme mit MPSAS oder AOCSKYQU im " + clockSourceLabel(estimate);
        return estimate;
    }
    std::sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.end < b.end; });
    const double inUse = plan.options.clockCorrectionMinutes;
    // Only the log within reach of a correction in range matters.
    const double reach = (clockCorrectionLimit + std::fabs(inUse) + 10) * 60;
    const EvenCurve curve = logCurve(plan.measurements.readings, units.front().end - reach, units.back().end + reach);

    CorrectionProblem problem;
    problem.units = units.size();
    problem.separable = true;
    problem.unitsName = "Aufnahmen mit MPSAS oder AOCSKYQU im Bereich der Messdatei";
    problem.coarseStep = 2;
    problem.uncertaintyFloor = 0.1;
    problem.noiseFloor = 0.01;
    // A total correction c places every reading (c - inUse) minutes later than the plan has it,
    // so the image at t meets the plan's curve at t - (c - inUse).
    problem.residuals = [&](double correction, const std::vector<std::size_t>& chosen, std::vector<double>& residuals) {
        residuals.clear();
        const double shift = (correction - inUse) * 60;
        for (std::size_t i : chosen) {
            const double log = curve.at(units[i].end - shift);
            if (!std::isnan(log)) residuals.push_back(std::fabs(units[i].value - log));
        }
    };
    const CorrectionResult found = searchCorrection(problem);
    estimate.support = found.support;
    if (!found.correction) {
        estimate.note = found.refusal;
        return estimate;
    }
    estimate.correctionMinutes = found.correction;
    estimate.uncertaintyMinutes = found.uncertainty;
    std::string names;
    for (const std::string& keyword : keywords) names += (names.empty() ? "" : " und ") + keyword;
    estimate.note = std::to_string(found.support) + " Aufnahmen mit " + names;
    return estimate;
}

}  // namespace sqm
