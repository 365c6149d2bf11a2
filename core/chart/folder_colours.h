// The chart's colours: a folder named after a filter in that filter's colour, every other folder
// from a palette that stays apart from the filters and from the red of images without a reading,
// and the sky's phases behind the plot. The window and the SVG both take them from here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sky/sun_moon.h"

namespace sqm {

// Images without a valid reading: a red mark on the time axis.
inline constexpr std::uint32_t withoutReadingColour = 0xD02020;

// The colour (0xRRGGBB) of the filter a folder's name says, the whole name in any ASCII letter
// case and without the SQM suffix this program gives folders: L, Lum, Luminance grey; R, Red
// red; G, Green green; B, Blue blue; Ha, H-alpha deep red; OIII teal; SII orange. Absent for
// any other name.
std::optional<std::uint32_t> filterColour(std::string_view folderName);

// The palette of the folders that name no filter, in the order it is given out: purple, pink,
// olive, navy, sky blue, apart from every filter colour and from the red mark.
inline constexpr std::array<std::uint32_t, 5> folderPalette{0x8E44C9, 0xF27FD0, 0xA8A800, 0x0B2A5E, 0x7EC8F5};

// The colours of a chart's folders, in the order of the names: each filter folder its filter's
// colour, the others the palette in turn, starting again after its last colour.
std::vector<std::uint32_t> folderColours(const std::vector<std::string>& folderNames);

// The background of the plot in a phase (0xRRGGBB): day pale yellow, each twilight a shade
// darker towards the night, the night itself faintly tinted. The window, the SVG and the
// legend's swatches all draw these.
std::uint32_t skyPhaseColour(SkyPhase phase) noexcept;

}  // namespace sqm
