// The night chart as an SVG file: one element per image marker with its data, text made safe
// for XML, and the rule that only an earlier chart is ever replaced.
#include "chart/chart_svg.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <type_traits>

#include "base/error.h"
#include "base/utf8.h"
#include "support/occurrences.h"
#include "support/temp_folder.h"
#include "time/instant.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::occurrences;

// Builds the plan that the tests in this document start from. The log has 121 readings, one a
// minute from 20:00 to 22:00 UTC, each 20.5. Images follow every 600 seconds, so up to 13 names
// stay inside the log. The second name is special: it becomes the image without a usable reading,
// so the order of the names matters to every count below.
Plan nightWithNames(const std::vector<std::string>& names) {
    Plan plan;
    plan.options.csvTimeBase = TimeBase::Utc;
    // Days since the epoch times 86400, plus 20 hours, gives 20:00:00 UTC. The third image is then
    // at start + 1200, which the tests expect as 2024-03-09T20:20:00Z.
    const double start = static_cast<double>(daysFromCivil(2024, 3, 9)) * 86400 + 20 * 3600;
    for (int minute = 0; minute <= 120; ++minute) plan.measurements.readings.push_back({start + minute * 60, 20.5, {}, 0});
    for (std::size_t i = 0; i < names.size(); ++i) {
        PlanItem item;
        item.source = pathFromUtf8("/night/" + names[i]);
        item.exposureTime = start + 600 * static_cast<double>(i);
        item.hasReading = true;
        item.sqm = 20.5;
        // Gap and status change together: the second image gets 5000 seconds and Skipped. A plan
        // with a single name has no such image.
        item.gap = i == 1 ? 5000 : 12.5;
        item.status = i == 1 ? ItemStatus::Skipped : ItemStatus::Ready;
        plan.items.push_back(item);
    }
    return plan;
}

