// Which marker the arrow keys of the "Nachtverlauf" window lead to. The images of every night
// stand in one row in time order, red marks included, so that stepping past a night's last
// image goes on into the next night.
#pragma once

#include <cstddef>
#include <optional>

#include "chart/chart_model.h"

namespace sqm {

// The plan item one step (-1 back, +1 on) from `current`. From an image without a marker, or
// without a selection, +1 leads to the first image of the night shown and -1 to its last (to
// the first or last of all when that night has none). The first and the last image stay where
// they are; absent only when the chart has no marker at all.
std::optional<std::size_t> steppedMarker(const Chart& chart, std::size_t shownNight,
                                         std::optional<std::size_t> current, int step);

}  // namespace sqm
