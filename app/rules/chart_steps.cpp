/*
 * Turns an arrow key into the plan item of a neighbouring marker. Each call flattens both marker
 * lists of all nights into one sorted row, finds the current item in it and moves by one place, or
 * enters the row at the shown night when the item isn't there. Nothing is kept between calls.
 */
#include "app/rules/chart_steps.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace sqm {
namespace {

struct Stop {
    std::size_t night = 0;
    double utc = 0;
    std::size_t item = 0;
};

std::vector<Stop> stopsInTimeOrder(const Chart& chart) {
    std::vector<Stop> stops;
    for (std::size_t night = 0; night < chart.nights.size(); ++night) {
        for (const auto* list : {&chart.nights[night].markers, &chart.nights[night].withoutReading}) {
            for (const ImageMarker& marker : *list) stops.push_back({night, marker.utc, marker.item});
        }
    }
    // The item number breaks ties, so images taken at the same instant keep one fixed order from
    // key press to key press.
    std::sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
        return std::tie(a.night, a.utc, a.item) < std::tie(b.night, b.utc, b.item);
    });
    return stops;
}

}  // namespace

std::optional<std::size_t> steppedMarker(const Chart& chart, std::size_t shownNight,
                                         std::optional<std::size_t> current, int step) {
    const std::vector<Stop> stops = stopsInTimeOrder(chart);
    if (stops.empty()) return std::nullopt;
    const auto at = std::find_if(stops.begin(), stops.end(),
                                 [&](const Stop& stop) { return current.has_value() && stop.item == *current; });
    if (at != stops.end()) {
        // Only the sign of the step counts. The index is signed so that one step back from the
        // first stop gives -1, which the clamp turns into 0; unsigned, it would wrap.
        const auto index = static_cast<std::ptrdiff_t>(at - stops.begin()) + (step < 0 ? -1 : step > 0 ? 1 : 0);
        return stops[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(
                         index, 0, static_cast<std::ptrdiff_t>(stops.size()) - 1))]
            .item;
    }
    const auto inNight = [&](const Stop& stop) { return stop.night == shownNight; };
    const auto first = std::find_if(stops.begin(), stops.end(), inNight);
    if (first == stops.end()) return step < 0 ? stops.back().item : stops.front().item;
    if (step >= 0) return first->item;
    return std::find_if(stops.rbegin(), stops.rend(), inNight)->item;
}

}  // namespace sqm
