// A camera without a clock battery writes 1970 into DATE-OBS. Such an image, or one from
// before 1996 when the Central European rule cannot show it, keeps its own row and leaves the
// rest of the night alone: the list, the command line's table and the chart are all built.
#include "run_program.h"
#include "table.h"

#include "base/utf8.h"
#include "chart/chart_model.h"
#include "chart/chart_svg.h"
#include "plan/preview.h"
#include "plan/preview_texts.h"
#include "support/fits_builder.h"
#include "support/occurrences.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace sqm::test {
namespace {

namespace fs = std::filesystem;

std::string imageAt(const std::string& dateObs) {
    return fitsImage({card("DATE-OBS", fitsString(dateObs)), card("TIMESYS", fitsString("UTC")), card("EXPTIME", "0.0")});
}

// A log of one reading a minute from 18:00 to 23:00 wall-clock time on 9 March 2024, so that
// under every time base the two good images (20:00 and 20:30 UTC) lie within a minute of one;
// and one image whose camera clock is far off.
struct OddNight {
    TempFolder temp;
    fs::path log = temp / "night" / "log.csv";
    fs::path object = temp / "night" / "M42";
    fs::path odd = object / "Red" / "Odd.fits";

    explicit OddNight(const std::string& oddDateObs) {
        std::string csv = "date;time;mpsas\r\n";
        for (int minute = 18 * 60; minute <= 23 * 60; ++minute) {
            char line[64];
            std::snprintf(line, sizeof line, "2024-03-09;%02d:%02d:00;20.%02d\r\n", minute / 60, minute % 60, minute % 60);
            csv += line;
        }
        writeFile(log, csv);
        writeFile(object / "Red" / "Good_1.fits", imageAt("2024-03-09T20:00:00"));
        writeFile(object / "Red" / "Good_2.fits", imageAt("2024-03-09T20:30:00"));
        writeFile(odd, imageAt(oddDateObs));
    }

    RunOptions options(TimeBase base) const {
        RunOptions options;
        options.csvTimeBase = base;
        options.csvFiles = {log};
        options.objectFolders = {object};
        return options;
    }
};

const PlanItem& itemOf(const Plan& plan, const fs::path& source) {
    for (const PlanItem& item : plan.items) {
        if (!item.isFolder && fs::path(item.source) == source) return item;
    }
    throw std::runtime_error("no item for " + toUtf8(source));
}

std::size_t chartedImages(const Chart& chart) {
    std::size_t count = 0;
    for (const NightPanel& night : chart.nights) count += night.markers.size() + night.withoutReading.size();
    return count;
}

struct Case {
    const char* dateObs;
    TimeBase base;
    const char* shownExposure;  // column "Aufnahme / Mittelwert" of the odd image
    bool charted;               // the chart can show the odd image's night
};

// Under the Central European rule the odd image is shown in UTC; a night that begins before
// 1970 or under the rule before 1996 cannot be drawn, so the chart leaves that image out.
const Case cases[] = {
    {"1970-01-01T00:00:10", TimeBase::Local, "1970-01-01 00:00:10 UTC", false},
    {"1970-01-01T00:00:10", TimeBase::Utc, "1970-01-01 00:00:10", false},
    {"1970-01-01T00:00:10", TimeBase::UtcPlus1, "1970-01-01 01:00:10", false},
    {"1970-01-01T00:00:10", TimeBase::UtcPlus2, "1970-01-01 02:00:10", false},
    {"1995-06-15T21:00:00", TimeBase::Local, "1995-06-15 21:00:00 UTC", false},
    {"1995-06-15T21:00:00", TimeBase::Utc, "1995-06-15 21:00:00", true},
    {"1995-06-15T21:00:00", TimeBase::UtcPlus1, "1995-06-15 22:00:00", true},
    {"1995-06-15T21:00:00", TimeBase::UtcPlus2, "1995-06-15 23:00:00", true},
    {"1996-01-01T00:00:10", TimeBase::Local, "1996-01-01 01:00:10", false},  // its night begins in 1995
    {"1996-01-01T00:00:10", TimeBase::Utc, "1996-01-01 00:00:10", true},
    {"1996-01-01T00:00:10", TimeBase::UtcPlus1, "1996-01-01 01:00:10", true},
    {"1996-01-01T00:00:10", TimeBase::UtcPlus2, "1996-01-01 02:00:10", true},
};

TEST(ClockReset, AnImageTheTimeBaseCannotShowKeepsItsRowAndTheNightGoesOn) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dateObs) + " base " + std::to_string(static_cast<int>(c.base)));
        const OddNight night(c.dateObs);
        const Plan plan = buildPreview(night.options(c.base), {});

        // Every other image is matched as before; the odd one is skipped and says why.
        EXPECT_EQ(itemOf(plan, night.object / "Red" / "Good_1.fits").status, ItemStatus::Ready);
        EXPECT_EQ(itemOf(plan, night.object / "Red" / "Good_2.fits").status, ItemStatus::Ready);
        const PlanItem& odd = itemOf(plan, night.odd);
        EXPECT_EQ(odd.status, ItemStatus::Skipped);
        EXPECT_EQ(odd.note.rfind("Messwert zu weit entfernt: ", 0), 0u) << odd.note;

        // The list: every row builds; the odd one shows its instant as the time base can.
        std::vector<cli::TableRow> rows;
        for (const PlanItem& item : plan.items) rows.push_back({previewRowTexts(item, &plan), std::nullopt});
        const PreviewRow oddRow = previewRowTexts(odd, &plan);
        EXPECT_EQ(oddRow[0], "Uebersprungen");
        EXPECT_EQ(oddRow[2], c.shownExposure);
        EXPECT_EQ(oddRow[6], odd.note);

        // The command line's table shows the whole time, not cut in its middle.
        const std::string table = cli::renderTable(rows);
        EXPECT_NE(table.find(std::string(c.shownExposure) + "  "), std::string::npos) << table;

        // The chart: built, written, every good image on it; the odd one on it or named in a note.
        const Chart chart = buildChart(plan, {});
        EXPECT_EQ(chartedImages(chart), c.charted ? 3u : 2u);
        if (c.charted) {
            EXPECT_TRUE(nightOfItem(chart, static_cast<std::size_t>(&odd - plan.items.data())).has_value());
            EXPECT_TRUE(chart.notes.empty());
        } else {
            std::string utc = c.dateObs;
            utc[10] = ' ';
            ASSERT_EQ(chart.notes.size(), 1u);
            EXPECT_EQ(chart.notes[0].rfind("Odd.fits (" + utc + " UTC) nicht im Nachtverlauf: ", 0), 0u) << chart.notes[0];
        }
        const std::string svg = chartSvg(chart);
        EXPECT_EQ(occurrences(svg, "data-path="), chartedImages(chart));
        for (const std::string& note : chart.notes) EXPECT_NE(svg.find(note), std::string::npos);
    }
}

