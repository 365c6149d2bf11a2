/*
 * Writes small FITS and XISF images of known sky level into a temporary folder, lists them in a
 * plan and checks what measureBackgrounds makes of them. Each result is tied to its image by the
 * index in the plan, so the tests compare that index as well as the level. Items that cannot be
 * read have to turn into notes while the images after them are still measured. The plan needs at
 * least one log reading, since without a log no image is opened at all.
 */
#include "clock/image_backgrounds.h"
#include "support/pixel_image.h"
#include "support/temp_folder.h"
#include "support/xisf_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace sqm {
namespace {

using test::PixelImage;

// Both paths point to the same file, as for an image that has not been moved. An instant of 0
// stands for an image without a known time.
PlanItem imageItem(const std::filesystem::path& path, double instant) {
    PlanItem item;
    item.source = path;
    item.currentPath = path;
    item.exposureTime = instant;
    return item;
}

// A night of images at levels 1000, 1100, ... written into the folder, and a log to compare
// them with.
struct Night {
    test::TempFolder folder;
    Plan plan;

    // One reading is enough to count as a log; without it the measurement would skip all images.
    Night() { plan.measurements.readings.push_back({1.7e9, 20.5, "", 0}); }

    // The noise seed comes from the number of items already in the plan, so each image gets its
    // own noise and a repeated run writes the same files. The item is added last and its index
    // equals that number.
    void addImage(const std::string& name, double level, double instant = 1.7e9) {
        PixelImage image;
        image.bitpix = 16;
        // FITS stores 16-bit samples signed; the offset of 32768 lets them hold 0 to 65535.
        image.bzero = 32768;
        image.axes = {96, 64};
        image.values = test::skyValues(96 * 64, level, 10, static_cast<unsigned>(plan.items.size() + 1), 0.05);
        test::writeFile(folder / name, test::pixelImageFile(image));
        plan.items.push_back(imageItem(folder / name, instant));
    }

    // An XISF image of the same size, its block compressed as capture programs do.
    void addXisfImage(const std::string& name, double level) {
        test::XisfPixels pixels;
        pixels.geometry = "96:64:1";
        pixels.values = test::skyValues(96 * 64, level, 10, static_cast<unsigned>(plan.items.size() + 1), 0.05);
        // Rounding moves a sample by at most 0.5, well inside the 2 counts the tests allow.
        for (double& value : pixels.values) value = std::round(value);
        pixels.codec = test::XisfCodec::Lz4hc;
        pixels.shuffled = true;
        test::XisfSpec spec;
        spec.pixels = pixels;
        test::writeFile(folder / name, test::xisfFile(spec));
        plan.items.push_back(imageItem(folder / name, 1.7e9));
    }
};

TEST(MeasureBackgrounds, MeasuresEveryImageWithAnInstantInPlanOrder) {
    Night night;
    for (int i = 0; i < 20; ++i) night.addImage("light_" + std::to_string(i) + ".fits", 1000 + 100 * i);
    PlanItem folder;
    // The folder and the image without an instant come last, at indexes 20 and 21, so that the
    // measured images keep the indexes 0 to 19.
    folder.isFolder = true;
    folder.source = night.folder.path();
    night.plan.items.push_back(folder);
    night.addImage("no_instant.fits", 9000, 0);
    std::vector<std::size_t> done;

    // Packs both progress numbers into one: the last call, 20 of 20, becomes 2020. The total
    // counts the images to measure, not the 22 items of the plan.
    const BackgroundMeasurements measured = measureBackgrounds(
        night.plan, [&](std::size_t count, std::size_t total) { done.push_back(count * 100 + total); },
        [] { return false; });

    ASSERT_EQ(measured.backgrounds.size(), 20u);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(measured.backgrounds[i].item, i);
        // Levels lie 100 apart and the tolerance is 2, so a result attached to the wrong image
        // would show.
        EXPECT_NEAR(measured.backgrounds[i].level, 1000 + 100.0 * static_cast<double>(i), 2);
    }
    EXPECT_TRUE(measured.notes.empty());
    ASSERT_EQ(done.size(), 20u);
    EXPECT_EQ(done.back(), 20u * 100 + 20);
}

