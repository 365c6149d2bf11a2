// From the model to a drawing area: where an instant, a value and an altitude stand in a plot
// area, where the folder means' labels go, and which marker a point hits. The window and the
// SVG writer both place everything through these.
#include "chart/chart_model.h"

#include <algorithm>
#include <limits>

namespace sqm {

double timeToX(const NightPanel& panel, const PlotArea& area, double utc) {
    const double length = panel.shown.end - panel.shown.start;
    if (!(length > 0)) return area.left;
    return area.left + (utc - panel.shown.start) / length * area.width;
}

std::vector<double> spreadLabels(const std::vector<double>& centres, double height, double top, double bottom) {
    std::vector<std::size_t> order(centres.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return centres[a] < centres[b]; });
    std::vector<double> placed(centres.size());
    // Downwards, each label at least one height below the one above it; then upwards from the
    // bottom edge, so that labels pushed off the plot come back above.
    double previous = -std::numeric_limits<double>::infinity();
    for (const std::size_t i : order) {
        placed[i] = std::max({centres[i], previous + height, top + height / 2});
        previous = placed[i];
    }
    double next = std::numeric_limits<double>::infinity();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        placed[*it] = std::min({placed[*it], next - height, bottom - height / 2});
        next = placed[*it];
    }
    return placed;
}

double meanLabelLeft(double lineStart, double lineEnd, double width, double gap, const PlotArea& area) {
    const double right = area.left + area.width;
    if (lineEnd + gap + width <= right) return lineEnd + gap;
    if (lineStart - gap - width >= area.left) return lineStart - gap - width;
    return std::max(area.left, right - width);
}

double markerToX(const NightPanel& panel, const PlotArea& area, double utc) {
    return std::clamp(timeToX(panel, area, utc), area.left, area.left + area.width);
}

double brightnessToY(const BrightnessAxis& axis, const PlotArea& area, double value) {
    const double range = axis.top - axis.bottom;
    if (!(range > 0)) return area.top + area.height / 2;
    return area.top + (axis.top - value) / range * area.height;
}

double altitudeToY(const PlotArea& area, double degrees) {
    return area.top + (90.0 - std::clamp(degrees, 0.0, 90.0)) / 90.0 * area.height;
}

std::optional<std::size_t> markerAt(const NightPanel& panel, const PlotArea& area, double x, double y,
                                    double radius) {
    std::optional<std::size_t> found;
    double best = radius * radius;
    const auto consider = [&](const ImageMarker& marker, double markerY) {
        const double dx = markerToX(panel, area, marker.utc) - x;
        const double dy = markerY - y;
        const double distance = dx * dx + dy * dy;
        if (distance <= best) {
            best = distance;
            found = marker.item;
        }
    };
    for (const ImageMarker& marker : panel.markers) consider(marker, brightnessToY(panel.brightness, area, marker.value));
    for (const ImageMarker& marker : panel.withoutReading) consider(marker, area.top + area.height);
    return found;
}

}  // namespace sqm