TEST(ChartSvg, EveryImageIsOneMarkerCarryingItsPathAndValues) {
    const Chart chart = buildChart(nightWithNames({"Red/a.fits", "Red/b.fits", "Gr\xC3\xBCn/c.fits"}), {});
    const std::string svg = chartSvg(chart);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Velmora Nachtverlauf -->\n", 0), 0u);
    EXPECT_EQ(occurrences(svg, "data-path="), 3u);
    // Red/b.fits, the skipped one, is the only image drawn as a rectangle. The other two go into
    // circle groups by folder.
    EXPECT_EQ(occurrences(svg, "<g class=\"markers without-reading n\" data-status=\"Uebersprungen\">\n<rect "), 1u);
    EXPECT_EQ(occurrences(svg, "height=\"9\" data-path="), 1u);
    // The expected path takes the same round trip through pathFromUtf8 and toUtf8 as the plan's,
    // so the test holds whatever form the platform gives it. The reading has two decimals and the
    // gap one: 20.5 becomes 20.50, and 12.5 stays 12.5.
    EXPECT_NE(svg.find("data-path=\"" + toUtf8(pathFromUtf8("/night/Red/a.fits")) + "\" data-time=\"2024-03-09T20:00:00Z\" data-sqm=\"20.50\" "
                       "data-gap=\"12.5\"/>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<g class=\"markers f0\" data-status=\"Bereit\">\n<circle "), std::string::npos);
    EXPECT_NE(svg.find("data-path=\"" + toUtf8(pathFromUtf8("/night/Gr\xC3\xBCn/c.fits")) + "\""), std::string::npos);
    // The chart was built with default options, which carry no site, and the file says so.
    EXPECT_NE(svg.find("Kein Standort bekannt"), std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

// A night whose shifted curve the window filled is drawn with it, dashed, point for point;
// without one the file has none.
TEST(ChartSvg, TheShiftedCurveIsDrawnDashedOnlyWhereItWasGiven) {
    const Plan plan = nightWithNames({"Red/a.fits", "Red/b.fits"});
    Chart chart = buildChart(plan, {});
    ASSERT_EQ(chart.nights.size(), 1u);
    EXPECT_EQ(occurrences(chartSvg(chart), "class=\"shifted\" points="), 0u);
    // buildChart leaves the shifted curve out, as the zero count above shows, so the test fills it
    // in by hand. That is why the chart is not const here.
    chart.nights[0].shiftedLine =
        shiftedReadingLine(plan.measurements.readings, chart.nights[0], chart.maxGapSeconds, -600, 1200);
    // The readings have no hole, so the curve is one unbroken run. This must hold before element 0
    // is read below.
    ASSERT_EQ(chart.nights[0].shiftedLine.size(), 1u);
    const std::string svg = chartSvg(chart);
    EXPECT_EQ(occurrences(svg, "class=\"shifted\" points="), 1u);
    EXPECT_NE(svg.find(".shifted{fill:none;stroke:#D81B60;stroke-width:1.2;stroke-dasharray:6 4}"), std::string::npos);
    const std::size_t at = svg.find("class=\"shifted\" points=\"");
    // The text searched for is 24 characters long, so starting at + 25 is past the opening quote
    // and finds the closing one. The piece cut out still begins with the attribute names, but they
    // contain no comma.
    const std::string points = svg.substr(at, svg.find('"', at + 25) - at);
    // Each point is written as x,y, so there is one comma for each point.
    EXPECT_EQ(occurrences(points, ","), chart.nights[0].shiftedLine[0].size());
}

// An image read from its header is a diamond that names its card; the header values beside the
// log's curve are crosses that carry their instant and value; the legend names both. A night
// without any log draws its images and no curve.
TEST(ChartSvg, HeaderValuesAreDiamondsAndCrossesAndANightWithoutALogHasNoCurve) {
    Plan plan = nightWithNames({"Red/a.fits", "Red/b.fits", "Red/c.fits"});
    // The first image keeps its reading from the log, so its header value is only there to compare
    // and becomes a cross. The third has readingFromHeader set and becomes a diamond.
    plan.items[0].headerSkyValue = 20.81;
    plan.items[0].headerSkyKeyword = "MPSAS";
    plan.items[2].headerSkyValue = 20.7;
    plan.items[2].headerSkyKeyword = "AOCSKYQU";
    plan.items[2].readingFromHeader = true;
    plan.items[2].sqm = 20.7;
    plan.items[2].gap = 0;
    const std::string svg = chartSvg(buildChart(plan, {}));
    EXPECT_EQ(occurrences(svg, "<path class=\"from-header\" d=\"M"), 1u);
    EXPECT_NE(svg.find("data-path=\"" + toUtf8(pathFromUtf8("/night/Red/c.fits")) +
                       "\" data-time=\"2024-03-09T20:20:00Z\" data-sqm=\"20.70\" data-gap=\"0.0\" data-keyword=\"AOCSKYQU\"/>"),
              std::string::npos)
        << svg;
    EXPECT_EQ(occurrences(svg, "<g class=\"hv\">\n<path d=\"M"), 1u);
    // The pattern closes the element right after data-sqm. The image's own marker goes on with
    // data-gap and so cannot be counted here.
    EXPECT_EQ(occurrences(svg, "\" data-time=\"2024-03-09T20:00:00Z\" data-sqm=\"20.81\"/>"), 1u);
    EXPECT_EQ(occurrences(svg, ">Messwert aus FITS-Header \xC2\xB7 1</text>"), 1u);
    EXPECT_EQ(occurrences(svg, ">Wert im FITS-Header (zum Vergleich) \xC2\xB7 1</text>"), 1u);
    EXPECT_NE(svg.find(".hv{fill:none;stroke:#6A3D9A;"), std::string::npos);
    EXPECT_EQ(occurrences(svg, "class=\"line\" points="), 1u);

    // Without readings there is no curve. Every image now takes its value from its header, and the
    // second one's gap and status are reset too, so that it counts as valid.
    plan.measurements.readings.clear();
    for (PlanItem& item : plan.items) {
        item.headerSkyValue = 20.6;
        item.headerSkyKeyword = "MPSAS";
        item.readingFromHeader = true;
        item.sqm = 20.6;
        item.gap = 0;
        item.status = ItemStatus::Ready;
    }
    const std::string withoutLog = chartSvg(buildChart(plan, {}));
    EXPECT_EQ(occurrences(withoutLog, "class=\"line\" points="), 0u);
    EXPECT_EQ(occurrences(withoutLog, "<path class=\"from-header\""), 3u);
    // All three images have a header value, but each is already drawn as a diamond, so no cross
    // repeats it.
    EXPECT_EQ(occurrences(withoutLog, "<g class=\"hv\">"), 0u);
    EXPECT_EQ(withoutLog.substr(withoutLog.size() - 7), "</svg>\n");
}

// An XISF image's header value is named as the XISF header's, in its tip and in the legend; a
// legend over both formats names both.
TEST(ChartSvg, HeaderValuesOfXisfImagesAreNamedAsTheXisfHeaders) {
    Plan plan = nightWithNames({"Red/a.xisf", "Red/b.fits", "Red/c.xisf"});
    plan.items[0].headerSkyValue = 20.81;
    plan.items[0].headerSkyKeyword = "MPSAS";
    plan.items[2].headerSkyValue = 20.7;
    plan.items[2].headerSkyKeyword = "MPSAS";
    plan.items[2].readingFromHeader = true;
    plan.items[2].sqm = 20.7;
    plan.items[2].gap = 0;
    const Chart chart = buildChart(plan, {});
    const std::string svg = chartSvg(chart);
    EXPECT_EQ(occurrences(svg, ">Messwert aus XISF-Header \xC2\xB7 1</text>"), 1u) << svg;
    EXPECT_EQ(occurrences(svg, ">Wert im XISF-Header (zum Vergleich) \xC2\xB7 1</text>"), 1u);
    // Red/b.fits is a FITS image but has no header value yet, so the legend has no reason to name
    // that format.
    EXPECT_EQ(svg.find("FITS-Header"), std::string::npos);
    const NightPanel& night = chart.nights[0];
    std::vector<std::string> tips;
    // A night keeps its images in two lists, with and without a reading. Both are walked so that
    // the tips of all three images are counted.
    for (const auto* markers : {&night.markers, &night.withoutReading}) {
        for (const ImageMarker& marker : *markers) tips.push_back(markerText(marker, chart.timeBase));
    }
    // The third image's reading came from the header, so its tip ends with that source and the
    // keyword. The first image's tip, checked next, ends with the header value added after the
    // log's reading.
    EXPECT_EQ(std::count_if(tips.begin(), tips.end(), [](const std::string& tip) {
                  return tip.ends_with(" aus XISF-Header MPSAS");
              }), 1);
    EXPECT_EQ(std::count_if(tips.begin(), tips.end(), [](const std::string& tip) {
                  return tip.ends_with("  \xC2\xB7  XISF-Header MPSAS 20.81");
              }), 1);

    plan.items[1].headerSkyValue = 20.9;  // a FITS image's value beside the curve too
    plan.items[1].headerSkyKeyword = "MPSAS";
    const std::string both = chartSvg(buildChart(plan, {}));
    // The count is 2 because the second image is included although it is Skipped: a header value
    // is shown beside the curve whether or not the image has a valid reading.
    EXPECT_EQ(occurrences(both, ">Wert im FITS- oder XISF-Header (zum Vergleich) \xC2\xB7 2</text>"), 1u) << both;
    EXPECT_EQ(occurrences(both, ">Messwert aus XISF-Header \xC2\xB7 1</text>"), 1u);
}

// The file and the window name the folders, the red marks and the twilight bands in the same
// words and colours, and the file names nothing else.
TEST(ChartSvg, TheLegendSaysWhatTheWindowsLegendSays) {
    ChartOptions options;
    options.userSite = ObserverSite{48.2083, 16.3731, 170};
    // The braced list copies both values before the first pass. Clearing options.userSite in that
    // pass therefore does not touch the second element, which still holds the site.
    for (const auto& site : {std::optional<ObserverSite>(), options.userSite}) {
        options.userSite = site;
        const Chart chart = buildChart(nightWithNames({"Red/a.fits", "Red/b.fits", "Gr\xC3\xBCn/c.fits"}), options);
        ASSERT_EQ(chart.nights.size(), 1u);
        const std::string svg = chartSvg(chart);
        const auto entries = legendEntries(chart, chart.nights[0]);
        // Two folders and the red mark make 3. With the site come five sky bands and the moon,
        // which makes 9.
        ASSERT_EQ(entries.size(), site ? 9u : 3u);
        // Red holds two images, but the skipped one counts only towards the total, and the mean is
        // taken over the valid one.
        EXPECT_EQ(entries[0].text, "Red \xC2\xB7 1 von 2 mit Messwert \xC2\xB7 \xC3\x98 20.50");
        EXPECT_EQ(entries[2].text, "Ohne g\xC3\xBCltigen Messwert \xC2\xB7 1");
        // One night: the same entries as the window's, but for the moon's fraction, which the
        // file gives in the night's title.
        const auto drawn = legendEntries(chart);
        ASSERT_EQ(drawn.size(), entries.size());
        for (const LegendEntry& entry : drawn) {
            // The surrounding > and </text> make this match a whole label, so an entry that is
            // part of a longer one is not counted.
            EXPECT_EQ(occurrences(svg, ">" + entry.text + "</text>"), 1u) << entry.text;
            if (entry.kind != LegendEntry::Kind::Moon) {
                // The index comes from the address of the entry within the vector, so the loop
                // variable must remain a reference. A copy would lie outside the vector's storage.
                EXPECT_EQ(entry.text, entries[static_cast<std::size_t>(&entry - drawn.data())].text);
            }
        }
        EXPECT_EQ(occurrences(svg, "D\xC3\xA4mmerung</text>"), site ? 3u : 0u);
        if (site) {
            EXPECT_NE(svg.find("fill=\"#AFBCD9\" stroke="), std::string::npos);  // astronomical twilight's box
        }
    }
}

// The C runtime's numeric locale, German for as long as this lives where the runtime knows one
// under any of the names glibc and Windows give it, then back to what it was.
class GermanNumbers {
public:
    // A null name only asks for the current locale. The answer is copied into a string because
    // later calls to setlocale may overwrite the buffer it points to.
    GermanNumbers() : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "German", "de-DE"}) {
            // An accepted name is not enough; the decimal sign must really be a comma. A refused
            // name returns null and leaves the locale as it was.
            if (std::setlocale(LC_NUMERIC, name) != nullptr && std::localeconv()->decimal_point[0] == ',') {
                name_ = name;
                return;
            }
        }
        // An earlier name may have been accepted without giving a comma, so the locale is put back
        // before the object reports that it found none.
        std::setlocale(LC_NUMERIC, previous_.c_str());
    }
    ~GermanNumbers() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    // A copy would reset the locale when it is destroyed, while the other object still relies on
    // it.
    GermanNumbers(const GermanNumbers&) = delete;
    GermanNumbers& operator=(const GermanNumbers&) = delete;
    // Null means that no suitable locale was found and the numeric locale is unchanged. Otherwise
    // it points to a string literal, which outlives the object.
    const char* name() const { return name_; }

