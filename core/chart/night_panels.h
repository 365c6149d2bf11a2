// The nights of a chart and the panel of each: which night every image and reading falls in,
// the part of it the time axis shows, its curve, folder means, twilight and moon. Used by
// buildChart alone.
#pragma once

#include <string>
#include <vector>

#include "chart/chart_model.h"

namespace sqm {

// The nights of a chart and the images on them. An image or a reading whose night the time
// base cannot show is left out with a note, so one camera whose clock went back to 1970 does
// not take the whole chart with it.
struct Nights {
    std::vector<NightSpan> spans;       // ascending
    std::vector<ImageMarker> markers;   // the images inside spans, ascending by instant
    std::vector<std::string> notes;
};

// The nights that hold images, or, without images that can be shown, those that hold
// readings; ascending.
Nights nightsOf(std::vector<ImageMarker> markers, const std::vector<Measurement>& readings, TimeBase base);

// The panel of one night: the markers of allMarkers (ascending by instant) inside span, the
// readings and the sky of the part shown, reduced to `columns`.
NightPanel buildPanel(const NightSpan& span, const Chart& chart, const std::vector<ImageMarker>& allMarkers,
                      const Plan& plan, int columns);

}  // namespace sqm
