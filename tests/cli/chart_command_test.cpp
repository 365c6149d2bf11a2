// velmora chart as a user runs it: the SVG next to the preview, the site from the option or
// the headers, and the same refusals and exit statuses as preview.
#include "run_program.h"

#include "base/utf8.h"
#include "support/fits_builder.h"
#include "support/occurrences.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sqm::test {
namespace {

namespace fs = std::filesystem;

// Builds a 40 s exposure whose header gives its start in UTC. The cards in extra go after these
// three, which is how one test adds a site to a single image.
std::string imageAt(const std::string& dateObs, std::vector<std::string> extra = {}) {
    std::vector<std::string> cards{card("DATE-OBS", fitsString(dateObs)), card("TIMESYS", fitsString("UTC")),
                                   card("EXPTIME", "40.0")};
    cards.insert(cards.end(), extra.begin(), extra.end());
    return fitsImage(cards);
}

// A log of one reading a minute from 20:20 to 21:20 local time on 9 March 2024, two images in
// Red near readings and one in Blue far after the log ended.
class ChartCommandTest : public ::testing::Test {
protected:
    // Must stay the first member: the paths below are initialised from it in declaration order.
    TempFolder temp;
    fs::path log = temp / "night" / "log.csv";
    fs::path object = temp / "night" / "M42";
    fs::path scratch = temp / "scratch";
    fs::path svg = temp / "out" / "nacht.svg";

    void SetUp() override {
        std::string csv = "date;time;mpsas\r\n";
        for (int minute = 0; minute <= 60; ++minute) {
            // Minutes since midnight, so the hour carries by itself: minute 40 gives 1260, printed
            // as 21:00 with the reading 20,40. The loop includes 60, so the last of the 61 rows is
            // 21:20 with 20,60.
            const int total = 20 * 60 + 20 + minute;
            char line[64];
            std::snprintf(line, sizeof line, "09.03.2024;%02d:%02d:00;20,%02d\r\n", total / 60, total % 60, minute);
            csv += line;
        }
        writeFile(log, csv);
        writeFile(object / "Red" / "R_1.fits", imageAt("2024-03-09T19:30:00"));
        writeFile(object / "Red" / "R_2.fits", imageAt("2024-03-09T19:40:00"));
        // 23:40 UTC is 00:40 local time on 10 March, 3 h 20 min after the last reading, so this
        // image gets no value. The red ones start at 20:30 and 20:40 local time, inside the log.
        writeFile(object / "Blue" / "B_1.fits", imageAt("2024-03-09T23:40:00"));
        fs::create_directories(scratch);
        fs::create_directories(svg.parent_path());
    }

