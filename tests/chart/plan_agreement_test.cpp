// The chart draws the plan it is given: what the plan matched within the maximum gap is a
// marker on the curve, and a folder's count of valid images and its mean are the list's.
#include "chart/chart_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "base/utf8.h"
#include "plan/naming.h"
#include "plan/preview.h"
#include "plan/preview_texts.h"
#include "support/fits_builder.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::card;
using test::fitsString;

// One reading at 20:00:00 UTC and images 1000 s after it, give or take a few millionths of a
// second, each in its own folder: the gaps straddle the maximum and its tolerance.
TEST(ChartAndPlan, AgreeWhichGapsLieWithinTheMaximum) {
    test::TempFolder temp;
    const fs::path log = temp / "log.csv";
    const fs::path object = temp / "M42";
    test::writeFile(log, "date;time;mpsas\r\n2024-03-09;20:00:00;20.50\r\n");
    const char* const exposures[] = {"20:16:39.999998", "20:16:39.999999", "20:16:40",        "20:16:40.0000005",
                                     "20:16:40.000001", "20:16:40.000002", "20:16:40.00001"};
    int n = 0;
    for (const char* exposure : exposures) {
        const std::string dateObs = std::string("2024-03-09T") + exposure;
        std::string folder = "F";
        folder += std::to_string(n++);
        test::writeFile(object / folder / "image.fits",
                        test::fitsImage({card("DATE-OBS", fitsString(dateObs)), card("TIMESYS", fitsString("UTC"))}));
    }
    RunOptions options;
    options.csvTimeBase = TimeBase::Utc;
    options.useExposureMid = false;
    options.csvFiles = {log};
    options.objectFolders = {object};
    const Plan plan = buildPreview(options, {});
    const Chart chart = buildChart(plan, {});

    std::map<std::size_t, bool> chartValid;
    for (const NightPanel& night : chart.nights) {
        for (const ImageMarker& marker : night.markers) chartValid[marker.item] = true;
        for (const ImageMarker& marker : night.withoutReading) chartValid[marker.item] = false;
    }
    std::map<std::string, std::uint64_t> chartFolderValid;
    for (const ChartFolder& folder : chart.folders) chartFolderValid[folder.name] = folder.valid;

    int matched = 0, tooFar = 0;
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        const PlanItem& item = plan.items[i];
        const std::string name = toUtf8(fs::path(item.source).filename());
        if (item.isFolder) {
            if (name == "M42") continue;
            ASSERT_TRUE(chartFolderValid.count(name)) << name;
            EXPECT_EQ(chartFolderValid[name], item.validCount) << name;
            continue;
        }
        ASSERT_TRUE(item.hasReading);
        const bool planValid = item.status != ItemStatus::Skipped;
        (planValid ? matched : tooFar) += 1;
        ASSERT_TRUE(chartValid.count(i));
        EXPECT_EQ(chartValid[i], planValid) << toUtf8(fs::path(item.source)) << " gap " << item.gap - 1000;
    }
    // The fixture is only worth something when the boundary runs between its images.
    EXPECT_GE(matched, 4);
    EXPECT_GE(tooFar, 1);
}

// A red folder with an image too far from its reading and one that is no FITS image at all, a
// blue one, and an image in the object folder itself, whose row in the list counts every image
// below it.
TEST(ChartAndPlan, TheLegendGivesEachFolderTheCountAndMeanOfItsRowInTheList) {
    test::TempFolder temp;
    const fs::path log = temp / "log.csv";
    const fs::path object = temp / "M42";
    test::writeFile(log,
                    "date;time;mpsas\r\n2024-03-09;20:00:00;20.50\r\n2024-03-09;20:10:00;20.82\r\n"
                    "2024-03-09;20:20:00;21.02\r\n");
    const auto image = [&](const fs::path& path, const char* dateObs) {
        test::writeFile(path, test::fitsImage({card("DATE-OBS", fitsString(std::string("2024-03-09T") + dateObs)),
                                               card("TIMESYS", fitsString("UTC"))}));
    };
    image(object / "Red" / "r1.fits", "20:00:05");
    image(object / "Red" / "r2.fits", "20:10:07");
    image(object / "Red" / "r3.fits", "23:00:00");
    test::writeFile(object / "Red" / "r4.fits", "no FITS image");
    image(object / "Blue" / "b1.fits", "20:19:58");
    image(object / "m.fits", "20:00:00");
    RunOptions options;
    options.csvTimeBase = TimeBase::Utc;
    options.useExposureMid = false;
    options.csvFiles = {log};
    options.objectFolders = {object};
    const Plan plan = buildPreview(options, {});
    const Chart chart = buildChart(plan, {});
    ASSERT_EQ(chart.nights.size(), 1u);
    std::vector<std::string> legend;
    for (const LegendEntry& entry : legendEntries(chart, chart.nights[0])) legend.push_back(entry.text);

    int rows = 0;
    for (const PlanItem& item : plan.items) {
        if (!item.isFolder || fs::path(item.source) == object) continue;
        ++rows;
        const std::string name = toUtf8(fs::path(item.source).filename());
        const std::string mean = formatFixed(item.sqm, 2);
        const PreviewRow row = previewRowTexts(item, &plan);
        EXPECT_EQ(row[2], "\xC3\x98 aus " + std::to_string(item.validCount) + " Aufnahmen");
        EXPECT_EQ(row[3], mean);
        const std::string entry = name + " \xC2\xB7 " + std::to_string(item.validCount) + " von " +
                                  std::to_string(item.validCount + item.invalidCount) + " mit Messwert \xC2\xB7 \xC3\x98 " +
                                  mean;
        EXPECT_EQ(std::count(legend.begin(), legend.end(), entry), 1) << entry;
    }
    EXPECT_EQ(rows, 2);
    // The object folder's own dot stands for its own image, not for everything below it.
    EXPECT_EQ(std::count(legend.begin(), legend.end(), "M42 \xC2\xB7 1 von 1 mit Messwert \xC2\xB7 \xC3\x98 20.50"), 1);
    EXPECT_EQ(std::count(legend.begin(), legend.end(), "Red \xC2\xB7 2 von 4 mit Messwert \xC2\xB7 \xC3\x98 20.66"), 1);
}

}  // namespace
}  // namespace sqm