private:
    std::string previous_;
    const char* name_ = nullptr;
};

// Every number of the file has a point for its decimals: the attributes that hold one number,
// each pair of a polyline's points, and the view box.
void expectPointDecimals(const std::string& svg) {
    // The leading space makes the whole attribute name match, so stroke-width is not taken for
    // width. The re delimiter is needed because the pattern itself contains a bracket followed by
    // a quote.
    const std::regex single(R"re( (x|y|x1|y1|x2|y2|cx|cy|r|width|height|data-sqm|data-gap|data-mean)="([^"]*)")re");
    // The whole value must match, with an optional percent sign at the end: 12.5 passes and 12,5
    // fails.
    const std::regex number(R"(-?[0-9]+(\.[0-9]+)?%?)");
    std::size_t decimals = 0;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), single); it != std::sregex_iterator(); ++it) {
        const std::string value = (*it)[2];
        EXPECT_TRUE(std::regex_match(value, number)) << (*it)[0];
        if (value.find('.') != std::string::npos) ++decimals;
    }
    const std::regex points(R"re(points="([^"]*)")re");
    // Exactly one comma is allowed, the one between x and y. 12.5,30.5 passes, while the same
    // point with decimal commas, 12,5,30,5, has three and fails.
    const std::regex pair(R"(-?[0-9]+(\.[0-9]+)?,-?[0-9]+(\.[0-9]+)?)");
    std::size_t pairs = 0;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), points); it != std::sregex_iterator(); ++it) {
        const std::string list = (*it)[1];
        std::istringstream tokens(list);
        for (std::string token; tokens >> token;) {
            EXPECT_TRUE(std::regex_match(token, pair)) << token;
            ++pairs;
        }
    }
    EXPECT_TRUE(std::regex_search(svg, std::regex(R"re(viewBox="0 0 [0-9]+(\.[0-9]+)? [0-9]+(\.[0-9]+)?")re")));
    // Only worth something when there are decimals to write.
    EXPECT_GT(decimals, 10u);
    EXPECT_GT(pairs, 100u);
}

