// The search every estimator shares: the total clock correction whose residuals are smallest,
// coarse to fine over the option's whole range, its uncertainty from the data (a bootstrap over
// the units: images or readings) and the refusals of a night that cannot decide.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sqm {

// The option's range: every correction the user could give.
inline constexpr double clockCorrectionLimit = 1440;

// The absolute residuals of the chosen units (indices into the problem's units, ascending,
// repeats allowed) with the log corrected by `correction` minutes in total; one per unit that
// could be compared there, the others left out.
using ResidualFunction = std::function<void(double correction, const std::vector<std::size_t>& chosen,
                                            std::vector<double>& residuals)>;

struct CorrectionProblem {
    std::size_t units = 0;  // in time order: the first half of them is the first half of the night
    ResidualFunction residuals;
    // A unit's residual depends on that unit alone, so one residual per unit and correction
    // can serve every resample of the bootstrap.
    bool separable = false;
    std::size_t minimumSupport = 10;
    // German, the units that can be compared, after "zu wenige": "Aufnahmen mit Hintergrund im
    // Bereich der Messdatei".
    std::string_view unitsName;
    double coarseStep = 2;       // minutes
    // Corrections this far apart explain the data alike (the sun's day for the twilight);
    // 0: none. Of such twins the one nearest zero is taken.
    double aliasPeriod = 0;
    bool compareHalves = true;
    // Called with the correction found before the halves are compared: a problem whose units
    // share fitted quantities (the sky's pedestal and zero points, one per night) holds them
    // there, so that each half is judged on its timing alone and an even half cannot bend
    // them into a match of its own.
    std::function<void(double correction)> holdShared;
    double uncertaintyFloor = 0.1;  // minutes
    double noiseFloor = 0.01;       // magnitudes: the least residual scale assumed
    // Magnitudes: no residual counts for more than this. Wide enough that a correction a
    // coarse step off still scores visibly better than one far off, in the steepest dusk.
    double residualCap = 0.5;
};

struct CorrectionResult {
    std::optional<double> correction;  // total, minutes; absent when refused
    std::optional<double> uncertainty;
    std::size_t support = 0;  // units compared at the correction found (or the most anywhere)
    std::string refusal;      // German, why there is none; empty with a correction
};

CorrectionResult searchCorrection(const CorrectionProblem& problem);

}  // namespace sqm