// The user's way: the same night through the real program, preview, chart and apply.
TEST(ClockReset, TheProgramPreviewsChartsAndAppliesANightWithA1970Image) {
    const OddNight night("1970-01-01T00:00:10");
    const fs::path scratch = night.temp / "scratch";
    const fs::path svg = night.temp / "out" / "nacht.svg";
    fs::create_directories(scratch);
    fs::create_directories(svg.parent_path());
    const std::vector<std::string> inputs{"--csv", toUtf8(night.log), "--folder", toUtf8(night.object)};
    const auto with = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin() + 1, inputs.begin(), inputs.end());
        return arguments;
    };

    const ProgramResult preview = runVelmora(with({"preview"}), scratch);
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    EXPECT_NE(preview.out.find("1970-01-01 00:00:10 UTC"), std::string::npos) << preview.out;

    const ProgramResult chart = runVelmora(with({"chart", "--output", toUtf8(svg)}), scratch);
    ASSERT_EQ(chart.exitCode, 0) << chart.err;
    EXPECT_NE(chart.err.find("Odd.fits (1970-01-01 00:00:10 UTC) nicht im Nachtverlauf: "), std::string::npos)
        << chart.err;
    EXPECT_EQ(occurrences(readFile(svg), "data-path="), 2u);

    const ProgramResult apply = runVelmora(with({"apply", "--yes"}), scratch);
    ASSERT_EQ(apply.exitCode, 0) << apply.out << apply.err;
    EXPECT_NE(apply.out.find("1970-01-01 00:00:10 UTC"), std::string::npos) << apply.out;
    EXPECT_EQ(occurrences(apply.out, "Aktualisiert"), 4u) << apply.out;  // two good images, two folders
    // The folders take their means; the skipped image keeps its name inside them.
    std::size_t oddFound = 0;
    for (const auto& entry : fs::recursive_directory_iterator(night.temp / "night")) {
        if (entry.path().filename() == "Odd.fits") ++oddFound;
    }
    EXPECT_EQ(oddFound, 1u);
    EXPECT_FALSE(fs::exists(night.object)) << "the object folder is renamed with its mean";
}

}  // namespace
}  // namespace sqm::test
