#include "clock/clock_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "clock/clock_format.h"

namespace sqm {
namespace {

// Enough units for each stage to find its minimum well; more only cost time on a large night.
constexpr std::size_t coarseUnits = 240;
constexpr std::size_t fineUnits = 1200;
constexpr std::size_t bootstrapUnits = 240;
constexpr int replicates = 24;
// A correction compared on fewer units than this share of the best overlap is not a rival:
// its few units can fit by chance.
constexpr double overlapShare = 0.6;
// A minimum is only real when the other corrections score this much worse.
constexpr double flatRatio = 1.5;
// A second minimum scoring within this share of the depth of the best one is as good.
constexpr double similarShare = 0.25;
// Minima closer than this are one.
constexpr double sameMinimum = 10;
// Twins of the alias period lie this close to a whole period apart.
constexpr double aliasTolerance = 30;
// An uncertainty beyond this is no estimate.
constexpr double mostUncertainty = 30;
constexpr double halfWindow = 60;

constexpr double infinity = std::numeric_limits<double>::infinity();

struct Point {
    double correction = 0;
    double score = infinity;  // infinity: not comparable there
    std::size_t support = 0;
};

std::vector<std::size_t> evenSample(std::size_t begin, std::size_t end, std::size_t most) {
    const std::size_t count = end - begin;
    std::vector<std::size_t> sample;
    if (count <= most) {
        for (std::size_t i = begin; i < end; ++i) sample.push_back(i);
        return sample;
    }
    sample.reserve(most);
    for (std::size_t i = 0; i < most; ++i) {
        sample.push_back(begin + static_cast<std::size_t>((static_cast<double>(i) + 0.5) * static_cast<double>(count) /
                                                          static_cast<double>(most)));
    }
    return sample;
}

double median(std::vector<double> values) {
    if (values.empty()) return infinity;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const double position = share * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(position);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (position - static_cast<double>(low)) * (values[high] - values[low]);
}

// The bootstrap's resamples: the same on every machine and every run, so a check says the
// same thing twice.
class Resampler {
public:
    std::vector<std::size_t> draw(const std::vector<std::size_t>& units) {
        std::vector<std::size_t> chosen(units.size());
        for (std::size_t& unit : chosen) unit = units[next() % units.size()];
        std::sort(chosen.begin(), chosen.end());
        return chosen;
    }

private:
    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::uint64_t state_ = 0x5EED;
};

class Search {
public:
    explicit Search(const CorrectionProblem& problem) : problem_(problem) {}

    Point score(double correction, const std::vector<std::size_t>& chosen) {
        problem_.residuals(correction, chosen, buffer_);
        return Point{correction, combine(buffer_), buffer_.size()};
    }

    // The mean of the residuals, each capped: a median would let the many images of an even sky
    // outvote the few of a dusk, a moonrise or a cloud that tell one correction from another,
    // and the cap keeps a wild value from outvoting everything else.
    double combine(std::vector<double>& residuals) const {
        if (residuals.empty()) return infinity;
        double sum = 0;
        for (double r : residuals) sum += std::min(r, problem_.residualCap);
        return sum / static_cast<double>(residuals.size());
    }

    std::vector<Point> grid(const std::vector<std::size_t>& chosen, double low, double high, double step) {
        std::vector<Point> points;
        const auto count = static_cast<std::size_t>(std::floor((high - low) / step + 1e-9)) + 1;
        points.reserve(count);
        for (std::size_t i = 0; i < count; ++i) points.push_back(score(low + static_cast<double>(i) * step, chosen));
        return points;
    }

    // The units a correction must be compared on to count, of `chosen`.
    static std::size_t needed(const std::vector<Point>& points, std::size_t minimum) {
        std::size_t most = 0;
        for (const Point& p : points) most = std::max(most, p.support);
        return std::max(minimum, static_cast<std::size_t>(std::ceil(overlapShare * static_cast<double>(most))));
    }

    static void dropThin(std::vector<Point>& points, std::size_t needed) {
        for (Point& p : points) {
            if (p.support < needed) p.score = infinity;
        }
    }

    static const Point& lowest(const std::vector<Point>& points) {
        return *std::min_element(points.begin(), points.end(),
                                 [](const Point& a, const Point& b) { return a.score < b.score; });
    }

