#include "fits/background_level.h"

#include "base/error.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace sqm {

namespace {

// A normal distribution's sigma is this many median absolute deviations.
constexpr double madToSigma = 1.482602218505602;

// The median of sorted[begin, end), the mean of the middle two for an even count.
double medianOf(const std::vector<double>& sorted, std::size_t begin, std::size_t end) {
    const std::size_t count = end - begin;
    const std::size_t middle = begin + count / 2;
    return count % 2 == 1 ? sorted[middle] : 0.5 * (sorted[middle - 1] + sorted[middle]);
}

// The median of |x - center| over sorted[begin, end), with center inside that range's span:
// the deviations below and above the center are each sorted already, so walking outwards from
// the center takes them in ascending order without a second sort.
double medianDeviation(const std::vector<double>& sorted, std::size_t begin, std::size_t end, double center) {
    const std::size_t count = end - begin;
    std::size_t above = static_cast<std::size_t>(std::lower_bound(sorted.begin() + static_cast<std::ptrdiff_t>(begin),
                                                                  sorted.begin() + static_cast<std::ptrdiff_t>(end), center) -
                                                 sorted.begin());
    std::size_t below = above;  // the next one down is below - 1
    const std::size_t wantedLast = count / 2;  // rank of the upper middle deviation
    double previous = 0;
    double current = 0;
    for (std::size_t rank = 0; rank <= wantedLast; ++rank) {
        previous = current;
        const bool takeBelow =
            above == end || (below > begin && center - sorted[below - 1] <= sorted[above] - center);
        if (takeBelow) {
            current = center - sorted[--below];
        } else {
            current = sorted[above++] - center;
        }
    }
    return count % 2 == 1 ? current : 0.5 * (previous + current);
}

}  // namespace

double backgroundLevel(std::vector<double> values, const BackgroundClipping& clipping) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double value) { return !std::isfinite(value); }),
                 values.end());
    if (values.empty()) throw Error("Keine gueltigen Bildpunkte fuer den Himmelshintergrund.");
    std::sort(values.begin(), values.end());
    // Once sorted, every round's kept values are one range of the list.
    std::size_t begin = 0;
    std::size_t end = values.size();
    for (int round = 0; round < clipping.maxRounds; ++round) {
        const double center = medianOf(values, begin, end);
        const double spread = clipping.sigmas * madToSigma * medianDeviation(values, begin, end, center);
        const auto first = values.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto last = values.begin() + static_cast<std::ptrdiff_t>(end);
        const std::size_t newBegin =
            static_cast<std::size_t>(std::lower_bound(first, last, center - spread) - values.begin());
        const std::size_t newEnd = static_cast<std::size_t>(std::upper_bound(first, last, center + spread) - values.begin());
        if (newBegin == begin && newEnd == end) break;
        begin = newBegin;
        end = newEnd;
    }
    return medianOf(values, begin, end);
}

}  // namespace sqm
