// velmora clock as a user runs it on generated nights: it finds a meter clock an hour ahead,
// prints one JSON object with the three estimates on request, changes nothing on disk, and the
// cheap check's hint follows preview only when the log's clock is off.
#include "json_reader.h"
#include "run_program.h"
#include "sky_night.h"

#include "base/utf8.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace sqm::test {
namespace {

namespace fs = std::filesystem;

// Everything a user could see change in a folder: each entry's name, size, bytes and time.
using TreeSnapshot = std::map<std::string, std::tuple<bool, std::uintmax_t, std::string, fs::file_time_type>>;

TreeSnapshot snapshot(const fs::path& root) {
    TreeSnapshot tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const bool folder = entry.is_directory();
        tree[toUtf8(fs::relative(entry.path(), root))] = {folder, folder ? 0 : entry.file_size(),
                                                          folder ? std::string() : readFile(entry.path()),
                                                          entry.last_write_time()};
    }
    return tree;
}

std::size_t lineCount(const std::string& text) {
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// The number at the start of a text, with a decimal point or comma.
double suggestedMinutes(std::string text) {
    if (const auto comma = text.find(','); comma != std::string::npos && comma < text.find('\n')) text[comma] = '.';
    return std::strtod(text.c_str(), nullptr);
}

class ClockCommandTest : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path night = temp / "night";
    fs::path scratch = temp / "scratch";

    ProgramResult run(const std::string& command, std::vector<std::string> extra = {}) const {
        std::vector<std::string> arguments{command, "--csv", toUtf8(night / "sqm.csv"), "--folder", toUtf8(night / "M42")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return runVelmora(arguments, scratch);
    }
};

TEST_F(ClockCommandTest, FindsAMeterClockAnHourAheadAndChangesNothingOnDisk) {
    writeSkyNight(night, {.meterClockAheadMinutes = 60});
    const TreeSnapshot before = snapshot(temp.path() / "night");

    const ProgramResult text = run("clock");
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("Standort 48.2083\xC2\xB0 N, 16.3731\xC2\xB0 O (FITS-Header SITELAT/SITELONG"),
              std::string::npos)
        << text.out;
    const auto suggestion = text.out.find("Vorschlag: --clock-correction ");
    ASSERT_NE(suggestion, std::string::npos) << text.out;
    EXPECT_NEAR(suggestedMinutes(text.out.substr(suggestion + 30)), -60, 2) << text.out;

    const ProgramResult json = run("clock", {"--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const JsonValue check = parseJson(json.out);
    ASSERT_EQ(check["suggestion"].kind, JsonValue::Kind::Object) << json.out;
    EXPECT_NEAR(check["suggestion"]["clockCorrectionMinutes"].number, -60, 2) << json.out;
    EXPECT_GT(check["suggestion"]["uncertaintyMinutes"].number, 0);
    EXPECT_EQ(check["reason"].text, "");

    const JsonValue& estimates = check["estimates"];
    ASSERT_EQ(estimates.items.size(), 3u) << json.out;
    const struct {
        const char* source;
        double within;  // the targets: header a minute, sky two, twilight five
    } expected[] = {{"header", 1}, {"sky", 2}, {"twilight", 5}};
    for (std::size_t i = 0; i < 3; ++i) {
        const JsonValue& estimate = estimates.items[i];
        EXPECT_EQ(estimate["source"].text, expected[i].source);
        ASSERT_EQ(estimate["clockCorrectionMinutes"].kind, JsonValue::Kind::Number) << expected[i].source << json.out;
        EXPECT_NEAR(estimate["clockCorrectionMinutes"].number, -60, expected[i].within) << expected[i].source;
        EXPECT_EQ(estimate["uncertaintyMinutes"].kind, JsonValue::Kind::Number) << expected[i].source;
        EXPECT_GT(estimate["support"].number, 0) << expected[i].source;
        EXPECT_EQ(estimate["note"].kind, JsonValue::Kind::String) << expected[i].source;
    }

    EXPECT_EQ(snapshot(temp.path() / "night"), before);
    // The program wrote nothing beside the night either: only the test's own captured streams.
    for (const auto& entry : fs::directory_iterator(temp.path())) {
        EXPECT_TRUE(entry.path() == night || entry.path() == scratch) << toUtf8(entry.path());
    }
}

// The sky estimate reads the backgrounds of XISF images as of FITS images.
TEST_F(ClockCommandTest, FindsTheMeterClockFromTheSkyOfXisfImages) {
    writeSkyNight(night, {.meterClockAheadMinutes = 60, .mpsasCards = false, .xisf = true});

    const ProgramResult json = run("clock", {"--json"});

    ASSERT_EQ(json.exitCode, 0) << json.err;
    const JsonValue check = parseJson(json.out);
    ASSERT_EQ(check["estimates"].items.size(), 3u) << json.out;
    const JsonValue& sky = check["estimates"].items[1];
    EXPECT_EQ(sky["source"].text, "sky");
    ASSERT_EQ(sky["clockCorrectionMinutes"].kind, JsonValue::Kind::Number) << json.out;
    EXPECT_NEAR(sky["clockCorrectionMinutes"].number, -60, 2) << json.out;
    EXPECT_EQ(json.out.find("Himmelshintergrund nicht messbar"), std::string::npos) << json.out;
}

TEST_F(ClockCommandTest, ANightThatCannotDecideGivesNoSuggestionAndSaysWhy) {
    // Images in a dark, flat sky and a log of their span only: nothing to read an offset from.
    writeSkyNight(night, {.meterClockAheadMinutes = 60, .twilightInLog = false, .imagesInTwilight = false});
    const ProgramResult json = run("clock", {"--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const JsonValue check = parseJson(json.out);
    EXPECT_EQ(check["suggestion"].kind, JsonValue::Kind::Null) << json.out;
    EXPECT_NE(check["reason"].text, "");
    ASSERT_EQ(check["estimates"].items.size(), 3u);
    for (const JsonValue& estimate : check["estimates"].items) {
        EXPECT_EQ(estimate["clockCorrectionMinutes"].kind, JsonValue::Kind::Null) << json.out;
        EXPECT_EQ(estimate["uncertaintyMinutes"].kind, JsonValue::Kind::Null) << json.out;
        EXPECT_NE(estimate["note"].text, "");
    }

    const ProgramResult text = run("clock");
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out.find("Vorschlag: --clock-correction"), std::string::npos) << text.out;
}

TEST_F(ClockCommandTest, TheHintFollowsPreviewOnlyWhenTheMeterClockIsOff) {
    const struct {
        double clockAhead;
        const char* correction;
        bool hint;
        const char* named;  // what the hint must name, when it names a value
    } cases[] = {
        {60, "0", true, "-60"},      // an hour ahead and nothing corrected
        {60, "-60", false, nullptr},  // corrected already
        {0, "0", false, nullptr},     // right
        {0, "-60", true, nullptr},    // right, but a correction in use
    };
    for (const auto& c : cases) {
        TempFolder own;
        writeSkyNight(own / "night", {.meterClockAheadMinutes = c.clockAhead});
        const ProgramResult result = runVelmora({"preview", "--csv", toUtf8(own / "night" / "sqm.csv"), "--folder",
                                                 toUtf8(own / "night" / "M42"), "--clock-correction", c.correction},
                                                own / "scratch");
        const std::string label = std::to_string(c.clockAhead) + " / " + c.correction;
        ASSERT_EQ(result.exitCode, 0) << label << result.err;
        const auto at = result.err.find("velmora clock");
        EXPECT_EQ(at != std::string::npos, c.hint) << label << "\n" << result.err;
        if (c.hint) {
            // One line, naming the suggestion, on standard error only.
            EXPECT_EQ(lineCount(result.err), 1u) << result.err;
            if (c.named) {
                EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
            }
            EXPECT_EQ(result.out.find("velmora clock"), std::string::npos);
        }
    }
}

TEST_F(ClockCommandTest, TheHintFollowsChartAndComesBeforeApplysQuestion) {
    writeSkyNight(night, {.meterClockAheadMinutes = 60});
    const ProgramResult chart = run("chart", {"--output", toUtf8(temp / "nacht.svg")});
    ASSERT_EQ(chart.exitCode, 0) << chart.err;
    EXPECT_NE(chart.err.find("velmora clock"), std::string::npos) << chart.err;

    // The answer is no: nothing is renamed, and the hint came before the question.
    const ProgramResult apply = runVelmora({"apply", "--csv", toUtf8(night / "sqm.csv"), "--folder",
                                            toUtf8(night / "M42"), "--max-gap", "86400"},
                                           scratch, "n\n");
    ASSERT_EQ(apply.exitCode, 0) << apply.err;
    const auto hint = apply.err.find("velmora clock");
    const auto question = apply.err.find("[j/N]");
    ASSERT_NE(hint, std::string::npos) << apply.err;
    ASSERT_NE(question, std::string::npos) << apply.err;
    EXPECT_LT(hint, question);
}

TEST_F(ClockCommandTest, UsageErrorsExitWithTwo) {
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"clock", "--export", "x.csv"}, "Unbekannte Option: --export"},
        {{"clock", "--json=ja"}, "Option --json nimmt keinen Wert."},
        {{"clock", "--output", "x.svg"}, "Unbekannte Option: --output"},
        {{"clock", "--yes"}, "Unbekannte Option: --yes"},
        {{"clock", "--site", "95,10"},
         "Ungueltiger Standort: \"95,10\" (erwartet BREITE,LAENGE in Grad, z. B. 48.2083,16.3731, 48,2083; 16,3731, "
         "48.2083 16.3731 oder 48 12 30 N 16 22 23 O)."},
        {{"preview", "--json"}, "Unbekannte Option: --json"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = runVelmora(c.arguments, scratch);
        EXPECT_EQ(result.exitCode, 2) << c.message;
        EXPECT_EQ(result.out, "") << c.message;
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.message);
    }
    // Refused like preview: without a log there is nothing to check.
    const ProgramResult missing = runVelmora({"clock", "--csv", toUtf8(temp / "fehlt.csv"), "--folder",
                                              toUtf8(temp.path()), "--json"},
                                             scratch);
    EXPECT_EQ(missing.exitCode, 1) << missing.err;
    EXPECT_EQ(missing.out, "");

    const ProgramResult help = runVelmora({"--help"}, scratch);
    for (const char* text : {"velmora clock [OPTIONEN] [--site BREITE,L\xC3\x84NGE] [--json]", "--json",
                             "Uhr-Hinweis"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace sqm::test
