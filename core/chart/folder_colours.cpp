// Filter colours by folder name, the palette for the rest.
#include "chart/folder_colours.h"

#include <array>
#include <utility>

#include "base/utf8.h"
#include "plan/naming.h"

namespace sqm {
namespace {

// Red and the deep red of H-alpha lie on either side of the red mark, which is a bar on the
// time axis rather than a dot on the curve, so the shapes tell them apart where the hues come
// close.
constexpr std::uint32_t grey = 0x4D4D4D;
constexpr std::uint32_t red = 0xF24B4B;
constexpr std::uint32_t green = 0x2CA02C;
constexpr std::uint32_t blue = 0x1F5FD0;
constexpr std::uint32_t deepRed = 0x8B0A1E;
constexpr std::uint32_t teal = 0x14B8A6;
constexpr std::uint32_t orange = 0xFF8C1A;

// Lower case, as asciiLower gives the folder's name.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 13> filterNames{{
    {"l", grey},
    {"lum", grey},
    {"luminance", grey},
    {"r", red},
    {"red", red},
    {"g", green},
    {"green", green},
    {"b", blue},
    {"blue", blue},
    {"ha", deepRed},
    {"h-alpha", deepRed},
    {"oiii", teal},
    {"sii", orange},
}};

}  // namespace

std::optional<std::uint32_t> filterColour(std::string_view folderName) {
    // A folder this program renamed ("Red_SQM_20.85") still names its filter.
    const std::string name = asciiLower(folderBaseName(std::string(folderName)));
    for (const auto& [filter, colour] : filterNames) {
        if (name == filter) return colour;
    }
    return std::nullopt;
}

std::vector<std::uint32_t> folderColours(const std::vector<std::string>& folderNames) {
    std::vector<std::uint32_t> colours;
    colours.reserve(folderNames.size());
    std::size_t next = 0;
    for (const std::string& name : folderNames) {
        if (const auto colour = filterColour(name)) {
            colours.push_back(*colour);
        } else {
            colours.push_back(folderPalette[next++ % folderPalette.size()]);
        }
    }
    return colours;
}

std::uint32_t skyPhaseColour(SkyPhase phase) noexcept {
    switch (phase) {
        case SkyPhase::Day: return 0xFFF6D5;
        case SkyPhase::Civil: return 0xE3E8F2;
        case SkyPhase::Nautical: return 0xC9D2E6;
        case SkyPhase::Astronomical: return 0xAFBCD9;
        // The night darkest of all, as it is: the eye reads the bands as a sky getting darker.
        case SkyPhase::Night: return 0x9DAACB;
    }
    return 0x9DAACB;
}

}  // namespace sqm