    // Runs chart on the fixture's log and object folder with extra at the end. It passes no
    // --output itself, so the caller names the file; the usage test calls runVelmora directly
    // because it needs bare command lines.
    ProgramResult chart(std::vector<std::string> extra = {}) const {
        std::vector<std::string> arguments{"chart", "--csv", toUtf8(log), "--folder", toUtf8(object)};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return runVelmora(arguments, scratch);
    }
};

TEST_F(ChartCommandTest, WritesTheChartWithOneMarkerPerImageAfterThePreview) {
    const ProgramResult result = chart({"--output", toUtf8(svg)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("3 FITS / 3 Ordner"), std::string::npos) << result.out;
    // No image carries SITELAT or SITELONG and no --site is given; a missing site is only reported
    // and the exit status stays 0.
    EXPECT_NE(result.out.find("Kein Standort bekannt"), std::string::npos);
    EXPECT_NE(result.out.find("Nachtverlauf gespeichert: " + toUtf8(svg)), std::string::npos);
    const std::string document = readFile(svg);
    EXPECT_EQ(occurrences(document, "data-path="), 3u);
    EXPECT_EQ(occurrences(document, "height=\"9\" data-path="), 1u);  // the red bar of the image without a reading
    EXPECT_NE(document.find("data-path=\"" + toUtf8(object / "Blue" / "B_1.fits") + "\""), std::string::npos);
    // Nothing else changed: the images keep their names.
    EXPECT_TRUE(fs::exists(object / "Red" / "R_1.fits"));
}

TEST_F(ChartCommandTest, TheSiteComesFromTheOptionOrElseFromTheHeaders) {
    // Only this image carries a site. Its latitude is in degrees, minutes and seconds: 48 + 12/60
    // + 30/3600 = 48.2083; the longitude is already decimal.
    writeFile(object / "Red" / "R_3.fits",
              imageAt("2024-03-09T19:50:00", {card("SITELAT", fitsString("+48 12 30")), card("SITELONG", "16.3731")}));
    const ProgramResult fromHeader = chart({"--output", toUtf8(svg)});
    ASSERT_EQ(fromHeader.exitCode, 0) << fromHeader.err;
    EXPECT_NE(fromHeader.out.find("Standort 48.2083\xC2\xB0 N, 16.3731\xC2\xB0 O (FITS-Header SITELAT/SITELONG, R_3.fits)"),
              std::string::npos)
        << fromHeader.out;
    EXPECT_NE(readFile(svg).find("class=\"sky\""), std::string::npos);

    // R_3 still has its header site, so this shows that the option wins. Joined with =, the value
    // can start with a minus; the output shows the sign as S and prints the number without it.
    const ProgramResult fromOption = chart({"--output", toUtf8(svg), "--site=-33.8688,151.2093"});
    ASSERT_EQ(fromOption.exitCode, 0) << fromOption.err;
    EXPECT_NE(fromOption.out.find("Standort 33.8688\xC2\xB0 S, 151.2093\xC2\xB0 O (eigene Einstellung)"), std::string::npos);
}

TEST_F(ChartCommandTest, OnlyAnEarlierChartIsReplacedAndARefusedNameRunsNothing) {
    // The first run leaves a real chart at svg, which the second may then replace; the fourth
    // marker, for R_3, shows that the file was written anew.
    ASSERT_EQ(chart({"--output", toUtf8(svg)}).exitCode, 0);
    writeFile(object / "Red" / "R_3.fits", imageAt("2024-03-09T19:50:00"));
    const ProgramResult again = chart({"--output", toUtf8(svg)});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(occurrences(readFile(svg), "data-path="), 4u);

    const fs::path other = temp / "out" / "bild.svg";
    // An SVG by name and content, but not a chart of this program, so it has to survive byte for
    // byte.
    writeFile(other, "<svg/>");
    const ProgramResult refused = chart({"--output", toUtf8(other)});
    EXPECT_EQ(refused.exitCode, 1);
    // Empty output means that the refusal came before the preview was printed.
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Die Datei gibt es schon und sie ist kein Nachtverlauf; sie wird nicht ersetzt: " +
                               toUtf8(other) + "\n");
    EXPECT_EQ(readFile(other), "<svg/>");

    const ProgramResult wrongName = chart({"--output", toUtf8(temp / "out" / "nacht.png")});
    EXPECT_EQ(wrongName.exitCode, 1);
    EXPECT_EQ(wrongName.err, "Bitte als SVG-Datei speichern.\n");
    EXPECT_FALSE(fs::exists(temp / "out" / "nacht.png"));
}

TEST_F(ChartCommandTest, UsageErrorsExitWithTwoAndWriteNothing) {
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"chart"}, "Bitte die SVG-Datei angeben: velmora chart [OPTIONEN] --output DATEI.svg"},
        {{"chart", "--output"}, "Option --output braucht einen Wert."},
        {{"chart", "--output", ""}, "Option --output braucht einen Dateinamen."},
        {{"chart", "--site", "48.2", "--output", "x.svg"},
         "Ungueltiger Standort: \"48.2\" (erwartet BREITE,LAENGE in Grad, z. B. 48.2083,16.3731, 48,2083; 16,3731, "
         "48.2083 16.3731 oder 48 12 30 N 16 22 23 O)."},
        {{"chart", "--site", "95,10", "--output", "x.svg"},
         "Ungueltiger Standort: \"95,10\" (erwartet BREITE,LAENGE in Grad, z. B. 48.2083,16.3731, 48,2083; 16,3731, "
         "48.2083 16.3731 oder 48 12 30 N 16 22 23 O)."},
        {{"chart", "--yes", "--output", "x.svg"}, "Unbekannte Option: --yes"},
        {{"preview", "--site", "48,16"}, "Unbekannte Option: --site"},
        {{"preview", "--output", "x.svg"}, "Unbekannte Option: --output"},
    };
    // The arguments go out as they stand, without the fixture's log and folder. Only the first
    // line of the error output is compared, so more text may follow it. A latitude of 95 is
    // refused like a missing longitude, and both messages quote the value as given.
    for (const auto& c : cases) {
        const ProgramResult result = runVelmora(c.arguments, scratch);
        EXPECT_EQ(result.exitCode, 2) << c.message;
        EXPECT_EQ(result.out, "") << c.message;
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.message);
    }
    const ProgramResult help = runVelmora({"--help"}, scratch);
    for (const char* text : {"velmora chart [OPTIONEN]", "--output DATEI.svg", "--site BREITE,L\xC3\x84NGE"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace sqm::test
