// Where a pointer's tip stands, so that it can be read: the rule is a pure function of the
// pointer, the tip's size and what it must stay clear of, tested without a window.
#pragma once

#include <vector>

#include "app/rules/layout.h"

namespace sqm::ui {

// The tip's rectangle in pixels: right of and below the pointer; left of it where the
// client's right edge would cut it; above it where below it would reach past the client's
// bottom or over one of `controls` (child windows, which hide what their parent draws), unless
// above it would meet one of them too. Never left of or above the client's origin.
Rect tipPlace(int pointerX, int pointerY, int width, int height, const Rect& client, const std::vector<Rect>& controls,
              double scale);

}  // namespace sqm::ui
