/*
 * Places the tip by trying below the pointer, then above it. The horizontal position is settled
 * first and shared by both tries.
 */
#include "app/rules/tip_place.h"

#include <algorithm>

namespace sqm::ui {

namespace {

// The comparisons are strict, so rectangles that only share an edge do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool clear(const Rect& tip, const Rect& client, const std::vector<Rect>& controls) {
    if (tip.y + tip.height > client.y + client.height || tip.y < client.y) return false;
    return std::none_of(controls.begin(), controls.end(), [&](const Rect& control) { return overlaps(tip, control); });
}

}  // namespace

Rect tipPlace(int pointerX, int pointerY, int width, int height, const Rect& client, const std::vector<Rect>& controls,
              double scale) {
    int x = pointerX + scaled(14, scale);
    // With an offset of 14, a pointer at 390 and a width of 100 in a client from 0 to 400, 504 is
    // too far right, so x becomes 276.
    if (x + width > client.x + client.width) x = std::max(client.x, pointerX - scaled(14, scale) - width);
    const Rect below{x, pointerY + scaled(18, scale), width, height};
    if (clear(below, client, controls)) return below;
    const Rect above{x, std::max(client.y, pointerY - scaled(10, scale) - height), width, height};
    if (clear(above, client, controls)) return above;
    // Both meet a control: the one the window does not cut off.
    return below.y + below.height > client.y + client.height ? above : below;
}

}  // namespace sqm::ui