    static double typical(const std::vector<Point>& points) {
        std::vector<double> scores;
        for (const Point& p : points) {
            if (std::isfinite(p.score)) scores.push_back(p.score);
        }
        return median(std::move(scores));
    }

    // The lowest point near `centre`: a grid of `step`, then one ten times finer around its best.
    Point refine(const std::vector<std::size_t>& chosen, double centre, double halfWidth, double step,
                 std::size_t needed, bool finerStage = true) {
        const double low = std::max(-clockCorrectionLimit, centre - halfWidth);
        const double high = std::min(clockCorrectionLimit, centre + halfWidth);
        std::vector<Point> points = grid(chosen, low, high, step);
        dropThin(points, needed);
        Point best = lowest(points);
        if (!std::isfinite(best.score) || !finerStage) return best;
        std::vector<Point> finer = grid(chosen, std::max(low, best.correction - step),
                                        std::min(high, best.correction + step), step / 10);
        dropThin(finer, needed);
        const Point& fine = lowest(finer);
        return fine.score <= best.score ? fine : best;
    }

    // Half the spread of the corrections that resamples of `units` find near `centre`; the
    // window's half width when many of them run to its edge.
    double bootstrap(const std::vector<std::size_t>& units, double centre, std::size_t needed) {
        const double window = std::max(3.0, 3 * problem_.coarseStep);
        // Refitting every resample costs; steps below half the least uncertainty reported
        // would find nothing more.
        const double step = problem_.separable ? window / 30 : std::max(window / 30, problem_.uncertaintyFloor / 2);
        const double low = centre - window;
        std::vector<double> found;
        int atEdge = 0;
        if (problem_.separable) {
            // One row of residuals per correction, each resample choosing its units' entries.
            std::vector<std::vector<double>> rows(61, std::vector<double>(units.size(), NAN));
            std::vector<std::size_t> single(1);
            for (int i = 0; i <= 60; ++i) {
                for (std::size_t at = 0; at < units.size(); ++at) {
                    single[0] = units[at];
                    problem_.residuals(low + i * step, single, buffer_);
                    if (!buffer_.empty()) rows[i][at] = buffer_[0];
                }
            }
            std::vector<std::size_t> positions(units.size());
            for (std::size_t i = 0; i < units.size(); ++i) positions[i] = i;
            std::vector<double> picked;
            for (int r = 0; r < replicates; ++r) {
                const std::vector<std::size_t> chosen = resampler_.draw(positions);
                Point best;
                for (int i = 0; i <= 60; ++i) {
                    picked.clear();
                    for (std::size_t at : chosen) {
                        if (!std::isnan(rows[i][at])) picked.push_back(rows[i][at]);
                    }
                    const double value = picked.size() >= needed ? combine(picked) : infinity;
                    if (value < best.score) best = Point{low + i * step, value, picked.size()};
                }
                if (!std::isfinite(best.score)) continue;
                found.push_back(best.correction);
                if (std::fabs(best.correction - centre) > window - step / 2) ++atEdge;
            }
        } else {
            for (int r = 0; r < replicates; ++r) {
                const std::vector<std::size_t> chosen = resampler_.draw(units);
                // Finer than the least uncertainty the estimate reports would be time spent
                // on nothing.
                const Point best = refine(chosen, centre, window, step, needed, step > problem_.uncertaintyFloor);
                if (!std::isfinite(best.score)) continue;
                found.push_back(best.correction);
                if (std::fabs(best.correction - centre) > window - step) ++atEdge;
            }
        }
        if (found.size() < replicates / 2 || atEdge * 5 > replicates) return std::max(window, mostUncertainty + 1);
        const double spread = (percentile(found, 0.84) - percentile(found, 0.16)) / 2;
        return std::max(spread, step / 2);
    }

