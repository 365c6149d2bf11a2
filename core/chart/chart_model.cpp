#include "chart/chart_model.h"

#include "base/error.h"

namespace sqm {

std::optional<double> parseAngle(std::string_view, double) { return std::nullopt; }
ObserverSite parseSiteOption(std::string_view) { throw Error("Standort: noch nicht verfuegbar."); }
SiteChoice chooseSite(const Plan&, const std::optional<ObserverSite>&) { return {}; }
double sunAltitude(const ObserverSite&, double) { return 0; }
double moonAltitude(const ObserverSite&, double) { return 0; }
double moonIllumination(double) { return 0; }
std::vector<SkyInterval> skyPhases(const ObserverSite&, double, double) { return {}; }
BrightnessAxis brightnessAxis(double, double) { return {}; }
std::vector<AxisTick> hourTicks(double, double, TimeBase) { return {}; }
int listOffsetSeconds(double, TimeBase) { return 0; }
NightSpan nightOf(double, TimeBase) { return {}; }
std::vector<std::vector<ChartPoint>> readingSegments(const std::vector<Measurement>&, double, double, double) {
    return {};
}
std::vector<ChartPoint> reduceToColumns(const std::vector<ChartPoint>& segment, double, double, int) {
    return segment;
}
Chart buildChart(const Plan&, const ChartOptions&) { return {}; }
std::optional<std::size_t> nightOfItem(const Chart&, std::size_t) { return std::nullopt; }
std::uint32_t folderColour(std::size_t) noexcept { return 0x1F77B4; }
double timeToX(const NightPanel&, const PlotArea& area, double) { return area.left; }
double brightnessToY(const BrightnessAxis&, const PlotArea& area, double) { return area.top; }
double altitudeToY(const PlotArea& area, double) { return area.top; }
std::optional<std::size_t> markerAt(const NightPanel&, const PlotArea&, double, double, double) {
    return std::nullopt;
}
std::string markerText(const ImageMarker& marker, TimeBase) { return marker.name; }

}  // namespace sqm
