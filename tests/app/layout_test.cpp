#include "app/layout.h"

#include <gtest/gtest.h>

#include <map>

#include "app/ids.h"

namespace sqm::ui {
namespace {

std::vector<Rect> recordedLabels() {
    std::vector<Rect> rects;
    for (const SectionLabel& label : sectionLabels()) rects.push_back(label.units);
    return rects;
}

// The last placement of each slot, as the window ends up showing it.
std::map<int, Rect> finalPlaces(const MainLayout& layout) {
    std::map<int, Rect> places;
    for (const Placement& placement : layout.placements) places[placement.slot] = placement.units;
    return places;
}

TEST(Layout, LowWindowsTakeUpToSixtyUnitsFromTheInputLists) {
    struct Case {
        int clientHeight;
        int compression;
    };
    for (const Case& c : {Case{700, 30}, Case{670, 60}, Case{600, 60}, Case{730, 0}, Case{900, 0}, Case{729, 1}}) {
        const MainLayout layout = computeMainLayout(1224, c.clientHeight, 1.0, recordedLabels());
        EXPECT_EQ(layout.compression, c.compression) << c.clientHeight;
        const auto places = finalPlaces(layout);
        EXPECT_EQ(places.at(idCsvList).height, 116 - c.compression);
        EXPECT_EQ(places.at(idCsvTimeBase).y, 286 - c.compression);
        EXPECT_EQ(places.at(idPreviewList).y, 482 - c.compression);
    }
}

TEST(Layout, PreviewListEndsNineUnitsAboveTheDetailsCaptionUntilItsMinimumHeight) {
    const auto tall = finalPlaces(computeMainLayout(1224, 900, 1.0, recordedLabels()));
    const Rect list = tall.at(idPreviewList);
    EXPECT_EQ(list.y + list.height + 9, tall.at(slotDetailsCaption).y);

    const auto tiny = finalPlaces(computeMainLayout(1224, 500, 1.0, recordedLabels()));
    EXPECT_EQ(tiny.at(idPreviewList).height, 32);
}

TEST(Layout, ColumnsSplitTheWidthAndTheFitsLabelFollowsTheRightColumn) {
    const MainLayout layout = computeMainLayout(1224, 861, 1.0, recordedLabels());
    EXPECT_EQ(layout.columnWidth, (1224 - 66) / 2);
    const auto places = finalPlaces(layout);
    const int right = layout.columnWidth + 44;
    EXPECT_EQ(places.at(idFolderList), (Rect{right, 98, layout.columnWidth, 116}));
    EXPECT_EQ(places.at(idRemoveFolders), (Rect{right + 176, 221, 102, 28}));
    EXPECT_EQ(places.at(sectionLabelSlot(fitsTimeBaseLabelIndex)), (Rect{right, 263, layout.columnWidth, 20}));
    EXPECT_EQ(places.at(sectionLabelSlot(3)), (Rect{389, 321, 196, 20}));
    EXPECT_EQ(places.at(idHelp), (Rect{1224 - 110, 861 - 65, 88, 32}));
    EXPECT_EQ(places.at(slotStatusLine), (Rect{22, 861 - 26, 1224 - 44, 22}));
    EXPECT_EQ(layout.inputNameColumnPx, layout.columnWidth * 45 / 100);
    EXPECT_EQ(layout.inputLocationColumnPx, layout.columnWidth - layout.columnWidth * 45 / 100 - 24);
}

TEST(Layout, EveryControlIsPlacedAndNoneOverlapsAnotherAtTheMinimumSize) {
    // The minimum tracking size is the smallest client the user can get (a little less, for
    // the frame); the controls of one row must not run into each other there.
    const auto places = finalPlaces(computeMainLayout(1024, 760, 1.0, recordedLabels()));
    EXPECT_EQ(places.size(), 37u);  // every control of the window
    for (const auto& [slot, a] : places) {
        EXPECT_GT(a.width, 0) << slot;
        for (const auto& [other, b] : places) {
            if (slot >= other) continue;
            const bool comboDropDown = slot == idCsvTimeBase || slot == idFitsTimeBase || slot == idReferenceInstant ||
                                       other == idCsvTimeBase || other == idFitsTimeBase || other == idReferenceInstant;
            if (comboDropDown) continue;  // their height is the opened list's
            const bool overlap = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
            EXPECT_FALSE(overlap) << slot << " overlaps " << other;
        }
    }
}

TEST(Layout, ScaledValuesRoundHalfAwayFromZero) {
    EXPECT_EQ(scaled(Rect{22, 13, 164, 32}, 1.5), (Rect{33, 20, 246, 48}));
    EXPECT_EQ(normalFontHeight(1.5), -21);
    EXPECT_EQ(titleFontHeight(1.5), -38);
    EXPECT_EQ(normalFontHeight(1.0), -14);
    EXPECT_EQ(unscaled(1185, 1.5), 790);
}

TEST(Layout, InitialWindowFitsTheWorkAreaAndIsCentred) {
    struct Case {
        Rect workArea;
        double scale;
        Rect expected;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1040}, 1.0, {340, 70, 1240, 900}},
        {{0, 0, 1024, 740}, 1.0, {0, 0, 1024, 740}},           // smaller in both directions
        {{100, 50, 1600, 800}, 1.0, {280, 50, 1240, 800}},     // lower only: centred across
        {{0, 0, 1920, 1200}, 1.5, {30, 0, 1860, 1200}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(initialWindowRect(c.workArea, 1240, 900, c.scale), c.expected);
    }
}

TEST(LicenceLayout, TheTextKeepsATwelveUnitMarginAndNeverVanishes) {
    struct Case {
        int width;
        int height;
        double scale;
        Rect edit;
    };
    for (const Case& c : {Case{884, 641, 1.0, {12, 12, 860, 617}}, Case{884, 641, 1.5, {18, 18, 848, 605}},
                          Case{20, 10, 1.0, {12, 12, 1, 1}}, Case{0, 0, 2.0, {24, 24, 1, 1}}}) {
        EXPECT_EQ(licenceEditRect(c.width, c.height, c.scale), c.edit) << c.width << "x" << c.height << "@" << c.scale;
    }
}

}  // namespace
}  // namespace sqm::ui
