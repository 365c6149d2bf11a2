// The twilight estimate: on a moonless night the sky brightens at dawn as it darkened at dusk,
// by the sun's altitude. With the right correction the log's dusk and dawn, each read against
// the sun's altitude at the site, lie on one curve; a wrong one pulls them apart, one to higher,
// one to lower altitudes. It says how the log's clock stands against the sun, whatever the
// images' clock says.
#include <algorithm>
#include <cmath>

#include "clock/clock_check.h"
#include "clock/clock_search.h"
#include "clock/log_curve.h"
#include "sky/sun_moon.h"

namespace sqm {
namespace {

// The sun's altitudes where its light, not the site's, makes the sky's brightness: below, the
// light of the towns, which often dims after midnight, would pass for a shift; above, the meter
// runs out of range.
constexpr double bandLow = -15;
constexpr double bandHigh = -3;
// A twilight darkens the sky by more than this per degree of the sun's fall; a night's readings
// moved into a twilight do not.
constexpr double leastSlope = 0.1;
constexpr double leastCommonRange = 3;  // degrees both twilights must share
constexpr std::size_t mostReadings = 1500;
constexpr double knotStep = 5400;  // seconds between computed altitudes
constexpr double tableStep = 60;   // seconds between the altitudes read

struct Sample {
    double altitude = 0;
    double value = 0;
};

// The slope of value over altitude by least squares.
double slope(const std::vector<Sample>& samples) {
    double sa = 0, sv = 0;
    for (const Sample& s : samples) {
        sa += s.altitude;
        sv += s.value;
    }
    const double n = static_cast<double>(samples.size());
    const double ma = sa / n, mv = sv / n;
    double saa = 0, sav = 0;
    for (const Sample& s : samples) {
        saa += (s.altitude - ma) * (s.altitude - ma);
        sav += (s.altitude - ma) * (s.value - mv);
    }
    return saa > 0 ? sav / saa : 0;
}

// `samples` ascending by altitude; the value at `altitude` between its neighbours.
double valueAt(const std::vector<Sample>& samples, double altitude) {
    const auto next = std::lower_bound(samples.begin(), samples.end(), altitude,
                                       [](const Sample& s, double a) { return s.altitude < a; });
    if (next == samples.begin()) return next->value;
    if (next == samples.end()) return samples.back().value;
    const Sample& before = *std::prev(next);
    const double width = next->altitude - before.altitude;
    if (width <= 0) return next->value;
    return before.value + (altitude - before.altitude) / width * (next->value - before.value);
}

// The sun's altitude every minute from `from` to `to`. The sun is computed every hour and a
// half only, each of its altitudes costing as much as thousands of reads, and the minutes
// between are filled in by the cubic through the four nearest: in the twilights that is within
// a few hundredths of a degree at any latitude, seconds of the sun's motion.
EvenCurve sunTable(const ObserverSite& site, double from, double to) {
    const auto knots = static_cast<std::size_t>((to - from) / knotStep) + 4;
    std::vector<double> instants;
    for (std::size_t i = 0; i < knots; ++i) instants.push_back(from + (static_cast<double>(i) - 1) * knotStep);
    std::vector<double> altitudes;
    // In pieces of half a day: the sun's altitudes are computed for instants within about a day.
    constexpr std::size_t piece = 12;
    for (std::size_t begin = 0; begin < knots; begin += piece) {
        const std::vector<double> part(instants.begin() + static_cast<std::ptrdiff_t>(begin),
                                       instants.begin() + static_cast<std::ptrdiff_t>(std::min(knots, begin + piece)));
        const std::vector<double> found = sunAltitudes(site, part);
        altitudes.insert(altitudes.end(), found.begin(), found.end());
    }
    EvenCurve table;
    table.start = from;
    table.step = tableStep;
    const auto points = static_cast<std::size_t>((to - from) / tableStep) + 1;
    table.values.reserve(points);
    for (std::size_t i = 0; i < points; ++i) {
        const double position = static_cast<double>(i) * tableStep / knotStep;  // from knot 1
        const auto k = static_cast<std::size_t>(position) + 1;
        const double t = position - static_cast<double>(k - 1);
        const double p0 = altitudes[k - 1], p1 = altitudes[k], p2 = altitudes[k + 1], p3 = altitudes[k + 2];
        // Lagrange's cubic through the knots at -1, 0, 1 and 2.
        table.values.push_back(-p0 * t * (t - 1) * (t - 2) / 6 + p1 * (t + 1) * (t - 1) * (t - 2) / 2 -
                               p2 * (t + 1) * t * (t - 2) / 2 + p3 * (t + 1) * t * (t - 1) / 6);
    }
    return table;
}

}  // namespace

ClockEstimate twilightEstimate(const Plan& plan, const std::optional<ObserverSite>& site) {
    ClockEstimate estimate;
    estimate.source = ClockSource::Twilight;
    if (plan.measurements.readings.empty()) {
        estimate.note = noLogNote;
        return estimate;
    }
    if (!site) {
        estimate.note = "kein Standort bekannt (--site oder Standort im FITS-Header)";
        return estimate;
    }
    // The nights around the images' own, as far as any correction in range could move them; a
    // log of a whole year would otherwise cost a year of the sun. Without dated images, all.
    double from = -INFINITY, to = INFINITY;
    for (const PlanItem& item : plan.items) {
        if (item.isFolder || item.exposureTime == 0) continue;
        from = std::isfinite(from) ? std::min(from, item.exposureTime) : item.exposureTime;
        to = std::isfinite(to) ? std::max(to, item.exposureTime) : item.exposureTime;
    }
    const double around = (clockCorrectionLimit + std::fabs(plan.options.clockCorrectionMinutes) + 720) * 60;
    const std::vector<Measurement>& log = plan.measurements.readings;
    const auto byInstant = [](const Measurement& m, double t) { return m.utc < t; };
    const auto first = std::lower_bound(log.begin(), log.end(), from - around, byInstant);
    const auto last = std::lower_bound(first, log.end(), to + around, byInstant);
    const auto count = static_cast<std::size_t>(last - first);
    struct Reading {
        double utc = 0;
        double value = 0;
    };
    std::vector<Reading> units;
    const std::size_t step = std::max<std::size_t>(1, (count + mostReadings - 1) / mostReadings);
    for (std::size_t i = 0; i < count; i += step) units.push_back(Reading{first[i].utc, first[i].mpsas});
    if (units.size() < 2) {
        estimate.note = "zu wenige Messwerte";
        return estimate;
    }
    const double inUse = plan.options.clockCorrectionMinutes;
    const double reach = (clockCorrectionLimit + std::fabs(inUse) + 60) * 60;
    EvenCurve sun;
    try {
        sun = sunTable(*site, units.front().utc - reach, units.back().utc + reach);
    } catch (const std::exception& failure) {
        estimate.note = failure.what();
        return estimate;
    }

    // The altitude at an instant and whether the sun is rising there, from one read.
    const auto sunAt = [&sun](double utc, bool& rising) -> double {
        const double position = (utc - sun.start) / sun.step;
        if (!(position >= 0) || position + 1 >= static_cast<double>(sun.values.size())) return NAN;
        const auto index = static_cast<std::size_t>(position);
        const double fraction = position - static_cast<double>(index);
        rising = sun.values[index + 1] > sun.values[index];
        return sun.values[index] + fraction * (sun.values[index + 1] - sun.values[index]);
    };
    // Dusk and dawn as the chosen readings fall at the correction.
    const auto twilights = [&](double correction, const std::vector<std::size_t>& chosen, std::vector<Sample>& dusk,
                               std::vector<Sample>& dawn, std::vector<double>* instants) {
        dusk.clear();
        dawn.clear();
        const double shift = (correction - inUse) * 60;
        for (std::size_t i : chosen) {
            const double utc = units[i].utc + shift;
            bool rising = false;
            const double altitude = sunAt(utc, rising);
            if (!(altitude >= bandLow && altitude <= bandHigh)) continue;
            (rising ? dawn : dusk).push_back(Sample{altitude, units[i].value});
            if (instants) instants->push_back(utc);
        }
    };

    CorrectionProblem problem;
    problem.units = units.size();
    problem.separable = false;
    problem.minimumSupport = 20;
    problem.unitsName = "Messwerte in Abend- und Morgend\xC3\xA4mmerung";
    problem.coarseStep = 4;
    problem.aliasPeriod = 1440;
    problem.compareHalves = false;
    problem.uncertaintyFloor = 1;
    problem.noiseFloor = 0.02;
    std::vector<Sample> dusk, dawn;
    problem.residuals = [&](double correction, const std::vector<std::size_t>& chosen, std::vector<double>& residuals) {
        residuals.clear();
        twilights(correction, chosen, dusk, dawn, nullptr);
        if (dusk.size() < 4 || dawn.size() < 4) return;
        if (slope(dusk) > -leastSlope || slope(dawn) > -leastSlope) return;
        const auto byAltitude = [](const Sample& a, const Sample& b) { return a.altitude < b.altitude; };
        std::sort(dusk.begin(), dusk.end(), byAltitude);
        std::sort(dawn.begin(), dawn.end(), byAltitude);
        const double low = std::max(dusk.front().altitude, dawn.front().altitude);
        const double high = std::min(dusk.back().altitude, dawn.back().altitude);
        if (high - low < leastCommonRange) return;
        for (const Sample& s : dusk) {
            if (s.altitude >= low && s.altitude <= high) residuals.push_back(std::fabs(s.value - valueAt(dawn, s.altitude)));
        }
        for (const Sample& s : dawn) {
            if (s.altitude >= low && s.altitude <= high) residuals.push_back(std::fabs(s.value - valueAt(dusk, s.altitude)));
        }
    };
    const CorrectionResult found = searchCorrection(problem);
    estimate.support = found.support;
    if (!found.correction) {
        estimate.note = found.refusal;
        return estimate;
    }

    // The moon in one twilight only brightens that one: the mirror no longer holds.
    std::vector<std::size_t> all(units.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    std::vector<double> instants;
    twilights(*found.correction, all, dusk, dawn, &instants);
    double uncertainty = *found.uncertainty;
    try {
        const std::vector<double> moon = moonAltitudes(*site, instants);
        std::size_t duskUp = 0, dawnUp = 0, duskCount = 0;
        for (std::size_t k = 0; k < instants.size(); ++k) {
            bool rising = false;
            sunAt(instants[k], rising);
            if (!rising) ++duskCount;
            if (moon[k] > 0) ++(rising ? dawnUp : duskUp);
        }
        const std::size_t dawnCount = instants.size() - duskCount;
        const bool bright = !instants.empty() && moonIllumination(instants[instants.size() / 2]) > 0.05;
        const bool upAtDusk = bright && duskUp * 2 > duskCount;
        const bool upAtDawn = bright && dawnUp * 2 > dawnCount;
        if (upAtDusk != upAtDawn) {
            estimate.note = std::string("Mond nur in der ") + (upAtDusk ? "Abend" : "Morgen") +
                            "d\xC3\xA4mmerung \xC3\xBC" "ber dem Horizont";
            return estimate;
        }
        // In both, it brightens them unequally: the estimate holds less well.
        if (upAtDusk) uncertainty = std::max(2 * uncertainty, 3.0);
    } catch (const std::exception& failure) {
        estimate.note = failure.what();
        return estimate;
    }
    estimate.correctionMinutes = found.correction;
    estimate.uncertaintyMinutes = uncertainty;
    estimate.note = std::to_string(found.support) + " Messwerte in Abend- und Morgend\xC3\xA4mmerung";
    return estimate;
}

}  // namespace sqm