TEST(ChartSvg, NumbersHaveAPointUnderAGermanNumericLocale) {
    ChartOptions options;
    options.userSite = ObserverSite{48.2083, 16.3731, 170};
    const Chart chart = buildChart(nightWithNames({"Red/a.fits", "Red/b.fits", "Gr\xC3\xBCn/c.fits"}), options);
    // Written before the locale changes, this is the reference for the comparison at the end. The
    // chart is built only once, so the two files can differ only through the writing.
    const std::string classic = chartSvg(chart);
    expectPointDecimals(classic);

    // The object needs a name: a temporary would restore the locale at the end of this line. Its
    // destructor also runs when the test is skipped or an assertion ends it early, so later tests
    // are not affected.
    const GermanNumbers german;
    if (german.name() == nullptr) {
        GTEST_SKIP() << "no German numeric locale: the build generates de_DE.UTF-8 with localedef from the "
                        "sources of Debian's locales package and the test finds it through LOCPATH";
    }
    // The locale is in force: printf now writes a decimal comma.
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 12.5);
    ASSERT_STREQ(printed, "12,5") << german.name();
    const std::string svg = chartSvg(chart);
    expectPointDecimals(svg);
    EXPECT_EQ(svg, classic) << german.name();
}

TEST(ChartSvg, NamesFromOutsideCannotBreakTheMarkup) {
    // The second name belongs to the skipped image, so escaping is checked on the rectangle as
    // well as on the circles.
    const Chart chart = buildChart(nightWithNames({"a&b/<x>.fits", "q\"uote'.fits", "ctl\x01\x7F.fits"}), {});
    const std::string svg = chartSvg(chart);
    // The helper is given the name already escaped, so that only the folder and the separators go
    // through the path conversion.
    const auto path = [](const std::string& name) { return toUtf8(pathFromUtf8("/night/" + name)); };
    EXPECT_NE(svg.find("data-path=\"" + path("a&amp;b/&lt;x&gt;.fits") + "\""), std::string::npos);
    EXPECT_NE(svg.find("data-path=\"" + path("q&quot;uote&apos;.fits") + "\""), std::string::npos);
    // Control characters, which XML cannot carry at all, become the replacement character.
    EXPECT_NE(svg.find("ctl\xEF\xBF\xBD\xEF\xBF\xBD.fits\""), std::string::npos);
    EXPECT_EQ(svg.find('\x01'), std::string::npos);
    EXPECT_EQ(svg.find("<x>"), std::string::npos);
}

