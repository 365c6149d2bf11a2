// The arrow keys of the "Nachtverlauf" window: from marker to marker in time order, red marks
// included, on into the next night, and from no selection into the night shown.
#include "app/rules/chart_steps.h"

#include <gtest/gtest.h>

namespace sqm {
namespace {

ImageMarker marker(std::size_t item, double utc) {
    ImageMarker m;
    m.item = item;
    m.utc = utc;
    return m;
}

// Two nights. In the first the red mark of item 4 stands between items 2 and 0; the second
// holds items 1 and 3, listed out of time order.
Chart twoNights() {
    Chart chart;
    chart.nights.resize(2);
    chart.nights[0].markers = {marker(2, 100), marker(0, 300)};
    chart.nights[0].withoutReading = {marker(4, 200)};
    chart.nights[1].markers = {marker(3, 90000), marker(1, 89000)};
    return chart;
}

TEST(ChartSteps, ArrowsWalkEveryImageInTimeOrderAcrossNights) {
    const Chart chart = twoNights();
    struct Case {
        std::size_t night;
        std::optional<std::size_t> from;
        int step;
        std::optional<std::size_t> to;
    };
    const Case cases[] = {
        {0, 2, +1, 4},             // onto the red mark between two markers
        {0, 4, +1, 0},
        {0, 0, +1, 1},             // past the night's last image into the next night
        {1, 1, -1, 0},             // and back
        {1, 1, +1, 3},
        {1, 3, +1, 3},             // the last image stays
        {0, 2, -1, 2},             // so does the first
        {0, std::nullopt, +1, 2},  // no selection: the night shown, from its start
        {0, std::nullopt, -1, 0},  // or its end
        {1, std::nullopt, +1, 1},
        {1, 7, -1, 3},             // a row without a marker (a folder) counts as none
    };
    for (const Case& c : cases) {
        EXPECT_EQ(steppedMarker(chart, c.night, c.from, c.step), c.to)
            << "night " << c.night << " from " << (c.from ? std::to_string(*c.from) : "none") << " step " << c.step;
    }
}

TEST(ChartSteps, ANightWithoutImagesStartsFromTheWholeChartAndAnEmptyChartHasNoStep) {
    Chart chart = twoNights();
    chart.nights.emplace_back();  // a night with readings only
    EXPECT_EQ(steppedMarker(chart, 2, std::nullopt, +1), std::optional<std::size_t>(2));
    EXPECT_EQ(steppedMarker(chart, 2, std::nullopt, -1), std::optional<std::size_t>(3));
    EXPECT_EQ(steppedMarker(Chart{}, 0, std::nullopt, +1), std::nullopt);
}

}  // namespace
}  // namespace sqm