TEST(MeasureBackgrounds, LeavesOutAnUnreadableImageWithANoteNamingIt) {
    Night night;
    night.addImage("first.fits", 1000);
    // A single header card with nothing behind it, far short of the 2880-byte block a FITS header
    // fills.
    test::writeFile(night.folder / "broken.fits", "SIMPLE  =                    T");
    night.plan.items.push_back(imageItem(night.folder / "broken.fits", 1.7e9));
    // This file is never written, so opening it fails; the broken file above opens but cannot be
    // understood.
    night.plan.items.push_back(imageItem(night.folder / "gone.fits", 1.7e9));
    night.addImage("last.fits", 1200);

    const BackgroundMeasurements measured = measureBackgrounds(night.plan, nullptr, nullptr);

    ASSERT_EQ(measured.backgrounds.size(), 2u);
    EXPECT_EQ(measured.backgrounds[0].item, 0u);
    // The index is 3, not 1: it refers to the plan and keeps the gap left by the two unreadable
    // items.
    EXPECT_EQ(measured.backgrounds[1].item, 3u);
    ASSERT_EQ(measured.notes.size(), 2u);
    // rfind from position 0 checks that the note starts with this text and leaves the details
    // after it open.
    EXPECT_EQ(measured.notes[0].rfind("broken.fits: Himmelshintergrund nicht messbar: FITS-", 0), 0u) << measured.notes[0];
    EXPECT_EQ(measured.notes[1].rfind("gone.fits: Himmelshintergrund nicht messbar: FITS-Datei nicht lesbar (", 0), 0u)
        << measured.notes[1];
}

// A night that mixes formats is measured image by image, whatever each one is.
TEST(MeasureBackgrounds, MeasuresXisfImagesBesideFitsImages) {
    Night night;
    night.addImage("light_1.fits", 1000);
    night.addXisfImage("light_2.xisf", 1500);
    // The extension in capitals must be recognised as XISF as well.
    night.addXisfImage("light_3.XISF", 2000);
    night.addXisfImage("broken.xisf", 2500);
    const std::string whole = test::readFile(night.folder / "broken.xisf");
    // Without its last byte the file ends before the data block does, while the header still
    // states the full size.
    test::writeFile(night.folder / "broken.xisf", whole.substr(0, whole.size() - 1));

    const BackgroundMeasurements measured = measureBackgrounds(night.plan, nullptr, nullptr);

    ASSERT_EQ(measured.backgrounds.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(measured.backgrounds[i].item, i);
        EXPECT_NEAR(measured.backgrounds[i].level, 1000 + 500.0 * static_cast<double>(i), 2);
    }
    ASSERT_EQ(measured.notes.size(), 1u);
    EXPECT_EQ(measured.notes[0].rfind("broken.xisf: Himmelshintergrund nicht messbar: XISF-Datenblock liegt ausserhalb der Datei.", 0), 0u) << measured.notes[0];
}

TEST(MeasureBackgrounds, ACancelledRunReturnsWhatItHas) {
    Night night;
    for (int i = 0; i < 40; ++i) night.addImage("light_" + std::to_string(i) + ".fits", 1000);
    std::size_t asked = 0;

    // The callback says stop at its third call only. Three results are expected, so those finished
    // by then are kept, in plan order, and the other 37 images are left out.
    const BackgroundMeasurements measured =
        measureBackgrounds(night.plan, nullptr, [&] { return ++asked == 3; });

    ASSERT_EQ(measured.backgrounds.size(), 3u);
    EXPECT_EQ(measured.backgrounds[2].item, 2u);
}

// Only header values, no log: the estimators have nothing to compare the backgrounds with, so
// no image is read (an unreadable one would leave a note).
TEST(MeasureBackgrounds, ReadsNoImageWithoutALog) {
    Night night;
    night.addImage("first.fits", 1000);
    night.plan.items.push_back(imageItem(night.folder / "gone.fits", 1.7e9));
    // Removes the reading the constructor added. The missing file would leave a note if it were
    // opened, so empty notes show that no image was tried.
    night.plan.measurements.readings.clear();
    std::size_t progressCalls = 0;

    const BackgroundMeasurements measured =
        measureBackgrounds(night.plan, [&](std::size_t, std::size_t) { ++progressCalls; }, nullptr);

    EXPECT_TRUE(measured.backgrounds.empty());
    EXPECT_TRUE(measured.notes.empty());
    EXPECT_EQ(progressCalls, 0u);
}

}  // namespace
}  // namespace sqm
