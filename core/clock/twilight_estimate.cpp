// The twilight estimate: a clear twilight's sky follows the sun's altitude at the site, so the
// log's dusk or dawn, read against the sun at the instants a correction gives them, lies on the
// natural twilight curve only at the right correction. Each twilight is fitted by itself (the
// curve's level fixed, its steepness free, the night's floor and the moon added as fluxes);
// where both exist, one fit of both with the level free as well takes the result: an error of
// the level moves dusk and dawn in opposite directions, so it cancels there, and the spread of
// the two single fits widens the uncertainty. It says how the log's clock stands against the
// sun, whatever the images' clock says.
#include <algorithm>
#include <array>
#include <cmath>

#include "clock/clock_check.h"
#include "clock/clock_format.h"
#include "clock/log_curve.h"
#include "clock/twilight_model.h"
#include "sky/sun_moon.h"

namespace sqm {
namespace {

// The sun's altitudes where its light makes the twilight sky: above, the meter runs out of
// range; below, the night's floor takes over.
constexpr double bandHigh = -2.5;
constexpr double bandLow = -14;
constexpr double anchorAltitude = -7;  // where the curve's level is held in a single fit
// A reading counts where the sun gives at least this much more light than floor and moon
// together: the sky is then more than a magnitude brighter than the night.
constexpr double sunDominance = 1.5;
constexpr double leastSpan = 2;  // magnitudes a twilight must span
constexpr std::size_t leastReadings = 3;
// Twilight tells the correction only within half a day: the sun's altitude repeats daily.
constexpr double searchReach = 720;
constexpr double coarseStep = 2;
constexpr double residualCap = 1;  // magnitudes; no reading counts for more
// How far the curve's level may lie from a site's clear twilight (meter calibration, air,
// altitude), how far the floor measured beside a twilight may be from the one under it, and
// how far the moon's light may be from its model.
constexpr double levelError = 0.4;      // magnitudes
constexpr double floorError = 0.3;      // share of the floor
constexpr double moonError = 1.0;       // share of the moon's light
constexpr double stampError = 0.3;      // minutes: timestamps rounded to the minute
// Residuals of a clear twilight against the curve stay well below this (a few tenths at most);
// a cloud passing or thickening makes them jump.
constexpr double cloudyResidual = 0.35;  // magnitudes, root mean square
constexpr double mostUncertainty = 15;   // minutes
// A clear twilight falls as steeply as the curve, to within a tenth or so at every site; one
// far steeper or flatter is no clear sky, and its level cannot be trusted on its own.
constexpr double leastSteepness = 0.75, mostSteepness = 1.33;
constexpr double darkWindow = 90 * 60;   // seconds of night beside each twilight for its floor
constexpr double moonKnotStep = 600;

enum Twilight { Dusk = 0, Dawn = 1 };

struct Reading {
    double utc = 0;
    double value = 0;
};

struct Window {
    double from = 0, to = 0;          // the twilight band, UTC as the sun has it
    double darkFrom = 0, darkTo = 0;  // the night beside it
    bool present = false;
};

struct Point {
    double x = 0;        // the curve at the sun's altitude, less the curve at the anchor
    double y = 0;        // the sun's share of the reading in mag/arcsec²
    double slope = 0;    // the curve's magnitudes per minute of the sun's motion there
    double floorShift = 0;  // magnitudes the floor's error could move y
    double moonShift = 0;   // the same for the moon's light
};

struct Fit {
    double score = INFINITY;  // mean capped squared residual
    double rms = INFINITY;
    std::size_t support = 0;
    double span = 0;
    double level = 0, steepness = 1;
    std::vector<Point> points;
};

struct Single {
    std::optional<double> correction;
    double uncertainty = 0;
    std::size_t support = 0;
    std::string refusal;
    bool cloudy = false;
    bool fitted = false;  // a correction fitted, whether or not it can stand alone
};

double medianOf(std::vector<double>& values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The sun's altitude every minute from `from` to `to`, computed at knots an hour and a half
// apart and filled in by the cubic through the four nearest: in the twilights that is within
// a few hundredths of a degree at any latitude, seconds of the sun's motion.
EvenCurve sunTable(const ObserverSite& site, double from, double to) {
    constexpr double knotStep = 5400, tableStep = 60;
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

// The moon's altitude every ten minutes, read between by straight lines.
EvenCurve moonTable(const ObserverSite& site, double from, double to) {
    EvenCurve table;
    table.start = from;
    table.step = moonKnotStep;
    std::vector<double> instants;
    for (double t = from; t <= to + moonKnotStep; t += moonKnotStep) instants.push_back(t);
    constexpr std::size_t piece = 72;
    for (std::size_t begin = 0; begin < instants.size(); begin += piece) {
        const std::vector<double> part(
            instants.begin() + static_cast<std::ptrdiff_t>(begin),
            instants.begin() + static_cast<std::ptrdiff_t>(std::min(instants.size(), begin + piece)));
        const std::vector<double> found = moonAltitudes(site, part);
        table.values.insert(table.values.end(), found.begin(), found.end());
    }
    return table;
}

// The first instant from `start` in the direction `step` (seconds, signed) at which the sun's
// altitude passes `altitude` in the sense `sinking`; `limit` when it does not before it.
double crossing(const EvenCurve& sun, double start, double limit, double step, double altitude) {
    double previous = sun.at(start);
    for (double t = start + step; step > 0 ? t <= limit : t >= limit; t += step) {
        const double now = sun.at(t);
        if (std::isnan(now) || std::isnan(previous)) return limit;
        if ((previous - altitude) * (now - altitude) <= 0) return t;
        previous = now;
    }
    return limit;
}

class TwilightFitter {
public:
    TwilightFitter(std::vector<Reading> readings, const EvenCurve& sun, const EvenCurve& moon, double illumination,
                   std::array<Window, 2> windows, double inUse, double logStepMinutes)
        : readings_(std::move(readings)), sun_(sun), moon_(moon), illumination_(illumination), windows_(windows),
          inUse_(inUse), logStep_(logStepMinutes) {}

    const Window& window(Twilight which) const { return windows_[which]; }

    // The twilights in `which` at the total correction `correction`, the level held at the
    // curve's (single) or free (both).
    Fit fit(double correction, const std::vector<Twilight>& which, bool freeLevel) const {
        Fit result;
        for (Twilight t : which) {
            if (!gather(correction, t, result.points)) return result;
        }
        const std::size_t n = result.points.size();
        if (n < leastReadings * which.size()) return result;
        double low = INFINITY, high = -INFINITY;
        for (const Point& p : result.points) {
            low = std::min(low, p.y);
            high = std::max(high, p.y);
        }
        result.span = high - low;
        const double anchor = naturalTwilight(anchorAltitude);
        double steepness = 1, level = anchor;
        if (freeLevel) {
            double sx = 0, sy = 0;
            for (const Point& p : result.points) {
                sx += p.x;
                sy += p.y;
            }
            const double mx = sx / static_cast<double>(n), my = sy / static_cast<double>(n);
            double sxx = 0, sxy = 0;
            for (const Point& p : result.points) {
                sxx += (p.x - mx) * (p.x - mx);
                sxy += (p.x - mx) * (p.y - my);
            }
            steepness = sxx > 0 ? std::clamp(sxy / sxx, 0.5, 2.0) : 1;
            level = my - steepness * mx;
        } else {
            double sxx = 0, sxy = 0;
            for (const Point& p : result.points) {
                sxx += p.x * p.x;
                sxy += p.x * (p.y - anchor);
            }
            steepness = sxx > 0 ? std::clamp(sxy / sxx, 0.5, 2.0) : 1;
        }
        double capped = 0, squares = 0;
        for (const Point& p : result.points) {
            const double r = p.y - level - steepness * p.x;
            capped += std::min(r * r, residualCap * residualCap);
            squares += r * r;
        }
        result.level = level;
        result.steepness = steepness;
        result.support = n;
        result.score = capped / static_cast<double>(n);
        result.rms = std::sqrt(squares / static_cast<double>(n));
        return result;
    }

    double logStep() const { return logStep_; }

private:
    double sunAt(double utc, double& perMinute) const {
        const double altitude = sun_.at(utc);
        perMinute = std::fabs(sun_.at(utc + 30) - sun_.at(utc - 30));
        return altitude;
    }

    double moonFluxAt(double utc) const {
        const double altitude = moon_.at(utc);
        return std::isnan(altitude) ? 0 : moonlightFlux(altitude, illumination_);
    }

    const Reading* lower(double utc) const {
        return &*std::lower_bound(readings_.begin(), readings_.end(), utc,
                                  [](const Reading& r, double t) { return r.utc < t; });
    }

    // The twilight's points at the correction; false when the night beside it has no reading
    // to measure its floor.
    bool gather(double correction, Twilight which, std::vector<Point>& points) const {
        const Window& w = windows_[which];
        if (!w.present) return false;
        const double shift = (correction - inUse_) * 60;
        const Reading* end = readings_.data() + readings_.size();
        std::vector<double> floors;
        for (const Reading* r = lower(w.darkFrom - shift); r != end && r->utc + shift <= w.darkTo; ++r) {
            const double t = r->utc + shift;
            const double sunFlux = fluxOf(naturalTwilight(sun_.at(t)));
            floors.push_back(fluxOf(r->value) - sunFlux - moonFluxAt(t));
        }
        if (floors.empty()) return false;
        const double floor = std::max(medianOf(floors), fluxOf(23));
        for (const Reading* r = lower(w.from - shift); r != end && r->utc + shift <= w.to; ++r) {
            const double t = r->utc + shift;
            double perMinute = 0;
            const double altitude = sunAt(t, perMinute);
            if (!(altitude <= bandHigh && altitude >= bandLow)) continue;
            const double moonFlux = moonFluxAt(t);
            const double sunFlux = fluxOf(r->value) - floor - moonFlux;
            if (!(sunFlux >= sunDominance * (floor + moonFlux))) continue;
            Point p;
            p.y = magnitudeOf(sunFlux);
            p.x = naturalTwilight(altitude) - naturalTwilight(anchorAltitude);
            p.slope = std::fabs(naturalTwilightSlope(altitude)) * perMinute;
            p.floorShift = 1.0857 * floorError * floor / sunFlux;
            p.moonShift = 1.0857 * moonError * moonFlux / sunFlux;
            points.push_back(p);
        }
        return true;
    }

    std::vector<Reading> readings_;
    const EvenCurve& sun_;
    const EvenCurve& moon_;
    double illumination_;
    std::array<Window, 2> windows_;
    double inUse_;
    double logStep_;
};

struct Search {
    std::optional<double> correction;
    Fit fit;
    std::string refusal;
    bool cloudy = false;
};

// The correction whose fit is best, over half a day either way and then to a tenth of a minute;
// refused when the twilights never fit, fit alike at two corrections or fit like clouds.
Search searchFit(const TwilightFitter& fitter, const std::vector<Twilight>& which, bool freeLevel) {
    Search search;
    std::vector<std::pair<double, Fit>> grid;
    std::size_t most = 0;
    for (double c = -searchReach; c <= searchReach + 1e-9; c += coarseStep) {
        Fit f = fitter.fit(c, which, freeLevel);
        if (f.span < leastSpan) f.score = INFINITY;
        most = std::max(most, std::isfinite(f.score) ? f.support : std::size_t{0});
        grid.emplace_back(c, std::move(f));
    }
    // A correction compared on much fewer readings than the best overlap is no rival: its few
    // readings can fit by chance.
    const auto needed = std::max(leastReadings * which.size(), static_cast<std::size_t>(std::ceil(0.6 * static_cast<double>(most))));
    std::vector<double> scores;
    std::size_t best = grid.size();
    for (std::size_t i = 0; i < grid.size(); ++i) {
        Fit& f = grid[i].second;
        if (f.support < needed) f.score = INFINITY;
        if (!std::isfinite(f.score)) continue;
        scores.push_back(f.score);
        if (best == grid.size() || f.score < grid[best].second.score) best = i;
    }
    if (best == grid.size()) {
        search.refusal = "keine D\xC3\xA4mmerung mit genug Messwerten (mindestens " + std::to_string(leastReadings) +
                         " \xC3\xBC" "ber " + correctionOptionText(leastSpan) + " mag/arcsec\xC2\xB2)";
        return search;
    }
    const double typical = medianOf(scores);
    // Another minimum, well apart, nearly as good: the twilight cannot tell them apart.
    for (std::size_t i = 1; i + 1 < grid.size(); ++i) {
        const double s = grid[i].second.score;
        if (!std::isfinite(s) || std::fabs(grid[i].first - grid[best].first) <= 10) continue;
        if (s <= grid[i - 1].second.score && s <= grid[i + 1].second.score &&
            s <= grid[best].second.score + 0.25 * (typical - grid[best].second.score)) {
            search.refusal = "zwei \xC3\xA4hnlich gute L\xC3\xB6sungen (" + minutesText(grid[best].first) + " und " +
                             minutesText(grid[i].first) + " min)";
            return search;
        }
    }
    double bestCorrection = grid[best].first;
    Fit bestFit = grid[best].second;
    for (double c = grid[best].first - coarseStep; c <= grid[best].first + coarseStep + 1e-9; c += 0.1) {
        Fit f = fitter.fit(c, which, freeLevel);
        if (f.support >= needed && f.span >= leastSpan && f.score < bestFit.score) {
            bestCorrection = c;
            bestFit = std::move(f);
        }
    }
    if (bestFit.rms > cloudyResidual) {
        search.cloudy = true;
        search.refusal = "bew\xC3\xB6lkt";
        return search;
    }
    search.correction = std::round(bestCorrection * 10) / 10;
    search.fit = std::move(bestFit);
    return search;
}

// What the fit's own scatter allows: the residuals' sum of squares against the correction, as
// a parabola around the best; widened for residuals that run together over a few readings.
double scatterUncertainty(const TwilightFitter& fitter, const std::vector<Twilight>& which, bool freeLevel,
                          double correction, const Fit& best) {
    const double step = 1;
    const double n = static_cast<double>(best.support);
    const double here = best.score * n;
    const double before = fitter.fit(correction - step, which, freeLevel).score * n;
    const double after = fitter.fit(correction + step, which, freeLevel).score * n;
    const double curvature = (before + after - 2 * here) / (2 * step * step);
    if (!(curvature > 0) || !std::isfinite(curvature)) return INFINITY;
    const double variance = here / std::max(1.0, n - 2);
    return std::sqrt(3 * variance / curvature);
}

struct Shares {
    double slope = 0, floor = 0, moon = 0;
};

Shares sharesOf(const Fit& fit) {
    Shares s;
    for (const Point& p : fit.points) {
        s.slope += fit.steepness * p.slope;
        s.floor += p.floorShift;
        s.moon += p.moonShift;
    }
    const double n = static_cast<double>(std::max<std::size_t>(1, fit.points.size()));
    return Shares{s.slope / n, s.floor / n, s.moon / n};
}

double samplingUncertainty(double logStep, std::size_t support) {
    return std::hypot(logStep / (2 * std::sqrt(static_cast<double>(std::max<std::size_t>(1, support)))), stampError);
}

Single fitSingle(const TwilightFitter& fitter, Twilight which) {
    Single single;
    if (!fitter.window(which).present) {
        single.refusal = "keine D\xC3\xA4mmerung";
        return single;
    }
    const Search found = searchFit(fitter, {which}, false);
    single.cloudy = found.cloudy;
    if (!found.correction) {
        single.refusal = found.refusal;
        return single;
    }
    single.fitted = true;
    single.correction = found.correction;
    single.support = found.fit.support;
    if (found.fit.steepness < leastSteepness || found.fit.steepness > mostSteepness) {
        single.uncertainty = INFINITY;
        single.refusal = "Verlauf einer klaren D\xC3\xA4mmerung nicht erkennbar";
        return single;
    }
    const Shares shares = sharesOf(found.fit);
    const double scatter = scatterUncertainty(fitter, {which}, false, *found.correction, found.fit);
    const double uncertainty =
        std::hypot(std::hypot(scatter, levelError / shares.slope), std::hypot(shares.floor / shares.slope, shares.moon / shares.slope),
                   samplingUncertainty(fitter.logStep(), found.fit.support));
    single.uncertainty = uncertainty;
    return single;
}

std::string twilightName(Twilight which) { return which == Dusk ? "Abendd\xC3\xA4mmerung" : "Morgend\xC3\xA4mmerung"; }

}  // namespace

ClockEstimate twilightEstimate(const Plan& plan, const std::optional<ObserverSite>& site) {
    ClockEstimate estimate;
    estimate.source = ClockSource::Twilight;
    const std::vector<Measurement>& log = plan.measurements.readings;
    if (log.empty()) {
        estimate.note = noLogNote;
        return estimate;
    }
    if (!site) {
        estimate.note = "kein Standort bekannt (--site oder Standort im " +
                        formatsCompound(imageFormatsOf(plan.items), "oder") + "-Header)";
        return estimate;
    }
    // The images' night, or without dated images the log's middle.
    std::vector<double> instants;
    for (const PlanItem& item : plan.items) {
        if (!item.isFolder && item.exposureTime != 0) instants.push_back(item.exposureTime);
    }
    const double images = instants.empty() ? (log.front().utc + log.back().utc) / 2 : medianOf(instants);
    const double inUse = plan.options.clockCorrectionMinutes;
    try {
        const double hour = 3600;
        const EvenCurve sun = sunTable(*site, images - 40 * hour, images + 40 * hour);
        // The night: the sun's lowest within half a day of the images.
        double night = images, lowest = INFINITY;
        for (double t = images - 12 * hour; t <= images + 12 * hour; t += 60) {
            const double a = sun.at(t);
            if (a < lowest) {
                lowest = a;
                night = t;
            }
        }
        if (lowest > bandHigh) {
            estimate.note = "keine D\xC3\xA4mmerung in der Nacht der Aufnahmen (Sonne nicht unter dem Horizont)";
            return estimate;
        }
        std::array<Window, 2> windows;
        const double duskStart = crossing(sun, night, night - 14 * hour, -60, bandHigh);
        const double duskEnd = crossing(sun, night, night - 14 * hour, -60, bandLow);
        const double dawnEnd = crossing(sun, night, night + 14 * hour, 60, bandHigh);
        const double dawnStart = crossing(sun, night, night + 14 * hour, 60, bandLow);
        const bool shortNight = lowest > bandLow;
        windows[Dusk] = Window{duskStart, shortNight ? night : duskEnd, 0, 0, true};
        windows[Dawn] = Window{shortNight ? night : dawnStart, dawnEnd, 0, 0, true};
        if (shortNight || dawnStart - duskEnd < 40 * 60) {
            windows[Dusk].darkFrom = windows[Dawn].darkFrom = night - 45 * 60;
            windows[Dusk].darkTo = windows[Dawn].darkTo = night + 45 * 60;
        } else {
            windows[Dusk].darkFrom = duskEnd;
            windows[Dusk].darkTo = std::min(duskEnd + darkWindow, night);
            windows[Dawn].darkFrom = std::max(dawnStart - darkWindow, night);
            windows[Dawn].darkTo = dawnStart;
        }
        const double reach = (searchReach + std::fabs(inUse) + 60) * 60;
        const double from = duskStart - reach, to = dawnEnd + reach;
        std::vector<Reading> readings;
        const auto byInstant = [](const Measurement& m, double t) { return m.utc < t; };
        for (auto r = std::lower_bound(log.begin(), log.end(), from, byInstant); r != log.end() && r->utc <= to; ++r) {
            readings.push_back(Reading{r->utc, r->mpsas});
        }
        if (readings.size() < 2) {
            estimate.note = "zu wenige Messwerte in der Nacht der Aufnahmen";
            return estimate;
        }
        std::vector<double> steps;
        for (std::size_t i = 1; i < readings.size(); ++i) steps.push_back((readings[i].utc - readings[i - 1].utc) / 60);
        const double logStep = medianOf(steps);
        const EvenCurve moon = moonTable(*site, images - 16 * hour, images + 16 * hour);
        const TwilightFitter fitter(std::move(readings), sun, moon, moonIllumination(night), windows, inUse, logStep);

        const std::array<Single, 2> singles{fitSingle(fitter, Dusk), fitSingle(fitter, Dawn)};
        std::vector<Twilight> clear;
        for (Twilight t : {Dusk, Dawn}) {
            if (singles[t].correction && singles[t].uncertainty <= mostUncertainty) clear.push_back(t);
        }
        std::string remarks;
        for (Twilight t : {Dusk, Dawn}) {
            if (singles[t].cloudy) remarks += (remarks.empty() ? "" : "; ") + twilightName(t) + " bew\xC3\xB6lkt";
        }
        if (shortNight) {
            remarks += std::string(remarks.empty() ? "" : "; ") + "kurze Nacht: Sonne nur bis " + minutesText(lowest) +
                       "\xC2\xB0";
        }
        std::optional<double> correction;
        double uncertainty = 0;
        std::size_t support = 0;
        std::string used;
        // Both twilights fitted and neither cloudy: one fit of both, whose free level takes up
        // what would pull each single fit away.
        if (singles[Dusk].fitted && singles[Dawn].fitted) {
            const Search both = searchFit(fitter, {Dusk, Dawn}, true);
            if (both.correction) {
                const Fit& f = both.fit;
                const Shares shares = sharesOf(f);
                const double scatter = scatterUncertainty(fitter, {Dusk, Dawn}, true, *both.correction, f);
                const double spread = std::fabs(*singles[Dusk].correction - *singles[Dawn].correction);
                correction = both.correction;
                uncertainty = std::hypot(std::hypot(scatter, spread / 4),
                                         std::hypot(shares.floor / shares.slope, shares.moon / shares.slope) / 2,
                                         samplingUncertainty(logStep, f.support));
                support = f.support;
                used = "Abend- und Morgend\xC3\xA4mmerung";
            }
        }
        if (!correction && !clear.empty()) {
            // One twilight alone: the better told of the clear ones.
            Twilight t = clear.front();
            if (clear.size() == 2 && singles[Dawn].uncertainty < singles[Dusk].uncertainty) t = Dawn;
            correction = singles[t].correction;
            uncertainty = singles[t].uncertainty;
            support = singles[t].support;
            used = "der " + twilightName(t);
        }
        if (!correction) {
            support = std::max(singles[Dusk].support, singles[Dawn].support);
            estimate.support = support;
            if (singles[Dusk].cloudy && singles[Dawn].cloudy) {
                estimate.note = "D\xC3\xA4mmerung bew\xC3\xB6lkt (Abend- und Morgend\xC3\xA4mmerung)";
            } else if (singles[Dusk].cloudy || singles[Dawn].cloudy) {
                const Twilight cloudy = singles[Dusk].cloudy ? Dusk : Dawn;
                const Twilight other = cloudy == Dusk ? Dawn : Dusk;
                estimate.note = "D\xC3\xA4mmerung bew\xC3\xB6lkt (" + twilightName(cloudy) + "); " + twilightName(other) + ": " +
                                (singles[other].correction ? "zu unsicher" : singles[other].refusal);
            } else if ((singles[Dusk].uncertainty > mostUncertainty && std::isfinite(singles[Dusk].uncertainty)) ||
                       (singles[Dawn].uncertainty > mostUncertainty && std::isfinite(singles[Dawn].uncertainty))) {
                estimate.note = "zu unsicher (Unsicherheit \xC3\xBC" "ber " + correctionOptionText(mostUncertainty) + " min)";
            } else {
                estimate.note = singles[Dusk].refusal == singles[Dawn].refusal
                                    ? singles[Dusk].refusal
                                    : twilightName(Dusk) + ": " + singles[Dusk].refusal + "; " + twilightName(Dawn) + ": " +
                                          singles[Dawn].refusal;
            }
            if (shortNight) estimate.note += "; kurze Nacht: Sonne nur bis " + minutesText(lowest) + "\xC2\xB0";
            return estimate;
        }
        uncertainty = std::max(uncertainty, 0.5);
        if (uncertainty > mostUncertainty) {
            estimate.note = "zu unsicher (Unsicherheit \xC3\xBC" "ber " + correctionOptionText(mostUncertainty) + " min)";
            return estimate;
        }
        estimate.correctionMinutes = *correction == 0 ? 0 : *correction;
        estimate.uncertaintyMinutes = uncertainty;
        estimate.support = support;
        estimate.note = std::to_string(support) + " Messwerte in " + used;
        if (!remarks.empty()) estimate.note += "; " + remarks;
    } catch (const std::exception& failure) {
        estimate.note = failure.what();
    }
    return estimate;
}

}  // namespace sqm
