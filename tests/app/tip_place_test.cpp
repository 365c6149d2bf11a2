/*
 * Checks where a tip goes for a given pointer position, window, set of controls and scale, first
 * with exact places and then in a window with little room.
 */
#include "app/rules/tip_place.h"

#include <gtest/gtest.h>

namespace sqm::ui {
namespace {

// A chart window 800 x 600 pixels with two buttons below its plot, as "Uhr prüfen" and
// "Korrektur übernehmen" stand under the time axis, and a tip 200 x 30 pixels.
TEST(TipPlace, TheTipStaysInsideTheWindowAndClearOfItsControls) {
    const Rect client{0, 0, 800, 600};
    const std::vector<Rect> buttons{{20, 420, 110, 28}, {140, 420, 170, 28}};
    struct Case {
        const char* name;
        int x;
        int y;
        double scale;
        Rect expected;
    };
    // At scale 1 the tip starts 14 right of and 18 below the pointer, or ends 10 above it. Turned
    // left it starts at 700 - 14 - 200 = 486. At 150 % the distances grow, but the tip's size does
    // not: 100 + 21 = 121 and 400 - 15 - 30 = 355.
    const Case cases[] = {
        {"room below and right", 100, 100, 1.0, {114, 118, 200, 30}},
        {"right edge: turned left", 700, 100, 1.0, {486, 118, 200, 30}},
        {"a red mark above the buttons: above the pointer", 100, 400, 1.0, {114, 360, 200, 30}},
        {"the bottom edge: above the pointer", 500, 590, 1.0, {514, 550, 200, 30}},
        {"beside the buttons, with room below", 500, 400, 1.0, {514, 418, 200, 30}},
        {"150 %", 100, 400, 1.5, {121, 355, 200, 30}},
        {"top left corner", 0, 0, 1.0, {14, 18, 200, 30}},
    };
    for (const Case& c : cases) {
        const Rect tip = tipPlace(c.x, c.y, 200, 30, client, buttons, c.scale);
        EXPECT_EQ(tip, c.expected) << c.name << ": " << tip.x << "," << tip.y;
    }
}

TEST(TipPlace, ATipThatMeetsAControlEitherWayStaysInsideTheWindow) {
    const Rect client{0, 0, 400, 100};
    const std::vector<Rect> band{{0, 0, 400, 20}, {0, 80, 400, 20}};
    // Below, the tip would span 88 to 118 in a window 100 high; above, it starts at 70 - 10 - 30 =
    // 30.
    const Rect tip = tipPlace(50, 70, 100, 30, client, band, 1.0);
    EXPECT_EQ(tip.y, 30) << "above: below it the window would cut it off";
    EXPECT_GE(tipPlace(50, 5, 100, 30, client, band, 1.0).y, 0);
}

}  // namespace
}  // namespace sqm::ui
