// The sky estimate: every light frame's background rises and falls with the sky the meter
// measured. An image's background, less the camera's pedestal, per second of exposure, is the
// sky's flux times a zero point of its filter:
//     level = pedestal + exposure * K(folder) * 10^(-0.4 * sky)
// For the log's sky at a candidate correction this is linear in the pedestal and the K, so each
// candidate gets its own best pedestal and zero points in closed form. Raw frames carry the
// camera's bias (hundreds of ADU); left out, it would bend the fit and make a confidently wrong
// estimate. Calibrated frames have none, and the fit finds none.
#include <algorithm>
#include <cmath>
#include <map>

#include "clock/clock_check.h"
#include "clock/clock_search.h"
#include "clock/exposure_instants.h"
#include "clock/log_curve.h"

namespace sqm {
namespace {

struct Unit {
    double middle = 0;
    double level = 0;
    double exposure = 1;
    std::size_t folder = 0;
};

struct Fit {
    double pedestal = 0;
    std::vector<double> zeroPoints;  // K per folder; 0 where the folder has no image
};

// Least squares in relative terms (weights 1 / level²), so a dusk frame, forty times brighter
// than a night frame, weighs no more than it: its relative error is what magnitudes measure.
// `flux` is exposure * 10^(-0.4 * sky) of each chosen unit; `use` says which take part.
std::optional<Fit> fitModel(const std::vector<Unit>& units, const std::vector<std::size_t>& chosen,
                            const std::vector<double>& flux, const std::vector<char>& use, std::size_t folders) {
    std::vector<double> a(folders, 0), b(folders, 0), c(folders, 0);
    double sumW = 0, sumWl = 0;
    double lowest = INFINITY;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        if (!use[k]) continue;
        const Unit& u = units[chosen[k]];
        const double w = 1 / (u.level * u.level);
        const double x = flux[k];
        a[u.folder] += w * x * x;
        b[u.folder] += w * x * u.level;
        c[u.folder] += w * x;
        sumW += w;
        sumWl += w * u.level;
        lowest = std::min(lowest, u.level);
    }
    double denominator = sumW, numerator = sumWl;
    for (std::size_t f = 0; f < folders; ++f) {
        if (a[f] <= 0) continue;
        denominator -= c[f] * c[f] / a[f];
        numerator -= b[f] * c[f] / a[f];
    }
    Fit fit;
    fit.pedestal = denominator > 0 ? numerator / denominator : 0;
    // Never negative, and below the faintest background: the sky adds light, never takes it.
    fit.pedestal = std::clamp(fit.pedestal, 0.0, 0.98 * lowest);
    fit.zeroPoints.assign(folders, 0);
    for (std::size_t f = 0; f < folders; ++f) {
        if (a[f] <= 0) continue;
        fit.zeroPoints[f] = (b[f] - fit.pedestal * c[f]) / a[f];
        if (!(fit.zeroPoints[f] > 0)) return std::nullopt;
    }
    return fit;
}

double medianOf(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The log's range in magnitudes over the frames' span as the correction in use has it.
double logRange(const EvenCurve& curve, double from, double to) {
    double low = INFINITY, high = -INFINITY;
    for (double t = from; t <= to; t += curve.step) {
        const double value = curve.at(t);
        if (std::isnan(value)) continue;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    return high > low ? high - low : 0;
}

}  // namespace

ClockEstimate skyEstimate(const Plan& plan, const std::vector<ImageBackground>& backgrounds) {
    ClockEstimate estimate;
    estimate.source = ClockSource::Sky;
    if (plan.measurements.readings.empty()) {
        estimate.note = noLogNote;
        return estimate;
    }
    std::vector<Unit> units;
    std::map<std::string, std::size_t> folderIndex;
    for (const ImageBackground& background : backgrounds) {
        if (background.item >= plan.items.size()) continue;
        const PlanItem& item = plan.items[background.item];
        if (item.isFolder || item.exposureTime == 0 || !(background.level > 0) || !std::isfinite(background.level)) {
            continue;
        }
        const double exposure = item.exposureSeconds.value_or(0) > 0 ? *item.exposureSeconds : 1;
        const auto folder =
            folderIndex.try_emplace(item.source.parent_path().generic_string(), folderIndex.size()).first->second;
        units.push_back(Unit{exposureMiddle(item, plan.options), background.level, exposure, folder});
    }
    if (units.empty()) {
        estimate.note = "keine Aufnahme mit gemessenem Hintergrund";
        return estimate;
    }
    std::sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.middle < b.middle; });
    const std::size_t folders = folderIndex.size();
    // An image gathers the sky over its whole exposure: the log is averaged over as long.
    std::vector<double> exposures;
    for (const Unit& u : units) exposures.push_back(u.exposure);
    std::nth_element(exposures.begin(), exposures.begin() + static_cast<std::ptrdiff_t>(exposures.size() / 2),
                     exposures.end());
    const double inUse = plan.options.clockCorrectionMinutes;
    // Only the log within reach of a correction in range matters.
    const double reach = (clockCorrectionLimit + std::fabs(inUse) + 10) * 60;
    const EvenCurve curve = logCurve(plan.measurements.readings, units.front().middle - reach,
                                     units.back().middle + reach, exposures[exposures.size() / 2]);

