// The night chart as an SVG file: all nights stacked, every image marker carrying its image's
// path and values as data attributes so that a program can check the file. Also the rule
// that keeps a chart from replacing anything but an earlier chart.
#pragma once

#include <filesystem>
#include <string>

#include "chart/chart_model.h"

namespace sqm {

// The whole document, UTF-8. Every image marker is one element inside a group of class
// "markers" (a circle on the curve) or "markers without-reading" (a red bar on the time axis);
// the element carries data-path, data-time (UTC, ISO 8601) and, with a reading, data-sqm and
// data-gap; its group carries data-status.
std::string chartSvg(const Chart& chart);

// True when the file begins like a chart this program wrote, so writing a new chart over it
// loses nothing but an older chart.
bool isChartFile(const std::filesystem::path& path);

// The chosen name made absolute and normalised, after refusing a name that does not end in
// .svg and an existing file that is not an earlier chart. Throws sqm::Error with the refusal.
std::filesystem::path checkChartPath(const std::filesystem::path& chosen);

// Writes the document through a flushed temporary file beside path that then takes path's
// name in one atomic step: a new name only if it is still free, an earlier chart by replacing
// it. Throws sqm::Error; on failure path is as it was.
void writeChartSvg(const std::filesystem::path& path, const Chart& chart);

}  // namespace sqm
