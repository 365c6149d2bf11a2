#include "app/rules/layout.h"

#include <gtest/gtest.h>

#include <map>

#include "app/rules/ids.h"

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
    const auto places = finalPlaces(computeMainLayout(minimumWidthUnits - windowFrameUnits, 760, 1.0, recordedLabels()));
    EXPECT_EQ(places.size(), 39u);  // every control of the window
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

// Text widths in units as Segoe UI gives them at 14 pixels, and as a wider stand-in font does.
TextMeasures segoeTexts() {
    TextMeasures text;
    text.previewListMinimum = 214;
    text.detailsSixLines = 121;
    text.title = 95;
    text.subtitleDrop = 11;
    text.subtitle = 560;
    text.captions = 190;
    text.sectionLabels = {115, 165, 155, 175, 170};
    text.csvTimeBase = 320;
    text.fitsTimeBase = 320;
    text.referenceInstant = 270;
    text.includeSubfolders = 185;
    text.renameFolders = 390;
    text.writeHeader = 365;
    text.headerValues = 200;
    text.commandButtons = {150, 100, 104, 140, 112, 76, 52};
    return text;
}

TextMeasures widerTexts() {
    TextMeasures text;
    text.previewListMinimum = 214;
    text.detailsSixLines = 127;
    text.title = 110;
    text.subtitleDrop = 12;
    text.subtitle = 650;
    text.captions = 215;
    text.sectionLabels = {135, 195, 180, 208, 200};
    text.csvTimeBase = 360;
    text.fitsTimeBase = 360;
    text.referenceInstant = 305;
    text.includeSubfolders = 215;
    text.renameFolders = 450;
    text.writeHeader = 420;
    text.headerValues = 232;
    text.commandButtons = {168, 112, 117, 157, 126, 86, 59};
    return text;
}

bool isComboBox(int slot) {
    return slot == idCsvTimeBase || slot == idFitsTimeBase || slot == idReferenceInstant;
}

// What the user sees of a control: a combo box shows its closed height, about 28 units.
Rect seen(int slot, Rect r) {
    if (isComboBox(slot)) r.height = 28;
    return r;
}

// Every control inside the client area, none over another, and texts measured wider than their
// standard room given that room.
void expectTidy(const MainLayout& layout, int width, int height, const std::string& where) {
    const auto places = finalPlaces(layout);
    ASSERT_EQ(places.size(), 39u) << where;
    for (const auto& [slot, placed] : places) {
        const Rect a = seen(slot, placed);
        EXPECT_GT(a.width, 0) << where << " slot " << slot;
        EXPECT_GE(a.x, 0) << where << " slot " << slot;
        EXPECT_GE(a.y, 0) << where << " slot " << slot;
        EXPECT_LE(a.x + a.width, width) << where << " slot " << slot;
        EXPECT_LE(a.y + a.height, height) << where << " slot " << slot;
        for (const auto& [other, otherPlaced] : places) {
            if (slot >= other) continue;
            const Rect b = seen(other, otherPlaced);
            const bool overlap =
                a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
            EXPECT_FALSE(overlap) << where << ": slot " << slot << " overlaps " << other;
        }
    }
}

std::string describe(int width, int height, const TextMeasures& text) {
    return std::to_string(width) + "x" + std::to_string(height) + (text.title == 95 ? " Segoe" : " wider");
}