    // Half the width of the corrections that score within one standard error of the best.
    // Resampling the units leaves the log as it is; this bound also holds where the log's own
    // noise, shared by every resample, made the minimum.
    double profileWidth(const std::vector<std::size_t>& chosen, const Point& best, std::size_t needed) {
        problem_.residuals(best.correction, chosen, buffer_);
        if (buffer_.size() < 2) return infinity;
        double sum = 0, squares = 0;
        for (double r : buffer_) {
            const double capped = std::min(r, problem_.residualCap);
            sum += capped;
            squares += capped * capped;
        }
        const double n = static_cast<double>(buffer_.size());
        const double spread = std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
        const double level = best.score + spread / std::sqrt(n);
        const double window = std::max(3.0, 3 * problem_.coarseStep);
        const double step = window / 30;
        double low = best.correction, high = best.correction;
        for (int i = 1; i <= 30; ++i) {
            const Point p = score(best.correction - i * step, chosen);
            if (p.support < needed || p.score > level) break;
            low = p.correction;
        }
        for (int i = 1; i <= 30; ++i) {
            const Point p = score(best.correction + i * step, chosen);
            if (p.support < needed || p.score > level) break;
            high = p.correction;
        }
        return (high - low) / 2;
    }

private:
    const CorrectionProblem& problem_;
    std::vector<double> buffer_;
    Resampler resampler_;
};

bool aliases(double a, double b, double period) {
    if (period <= 0) return false;
    const double turns = std::round((a - b) / period);
    return turns != 0 && std::fabs(a - b - turns * period) <= aliasTolerance;
}

std::string countText(std::size_t count) { return std::to_string(count); }

}  // namespace

CorrectionResult searchCorrection(const CorrectionProblem& problem) {
    CorrectionResult result;
    // The refusal when only `support` units could be compared.
    const auto tooFew = [&](std::size_t support) {
        result.support = support;
        result.refusal = "zu wenige " + std::string(problem.unitsName) + " (" + countText(support) + ", mindestens " +
                         countText(problem.minimumSupport) + ")";
        return result;
    };
    const std::size_t units = problem.units;
    if (units < problem.minimumSupport) return tooFew(units);
    const double limit = clockCorrectionLimit;
    Search search(problem);
    const std::vector<std::size_t> coarse = evenSample(0, units, coarseUnits);
    const std::vector<std::size_t> fine = evenSample(0, units, fineUnits);
    const auto scaledMinimum = [&](const std::vector<std::size_t>& chosen) {
        const double share = static_cast<double>(chosen.size()) / static_cast<double>(units);
        return std::max<std::size_t>(3, static_cast<std::size_t>(std::ceil(share * static_cast<double>(problem.minimumSupport))));
    };

    std::vector<Point> points = search.grid(coarse, -limit, limit, problem.coarseStep);
    const std::size_t mostCoarse = std::max_element(points.begin(), points.end(), [](const Point& a, const Point& b) {
        return a.support < b.support;
    })->support;
    // The most units the coarse grid compared anywhere, as a share of all units.
    const std::size_t coarseSupport = mostCoarse * units / std::max<std::size_t>(1, coarse.size());
    std::size_t needed = Search::needed(points, scaledMinimum(coarse));
    std::vector<double> residuals;
    Search::dropThin(points, needed);
    const double typical = Search::typical(points);

    // The lowest local minima of the coarse grid, each refined on more units.
    std::vector<std::size_t> minima;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!std::isfinite(points[i].score)) continue;
        const bool belowLeft = i == 0 || points[i].score <= points[i - 1].score;
        const bool belowRight = i + 1 == points.size() || points[i].score < points[i + 1].score;
        if (belowLeft && belowRight) minima.push_back(i);
    }
    std::sort(minima.begin(), minima.end(),
              [&](std::size_t a, std::size_t b) { return points[a].score < points[b].score; });
    if (minima.empty()) return tooFew(coarseSupport);
    if (minima.size() > 4) minima.resize(4);
    std::vector<Point> refined;
    const std::size_t fineNeeded = std::max(
        scaledMinimum(fine),
        static_cast<std::size_t>(overlapShare * static_cast<double>(search.score(points[minima.front()].correction, fine).support)));
    for (std::size_t index : minima) {
        refined.push_back(search.refine(fine, points[index].correction, problem.coarseStep, problem.coarseStep / 10,
                                        fineNeeded));
    }
    std::sort(refined.begin(), refined.end(), [](const Point& a, const Point& b) { return a.score < b.score; });
    Point best = refined.front();
    if (!std::isfinite(best.score)) return tooFew(coarseSupport);
    const double similar = best.score + similarShare * (typical - best.score);
    // Of twins a whole alias period apart, the one nearest zero.
    for (const Point& other : refined) {
        if (other.score <= similar && aliases(other.correction, best.correction, problem.aliasPeriod) &&
            std::fabs(other.correction) < std::fabs(best.correction)) {
            best = other;
        }
    }
    if (!(typical >= flatRatio * best.score) || typical - best.score < problem.noiseFloor / 2) {
        result.refusal = "der Himmel \xC3\xA4ndert sich zu wenig gegen\xC3\xBC" "ber dem Rauschen";
        return result;
    }
    for (const Point& other : refined) {
        if (std::fabs(other.correction - best.correction) <= std::max(sameMinimum, 3 * problem.coarseStep)) continue;
        if (aliases(other.correction, best.correction, problem.aliasPeriod)) continue;
        if (other.score <= similar) {
            result.refusal = "zwei \xC3\xA4hnlich gute L\xC3\xB6sungen (" + minutesText(best.correction) + " und " +
                             minutesText(other.correction) + " min)";
            return result;
        }
    }
    if (std::fabs(best.correction) > limit - 2 * problem.coarseStep) {
        result.refusal = "beste L\xC3\xB6sung am Rand des Suchbereichs (\xC2\xB1" + correctionOptionText(limit) + " min)";
        return result;
    }
    std::vector<std::size_t> all = evenSample(0, units, units);
    problem.residuals(best.correction, all, residuals);
    result.support = residuals.size();
    if (result.support < problem.minimumSupport) return tooFew(result.support);

    if (problem.compareHalves && units >= 2 * problem.minimumSupport) {
        if (problem.holdShared) problem.holdShared(best.correction);
        struct Half {
            double correction = 0;
            double uncertainty = 0;
            bool decided = false;
        };
        const auto halfOf = [&](std::size_t begin, std::size_t end) {
            Half half;
            // Each half only has to be told apart from the other by more than its uncertainty and
            // two minutes: fewer units and the coarse grid serve.
            const std::vector<std::size_t> chosen = evenSample(begin, end, fineUnits / 4);
            std::vector<Point> around = search.grid(chosen, best.correction - halfWindow, best.correction + halfWindow,
                                                    problem.coarseStep);
            const std::size_t halfNeeded = Search::needed(around, scaledMinimum(chosen));
            Search::dropThin(around, halfNeeded);
            const Point& low = Search::lowest(around);
            if (!std::isfinite(low.score)) return half;
            const Point found =
                search.refine(chosen, low.correction, problem.coarseStep, problem.coarseStep / 10, halfNeeded);
            if (!(Search::typical(around) >= flatRatio * found.score)) return half;
            if (std::fabs(found.correction - best.correction) > halfWindow - 2) return half;
            const std::vector<std::size_t> halfSample = evenSample(begin, end, bootstrapUnits / 2);
            half.uncertainty = search.bootstrap(halfSample, found.correction, scaledMinimum(halfSample));
            if (half.uncertainty > mostUncertainty) return half;
            half.uncertainty *= std::sqrt(static_cast<double>(halfSample.size()) / static_cast<double>(chosen.size()));
            half.correction = found.correction;
            half.decided = true;
            return half;
        };
        const Half early = halfOf(0, units / 2);
        const Half late = halfOf(units / 2, units);
        if (problem.holdShared) problem.holdShared(std::nullopt);
        if (early.decided && late.decided &&
            std::fabs(early.correction - late.correction) >
                3 * std::hypot(std::max(early.uncertainty, problem.uncertaintyFloor),
                               std::max(late.uncertainty, problem.uncertaintyFloor)) + 2) {
            result.refusal = "erste und zweite Nachth\xC3\xA4lfte widersprechen sich (" + minutesText(early.correction) +
                             " und " + minutesText(late.correction) + " min)";
            return result;
        }
    }
    // The bootstrap runs on fewer units than the estimate; the spread it finds shrinks with the
    // square root of their number.
    const std::vector<std::size_t> sample = evenSample(0, units, bootstrapUnits);
    double uncertainty = search.bootstrap(sample, best.correction, scaledMinimum(sample));
    if (uncertainty <= mostUncertainty) {
        uncertainty *= std::sqrt(static_cast<double>(sample.size()) / static_cast<double>(fine.size()));
    }
    uncertainty = std::max({uncertainty, search.profileWidth(fine, best, fineNeeded), problem.uncertaintyFloor});
    if (uncertainty > mostUncertainty) {
        result.refusal = "zu unsicher (Unsicherheit \xC3\xBC" "ber " + correctionOptionText(mostUncertainty) + " min)";
        return result;
    }

    result.correction = best.correction;
    result.uncertainty = uncertainty;
    return result;
}

}  // namespace sqm