    std::optional<Fit> held;
    // The chosen units' pedestal and zero points at the correction, fitted once more without
    // the units the first fit explains worst (a passing cloud over the camera only, a trail).
    const auto fitAt = [&](double correction, const std::vector<std::size_t>& chosen, std::vector<double>& flux,
                           std::vector<char>& use) -> std::optional<Fit> {
        const double shift = (correction - inUse) * 60;
        flux.assign(chosen.size(), 0);
        use.assign(chosen.size(), 0);
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            const Unit& u = units[chosen[k]];
            const double log = curve.at(u.middle - shift);
            if (std::isnan(log)) continue;
            flux[k] = u.exposure * std::pow(10.0, -0.4 * log);
            use[k] = 1;
        }
        if (held) return held;
        std::optional<Fit> fit = fitModel(units, chosen, flux, use, folders);
        if (!fit) return fit;
        std::vector<double> deviations;
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            if (!use[k]) continue;
            const Unit& u = units[chosen[k]];
            deviations.push_back(std::fabs(std::log((u.level - fit->pedestal) / (fit->zeroPoints[u.folder] * flux[k]))));
        }
        if (deviations.size() < 4) return fit;
        const double limit = std::max(3 * 1.4826 * medianOf(deviations), 0.02);
        std::size_t at = 0;
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            if (!use[k]) continue;
            if (deviations[at++] > limit) use[k] = 0;
        }
        std::optional<Fit> again = fitModel(units, chosen, flux, use, folders);
        // Every unit the log reaches is scored, the ones left out of the fit too.
        for (std::size_t k = 0; k < chosen.size(); ++k) use[k] = flux[k] > 0 ? 1 : 0;
        return again ? again : fit;
    };

    CorrectionProblem problem;
    problem.units = units.size();
    problem.separable = false;
    // Few frames decide where the sky changes across them (a dusk, a dawn, a passing cloud):
    // half a magnitude in the log over their span makes eight enough; an even sky needs more.
    problem.minimumSupport = logRange(curve, units.front().middle, units.back().middle) >= 0.5 ? 8 : 12;
    problem.unitsName = "Aufnahmen mit Hintergrund im Bereich der Messdatei";
    problem.coarseStep = 2;
    problem.uncertaintyFloor = 0.2;
    problem.noiseFloor = 0.01;
    problem.residuals = [&](double correction, const std::vector<std::size_t>& chosen, std::vector<double>& residuals) {
        residuals.clear();
        std::vector<double> flux;
        std::vector<char> use;
        const std::optional<Fit> fit = fitAt(correction, chosen, flux, use);
        if (!fit) return;
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            if (!use[k]) continue;
            const Unit& u = units[chosen[k]];
            const double above = u.level - fit->pedestal;
            residuals.push_back(above > 0 ? std::fabs(2.5 * std::log10(above / (fit->zeroPoints[u.folder] * flux[k])))
                                          : 10.0);
        }
    };
    std::vector<std::size_t> all(units.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    problem.holdShared = [&](std::optional<double> correction) {
        held.reset();
        if (!correction) return;
        std::vector<double> flux;
        std::vector<char> use;
        held = fitAt(*correction, all, flux, use);
    };
    const CorrectionResult found = searchCorrection(problem);
    estimate.support = found.support;
    if (!found.correction) {
        estimate.note = found.refusal;
        return estimate;
    }
    estimate.correctionMinutes = found.correction;
    estimate.uncertaintyMinutes = found.uncertainty;
    std::vector<double> flux;
    std::vector<char> use;
    const std::optional<Fit> fit = fitAt(*found.correction, all, flux, use);
    estimate.note = std::to_string(found.support) + " Aufnahmen in " + std::to_string(folders) +
                    (folders == 1 ? " Filterordner" : " Filterordnern");
    if (fit) estimate.note += ", Sockel " + std::to_string(static_cast<long long>(std::lround(fit->pedestal))) + " ADU";
    return estimate;
}

}  // namespace sqm