TEST(Layout, NothingOverlapsOrLeavesTheWindowAtAnySizeWithEitherFont) {
    for (const TextMeasures& text : {segoeTexts(), widerTexts()}) {
        for (int width = minimumWidthUnits - windowFrameUnits; width <= 1904; width += 40) {
            for (int height = 560; height <= 1100; height += 7) {
                const MainLayout layout = computeMainLayout(width, height, 1.0, recordedLabels(), text);
                expectTidy(layout, width, height, describe(width, height, text));
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

TEST(Layout, TheStandardLayoutHoldsWhileItLeavesThePreviewListEightRows) {
    const TextMeasures text = segoeTexts();
    for (int height : {861, 900, 1040}) {
        const MainLayout layout = computeMainLayout(1224, height, 1.0, recordedLabels(), text);
        EXPECT_EQ(layout.compaction, Compaction::none) << height;
        // The details pane takes what the list has beyond its eight rows; everything else stands
        // where the standard layout puts it.
        auto places = finalPlaces(layout);
        auto standard = finalPlaces(computeMainLayout(1224, height, 1.0, recordedLabels()));
        const int grown = layout.detailsHeight - 55;
        EXPECT_EQ(grown, std::min(text.detailsSixLines - 55, std::max(0, standard.at(idPreviewList).height - 214)))
            << height;
        EXPECT_EQ(places.at(idPreviewList).height + grown, standard.at(idPreviewList).height) << height;
        EXPECT_EQ(places.at(idDetails).y + grown, standard.at(idDetails).y) << height;
        EXPECT_EQ(places.at(slotDetailsCaption).y + grown, standard.at(slotDetailsCaption).y) << height;
        for (int moved : {int(idPreviewList), int(idDetails), int(slotDetailsCaption)}) {
            places.erase(moved);
            standard.erase(moved);
        }
        EXPECT_EQ(places, standard) << height;
    }
    // Just below, the input lists give up their height first, as in a window lower than 730.
    const MainLayout lower = computeMainLayout(1224, 840, 1.0, recordedLabels(), text);
    EXPECT_EQ(lower.compaction, Compaction::none);
    EXPECT_EQ(lower.compression, 21);
    EXPECT_EQ(lower.previewListHeight, 214);
}

// The client areas of the window on the screens of field laptops: 1366 x 768 at 100 % with a
// 40-pixel taskbar (opened at the work area's height, and maximised), and 1920 x 1080 at 150 %
// under Wine's virtual screen (no taskbar) and on Windows with a 60- or 72-pixel taskbar, where
// the list needs about 204 units for its eight rows. The wider stand-in font cannot put the list
// buttons beside the captions at 150 %, so its taskbar cases are left out.
TEST(Layout, OnLaptopScreensThePreviewListKeepsItsEightRows) {
    struct Case {
        int width;
        int height;
        double scale;
        int listMinimum;
        bool widerFontToo;
    };
    const Case cases[] = {{1224, 689, 1.0, 214, true},  {1366, 705, 1.0, 214, true},
                          {1844, 1046, 1.5, 204, true}, {1844, 962, 1.5, 204, false},
                          {1920, 986, 1.5, 204, false}, {1844, 950, 1.5, 204, false}};
    for (const Case& c : cases) {
        for (TextMeasures text : {segoeTexts(), widerTexts()}) {
            if (text.title != 95 && !c.widerFontToo) continue;
            text.previewListMinimum = c.listMinimum;
            const MainLayout layout = computeMainLayout(c.width, c.height, c.scale, recordedLabels(), text);
            const std::string where = describe(c.width, c.height, text) + " @" + std::to_string(c.scale);
            EXPECT_GE(layout.previewListHeight, c.listMinimum) << where;
            expectTidy(layout, unscaled(c.width, c.scale), unscaled(c.height, c.scale), where);
        }
    }
}

// A 1366 x 768 screen at 100 %, the window maximised above a taskbar and opened on a screen
// without one (Wine's virtual screen): a compacted window gives the details pane six lines
// (a warning, the paths, the reading, its log and the time source) beside the list's eight rows.
TEST(Layout, OnA1366By768ScreenTheDetailsShowSixLines) {
    for (const auto& [width, height] : {std::pair{1366, 705}, std::pair{1224, 730}}) {
        const TextMeasures text = segoeTexts();
        const MainLayout layout = computeMainLayout(width, height, 1.0, recordedLabels(), text);
        const std::string where = describe(width, height, text);
        EXPECT_GE(layout.previewListHeight, text.previewListMinimum) << where;
        EXPECT_GE(layout.detailsHeight, text.detailsSixLines) << where;
        EXPECT_EQ(finalPlaces(layout).at(idDetails).height, layout.detailsHeight) << where;
        expectTidy(layout, width, height, where);
    }
}

// The bottom row on the scales Windows offers for a 1366 x 768 screen (100 % and 125 %) and at
// 150 % on 1920 x 1080: maximised, opened at the work area's width, and at the minimum size.
// At 125 % the client is only about 1080 units wide, less than the standard widths need; there
// "Nachtverlauf …" stood against "Lizenzen". Every button keeps its order, its gap of 12 units
// to the next and the width its text needs.
TEST(Layout, TheBottomButtonsKeepTheirGapsAndTheirTextsAtEveryOfferedScale) {
    struct Case {
        int width;  // client, pixels
        int height;
        double scale;
    };
    const Case cases[] = {{1366, 705, 1.0},   {1350, 689, 1.0},   {1116, 689, 1.0},  {1366, 730, 1.25},
                          {1346, 705, 1.25},  {1326, 640, 1.25},  {1920, 1046, 1.5}, {1844, 986, 1.5},
                          {1674, 950, 1.5}};
    for (const Case& c : cases) {
        for (const TextMeasures& text : {segoeTexts(), widerTexts()}) {
            const std::string where = describe(c.width, c.height, text) + " @" + std::to_string(c.scale);
            const MainLayout layout = computeMainLayout(c.width, c.height, c.scale, recordedLabels(), text);
            const auto places = finalPlaces(layout);
            const int W = unscaled(c.width, c.scale);
            for (std::size_t i = 0; i < commandButtons.size(); ++i) {
                const Rect button = places.at(commandButtons[i].id);
                EXPECT_GE(button.width, text.commandButtons[i]) << where << " button " << i;
                if (i + 1 < commandButtons.size()) {
                    const Rect next = places.at(commandButtons[i + 1].id);
                    EXPECT_EQ(next.y, button.y) << where;
                    EXPECT_GE(next.x - (button.x + button.width), commandButtonGap) << where << " after button " << i;
                }
            }
            EXPECT_EQ(places.at(idPreview).x, 22) << where;
            const Rect help = places.at(idHelp);
            EXPECT_EQ(help.x + help.width, W - 22) << where;
        }
    }
}

// Where the row has room, every button keeps its standard width and place; where it lacks some,
// only what the buttons have beyond their texts is given up, and no more than the row lacks.
TEST(Layout, TheBottomButtonsShrinkOnlyByWhatTheRowLacks) {
    const TextMeasures text = segoeTexts();
    const auto wide = finalPlaces(computeMainLayout(1224, 861, 1.0, recordedLabels(), text));
    EXPECT_EQ(wide.at(idNightChart), (Rect{nightChartButtonX, 861 - 65, nightChartButtonWidth, 32}));
    EXPECT_EQ(wide.at(idLicences), (Rect{1224 - 230, 861 - 65, 108, 32}));
    EXPECT_EQ(wide.at(idHelp), (Rect{1224 - 110, 861 - 65, 88, 32}));

    for (int W : {1115, 1100, 1093, 1077, 1000}) {
        const auto places = finalPlaces(computeMainLayout(W, 700, 1.0, recordedLabels(), text));
        int used = 0;
        for (const CommandButton& button : commandButtons) used += places.at(button.id).width;
        // The standard widths take 1000 units and the gaps 72; the row is W - 44 wide.
        EXPECT_EQ(used, W - 44 - 72) << W;
        EXPECT_EQ(places.at(idLicences).x - (places.at(idNightChart).x + places.at(idNightChart).width),
                  commandButtonGap)
            << W;
    }
    // A text wider than its standard room widens its button even where the row has room.
    TextMeasures longer = text;
    longer.commandButtons[4] = 150;
    EXPECT_EQ(finalPlaces(computeMainLayout(1366, 861, 1.0, recordedLabels(), longer)).at(idNightChart).width, 150);
}

TEST(Layout, EachCompactionIsTakenOnlyWhenTheOnesBeforeLeaveTheListTooLow) {
    const TextMeasures text = segoeTexts();
    Compaction previous = Compaction::infoBeside;
    int previousList = 0;
    for (int height = 560; height <= 900; ++height) {
        const MainLayout layout = computeMainLayout(1224, height, 1.0, recordedLabels(), text);
        EXPECT_LE(layout.compaction, previous) << height;  // a taller window never needs more
        if (layout.compaction < previous) {
            // One step less was enough: the list lost height, but kept its eight rows.
            EXPECT_LT(layout.previewListHeight, previousList + 1) << height;
        }
        if (layout.compaction < Compaction::infoBeside) {
            EXPECT_GE(layout.previewListHeight, text.previewListMinimum) << height;
        }
        previous = layout.compaction;
        previousList = layout.previewListHeight;
    }
    EXPECT_EQ(computeMainLayout(1224, 600, 1.0, recordedLabels(), text).compaction, Compaction::infoBeside);
    EXPECT_EQ(computeMainLayout(1224, 861, 1.0, recordedLabels(), text).compaction, Compaction::none);
}

TEST(Layout, ANarrowWindowStopsCompactingWhereTheTextsNoLongerFitBesideEachOther) {
    // The narrowest client leaves each input column 525 units: too little for the wider font's
    // caption and buttons.
    const int width = minimumWidthUnits - windowFrameUnits;
    const MainLayout narrow = computeMainLayout(width, 600, 1.0, recordedLabels(), widerTexts());
    EXPECT_LT(narrow.compaction, Compaction::buttonsBeside);
    expectTidy(narrow, width, 600, "narrow");
    const auto places = finalPlaces(narrow);
    EXPECT_EQ(places.at(idAddCsv).y, places.at(idRemoveCsv).y);
    EXPECT_GT(places.at(idAddCsv).y, places.at(idCsvList).y);
}

// "Messwerte aus FITS-Header" costs no row of its own: it shares the row of the box that writes
// the header, under the clock correction's field, or, once the labels stand beside their
// fields, follows "Unterordner einbeziehen" where that row has room. Both boxes keep their texts
// at every size and with either font.
TEST(Layout, TheHeaderValuesBoxSharesARowOfCheckBoxesAndKeepsItsText) {
    for (const TextMeasures& text : {segoeTexts(), widerTexts()}) {
        for (int width = minimumWidthUnits - windowFrameUnits; width <= 1904; width += 40) {
            for (int height = 560; height <= 1000; height += 20) {
                const MainLayout layout = computeMainLayout(width, height, 1.0, recordedLabels(), text);
                const auto places = finalPlaces(layout);
                const std::string where = describe(width, height, text);
                const Rect box = places.at(idHeaderValues);
                const Rect writeHeader = places.at(idWriteHeader);
                EXPECT_GE(box.width, text.headerValues) << where;
                EXPECT_GE(writeHeader.width, text.writeHeader) << where;
                EXPECT_TRUE(box.y == writeHeader.y || box.y == places.at(idRenameFolders).y) << where;
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
    const TextMeasures text = segoeTexts();
    const auto standard = finalPlaces(computeMainLayout(1224, 900, 1.0, recordedLabels(), text));
    EXPECT_EQ(standard.at(idHeaderValues), (Rect{594, standard.at(idWriteHeader).y, 1224 - 22 - 594, 28}));
    EXPECT_EQ(standard.at(idWriteHeader).width, 594 - 24 - 22);

    const MainLayout low = computeMainLayout(1224, 600, 1.0, recordedLabels(), text);
    ASSERT_EQ(low.compaction, Compaction::infoBeside);
    const auto lowPlaces = finalPlaces(low);
    const Rect subfolders = lowPlaces.at(idIncludeSubfolders);
    EXPECT_EQ(lowPlaces.at(idHeaderValues).y, subfolders.y);
    EXPECT_EQ(lowPlaces.at(idHeaderValues).x, subfolders.x + subfolders.width + 16);
    EXPECT_EQ(lowPlaces.at(slotInfoLine).x, 22 + text.writeHeader + 24);

    // The wider font leaves the first row no room at this width: the box stays beside the
    // header box, and the info line, which would lack its room after both, keeps its own row.
    const MainLayout wider = computeMainLayout(1290, 600, 1.0, recordedLabels(), widerTexts());
    const auto widerPlaces = finalPlaces(wider);
    EXPECT_LT(wider.compaction, Compaction::infoBeside);
    EXPECT_EQ(widerPlaces.at(idHeaderValues).y, widerPlaces.at(idWriteHeader).y);
    EXPECT_GT(widerPlaces.at(slotInfoLine).y, widerPlaces.at(idWriteHeader).y);
}

TEST(Layout, TheNumberLabelsAreAsWideAsTheirTextsSoTheUnitsStayVisible) {
    TextMeasures text;  // only the labels are wider than their standard room
    text.sectionLabels = {0, 0, 0, 212, 205};
    const auto places = finalPlaces(computeMainLayout(1224, 900, 1.0, recordedLabels(), text));
    const Rect maxGapLabel = places.at(sectionLabelSlot(3));
    const Rect clockLabel = places.at(sectionLabelSlot(4));
    EXPECT_EQ(maxGapLabel, (Rect{389, 321, 212, 20}));
    EXPECT_EQ(clockLabel.width, 205);
    EXPECT_GT(clockLabel.x, maxGapLabel.x + maxGapLabel.width);
    EXPECT_EQ(places.at(idClockCorrection).x, clockLabel.x);
    EXPECT_GE(places.at(idIncludeSubfolders).x, places.at(idClockCorrection).x + 88 + 66);
    // Labels that fit keep their standard rectangles.
    EXPECT_EQ(finalPlaces(computeMainLayout(1224, 900, 1.0, recordedLabels(), TextMeasures{})).at(sectionLabelSlot(4)),
              (Rect{594, 321, 191, 20}));
}

TEST(Layout, BesideTheirFieldsTheLabelsShareOneColumnAndTheFieldsStartAfterIt) {
    const TextMeasures text = segoeTexts();
    const MainLayout layout = computeMainLayout(1224, 660, 1.0, recordedLabels(), text);
    ASSERT_GE(layout.compaction, Compaction::labelsBeside);
    const auto places = finalPlaces(layout);
    const int labelColumn = 165;  // the widest of the three labels of the left column
    EXPECT_EQ(places.at(idCsvTimeBase).x, 22 + labelColumn + 8);
    EXPECT_EQ(places.at(idReferenceInstant).x, 22 + labelColumn + 8);
    EXPECT_EQ(places.at(idFitsTimeBase).x, layout.columnWidth + 44 + labelColumn + 8);
    EXPECT_EQ(places.at(sectionLabelSlot(0)).y, places.at(idCsvTimeBase).y + 4);
    EXPECT_EQ(places.at(idMaxGap).x, places.at(sectionLabelSlot(3)).x + 175 + 8);
    EXPECT_EQ(places.at(idIncludeSubfolders).y, places.at(idRenameFolders).y);
}

TEST(Layout, MinimumSizeNeverExceedsTheWorkArea) {
    EXPECT_EQ(minimumTrackSize(1.0, {1920, 1040}), (Size{1132, 800}));
    EXPECT_EQ(minimumTrackSize(1.0, {1366, 728}), (Size{1132, 728}));
    EXPECT_EQ(minimumTrackSize(1.0, {1100, 728}), (Size{1100, 728}));
    EXPECT_EQ(minimumTrackSize(1.5, {1920, 1020}), (Size{1698, 1020}));
    EXPECT_EQ(minimumTrackSize(2.0, {1920, 1040}), (Size{1920, 1040}));
}

TEST(Layout, TheStatusColumnGrowsForALongerStatusText) {
    EXPECT_EQ(statusColumnWidth(1.0, 70), 100);
    EXPECT_EQ(statusColumnWidth(1.0, 95), 107);
    EXPECT_EQ(statusColumnWidth(1.5, 80), 150);
    EXPECT_EQ(statusColumnWidth(1.5, 150), 168);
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

TEST(TextWindowLayout, TheTextKeepsATwelveUnitMarginAndNeverVanishes) {
    struct Case {
        int width;
        int height;
        double scale;
        bool withButton;
        Rect text;
        Rect button;
    };
    const Case cases[] = {
        {884, 641, 1.0, false, {12, 12, 860, 617}, {}},
        {884, 641, 1.5, false, {18, 18, 848, 605}, {}},
        {20, 10, 1.0, false, {12, 12, 1, 1}, {}},
        {0, 0, 2.0, false, {24, 24, 1, 1}, {}},
        // The button in the corner, the text ending one margin above it.
        {884, 641, 1.0, true, {12, 12, 860, 573}, {784, 597, 88, 32}},
        {884, 641, 1.5, true, {18, 18, 848, 539}, {734, 575, 132, 48}},
        {120, 40, 1.0, true, {12, 12, 96, 1}, {20, -4, 88, 32}},
    };
    for (const Case& c : cases) {
        const TextWindowLayout layout = textWindowLayout(c.width, c.height, c.scale, c.withButton);
        const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) + "@" +
                                  std::to_string(c.scale) + (c.withButton ? " with button" : "");
        EXPECT_EQ(layout.text, c.text) << where;
        EXPECT_EQ(layout.button, c.button) << where;
    }
}

// The clock hint takes the info line's row right of the summary: the summary keeps its text's
// width (at most half the row), the two stay apart and inside the row; without a hint the
// summary keeps the whole row.
TEST(Layout, TheClockHintSharesTheInfoLinesRowRightOfTheSummary) {
    const struct {
        Rect row;
        int text;
    } cases[] = {{{22, 300, 1196, 20}, 340}, {{300, 280, 700, 20}, 520}, {{22, 300, 1196, 20}, 0},
                 {{22, 300, 600, 20}, 2000}};
    for (const auto& c : cases) {
        const InfoRow shared = infoRowWithHint(c.row, c.text, true);
        const std::string where = std::to_string(c.row.width) + "/" + std::to_string(c.text);
        EXPECT_EQ(shared.info.x, c.row.x) << where;
        EXPECT_EQ(shared.info.width, std::min(c.text + 2, c.row.width / 2)) << where;
        EXPECT_EQ(shared.hint.x, shared.info.x + shared.info.width + clockHintGap) << where;
        EXPECT_EQ(shared.hint.x + shared.hint.width, c.row.x + c.row.width) << where;
        EXPECT_EQ(shared.hint.y, c.row.y) << where;
        EXPECT_EQ(shared.hint.height, c.row.height) << where;
        const InfoRow alone = infoRowWithHint(c.row, c.text, false);
        EXPECT_EQ(alone.info, c.row) << where;
        EXPECT_EQ(alone.hint.width, 0) << where;
    }
}

}  // namespace
}  // namespace sqm::ui
