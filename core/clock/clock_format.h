// How the clock check writes its minutes, in one place for every text it makes.
#pragma once

#include <string>

namespace sqm {

// Minutes with one decimal and a point, e.g. "-60.0".
std::string minutesText(double minutes);
// A value as --clock-correction takes it: a point for decimals, none for a whole number, e.g.
// "-60" or "12.5".
std::string correctionOptionText(double minutes);

}  // namespace sqm
