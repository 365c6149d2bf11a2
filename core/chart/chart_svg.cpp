#include "chart/chart_svg.h"

#include "base/error.h"

namespace sqm {

std::string chartSvg(const Chart&) { return "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"; }
bool isChartFile(const std::filesystem::path&) { return false; }
std::filesystem::path checkChartPath(const std::filesystem::path& chosen) { return chosen; }
void writeChartSvg(const std::filesystem::path&, const Chart&) { throw Error("SVG: noch nicht verfuegbar."); }

}  // namespace sqm