TEST(ChartSvg, BrokenUtf8InAPosixFileNameBecomesTheReplacementCharacter) {
    // This is not a template, so both branches must compile on each platform; the condition only
    // decides which one runs.
    if constexpr (!std::is_same_v<fs::path::value_type, char>) {
        GTEST_SKIP() << "Windows file names are UTF-16 and always convert to valid UTF-8";
    } else {
        Plan plan = nightWithNames({"a.fits"});
        // The path is made from raw bytes, without pathFromUtf8. FF is never valid in UTF-8, and
        // C3 announces a second byte that the bracket cannot be. Each of the two becomes one
        // replacement character, and the bracket itself survives.
        plan.items[0].source = fs::path(std::string("/night/bad\xFF\xC3(.fits"));
        const std::string svg = chartSvg(buildChart(plan, {}));
        EXPECT_NE(svg.find("data-path=\"/night/bad\xEF\xBF\xBD\xEF\xBF\xBD(.fits\""), std::string::npos);
    }
}

// GoogleTest creates the fixture anew for each test, so each one has its own temporary folder and
// can count the files in it.
class ChartFileTest : public ::testing::Test {
protected:
    test::TempFolder temp;
    Chart chart = buildChart(nightWithNames({"Red/a.fits"}), {});
};

TEST_F(ChartFileTest, ANewChartIsWrittenAndAnEarlierChartReplaced) {
    const fs::path path = temp / "nacht.svg";
    writeChartSvg(path, chart);
    const std::string first = test::readFile(path);
    EXPECT_EQ(first, chartSvg(chart));
    EXPECT_TRUE(isChartFile(path));

    // A second image makes the new content differ from the old, so a write that did nothing would
    // be noticed.
    const Chart other = buildChart(nightWithNames({"Red/a.fits", "Red/b.fits"}), {});
    writeChartSvg(path, other);
    EXPECT_EQ(test::readFile(path), chartSvg(other));
    // Nothing of the temporary file is left beside it.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp.path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(ChartFileTest, AnyOtherFileOrNameIsRefusedAndLeftAsItWas) {
    const fs::path drawing = temp / "zeichnung.svg";
    // This is an SVG with the right extension, but it lacks the comment line that a chart starts
    // with.
    test::writeFile(drawing, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    const fs::path folder = temp / "ordner.svg";
    fs::create_directories(folder);
    // The first two cases have a valid name and fail because of what already stands there; the
    // other three fail by their name alone, including the empty path.
    const struct {
        fs::path path;
        std::string message;
    } cases[] = {
        {drawing, "Die Datei gibt es schon und sie ist kein Nachtverlauf; sie wird nicht ersetzt: " + toUtf8(drawing)},
        {folder, "Die Datei gibt es schon und sie ist kein Nachtverlauf; sie wird nicht ersetzt: " + toUtf8(folder)},
        {temp / "nacht.png", "Bitte als SVG-Datei speichern."},
        {temp / "nacht", "Bitte als SVG-Datei speichern."},
        {fs::path(), "Bitte als SVG-Datei speichern."},
    };
    for (const auto& c : cases) {
        try {
            writeChartSvg(c.path, chart);
            // Reached only if nothing was thrown. The failure is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << toUtf8(c.path);
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    EXPECT_EQ(test::readFile(drawing), "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    EXPECT_FALSE(fs::exists(temp / "nacht.png"));
    EXPECT_FALSE(fs::exists(temp / "nacht"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp.path())) ++entries;
    // Only the drawing and the folder made above remain; no refused write left a file behind.
    EXPECT_EQ(entries, 2u);
}

TEST_F(ChartFileTest, AFolderThatCannotBeWrittenGivesTheMessageWithItsCause) {
    const fs::path path = temp / "fehlt" / "nacht.svg";
    try {
        writeChartSvg(path, chart);
        ADD_FAILURE();
    } catch (const Error& error) {
        // Only the missing folder's path is looked for, so the rest of the wording can vary.
        EXPECT_NE(std::string(error.what()).find(toUtf8(temp / "fehlt")), std::string::npos) << error.what();
    }
    // Writing a chart does not create the missing folder.
    EXPECT_FALSE(fs::exists(temp / "fehlt"));
}

}  // namespace
}  // namespace sqm
