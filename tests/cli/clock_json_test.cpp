// The clock check's JSON: one object that a strict reader takes, the suggestion or null, the
// estimates in their order, numbers with '.' in any locale, and texts escaped but kept UTF-8.
#include "clock_json.h"
#include "json_reader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <optional>
#include <string>

namespace sqm::test {
namespace {

// Fills the fields in declaration order and leaves the last one empty. An empty optional for
// minutes or uncertainty stands for a source that gave no value, which the tests expect back as
// JSON null.
ClockEstimate estimate(ClockSource source, std::optional<double> minutes, std::optional<double> uncertainty,
                       std::size_t support, std::string note) {
    return {source, minutes, uncertainty, support, std::move(note), {}};
}

// Sets a German LC_NUMERIC (decimal comma) for the scope when the system has one.
class GermanNumbers {
public:
    // Passing nullptr only asks for the current locale. The answer is copied into a string at
    // once, because the next setlocale call may overwrite the buffer it points to.
    GermanNumbers() : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "German", "de-DE"}) {
            // The names differ between systems, so they are tried in turn. A name that is accepted
            // but doesn't bring a decimal comma doesn't count, and the search goes on.
            if (std::setlocale(LC_NUMERIC, name) != nullptr && std::localeconv()->decimal_point[0] == ',') {
                active_ = true;
                return;
            }
        }
    }
    // The locale belongs to the whole process, so without this step a decimal comma would leak
    // into later tests.
    ~GermanNumbers() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    // False when no German locale was found; the test then still runs, but without its check for a
    // comma.
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

TEST(ClockJson, ASuggestionAndItsEstimatesReadBackInTheirOrder) {
    ClockCheck check;
    check.correctionMinutes = -60.004;
    check.uncertaintyMinutes = 0.75;
    check.remark = "Ganze Stunden: Zeitzone oder Sommerzeit.";
    check.estimates = {estimate(ClockSource::Header, -60.004, 0.4, 48, "48 Aufnahmen mit MPSAS"),
                       estimate(ClockSource::Sky, -59.5, 1.25, 45, "Himmelshintergrund"),
                       estimate(ClockSource::Twilight, std::nullopt, std::nullopt, 0, "Kein Standort bekannt")};
    // Must stand before the JSON is written. It holds until the test ends, so parseJson reads the
    // numbers under the decimal comma too.
    GermanNumbers german;
    const std::string text = cli::clockCheckJson(check);
    EXPECT_EQ(text.back(), '\n');
    const JsonValue value = parseJson(text);
    // Exact comparison works because the thousandths are rounded away: -60.004 comes back as -60.
    // Two decimals survive, as 0.75 and 1.25 show.
    EXPECT_EQ(value["suggestion"]["clockCorrectionMinutes"].number, -60.0);
    EXPECT_EQ(value["suggestion"]["uncertaintyMinutes"].number, 0.75);
    EXPECT_EQ(value["reason"].text, "");
    EXPECT_FALSE(value.has("remark")) << "the object holds the documented fields only";
    const auto& estimates = value["estimates"].items;
    // Fatal on a wrong count, since the code below indexes three elements.
    ASSERT_EQ(estimates.size(), 3u);
    const char* sources[] = {"header", "sky", "twilight"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(estimates[i]["source"].text, sources[i]);
        EXPECT_EQ(estimates[i]["note"].text, check.estimates[i].note);
        EXPECT_EQ(estimates[i]["support"].number, static_cast<double>(check.estimates[i].support));
    }
    EXPECT_EQ(estimates[1]["clockCorrectionMinutes"].number, -59.5);
    EXPECT_EQ(estimates[1]["uncertaintyMinutes"].number, 1.25);
    EXPECT_EQ(estimates[2]["clockCorrectionMinutes"].kind, JsonValue::Kind::Null);
    EXPECT_EQ(estimates[2]["uncertaintyMinutes"].kind, JsonValue::Kind::Null);
    if (german.active()) {
        EXPECT_EQ(text.find("-59,5"), std::string::npos) << text;
    }
}

TEST(ClockJson, NoSuggestionIsNullWithItsReason) {
    ClockCheck check;
    // correctionMinutes stays unset, which is what makes the suggestion null.
    check.reason = "Kopf und Himmel widersprechen sich.";
    check.estimates = {estimate(ClockSource::Header, 12, 0.5, 10, ""), estimate(ClockSource::Sky, -48, 1, 10, ""),
                       estimate(ClockSource::Twilight, std::nullopt, std::nullopt, 0, "")};
    const JsonValue value = parseJson(cli::clockCheckJson(check));
    EXPECT_EQ(value["suggestion"].kind, JsonValue::Kind::Null);
    EXPECT_EQ(value["reason"].text, check.reason);
}

TEST(ClockJson, TextsAreEscapedAndStayUtf8) {
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {"D\xC3\xA4mmerung \xE2\x80\x93 Uhr", "\"D\xC3\xA4mmerung \xE2\x80\x93 Uhr\""},
        {"\"M42\" in C:\\Nacht", "\"\\\"M42\\\" in C:\\\\Nacht\""},
        {"a\nb\tc\r", "\"a\\nb\\tc\\r\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::jsonString(c.text), c.written);
        ClockCheck check;
        check.reason = c.text;
        EXPECT_EQ(parseJson(cli::clockCheckJson(check))["reason"].text, c.text);
    }
}

TEST(ClockJson, ValuesThatAreNotNumbersAreNull) {
    ClockCheck check;
    // JSON has no notation for NaN or infinity.
    check.estimates = {estimate(ClockSource::Header, std::numeric_limits<double>::quiet_NaN(), 1, 3, ""),
                       estimate(ClockSource::Sky, -0.001, std::numeric_limits<double>::infinity(), 3, "")};
    const JsonValue value = parseJson(cli::clockCheckJson(check));
    EXPECT_EQ(value["estimates"].items[0]["clockCorrectionMinutes"].kind, JsonValue::Kind::Null);
    // -0.001 rounds to zero. A negative zero would pass as well, because -0.0 equals 0.0.
    EXPECT_EQ(value["estimates"].items[1]["clockCorrectionMinutes"].number, 0.0);
    // Each field is judged alone: the infinite uncertainty turns null while the correction beside
    // it stays a number.
    EXPECT_EQ(value["estimates"].items[1]["uncertaintyMinutes"].kind, JsonValue::Kind::Null);
}

}  // namespace
}  // namespace sqm::test
