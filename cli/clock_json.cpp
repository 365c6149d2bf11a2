/*
 * Assembles the JSON by plain concatenation, with texts going through jsonString and minutes
 * through jsonNumber. A missing number becomes null instead of dropping its key, so readers find
 * the same keys in each estimate.
 */
#include "clock_json.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace sqm::cli {

namespace {

// Minutes to the hundredth (0.6 s) are more than any estimate can tell; std::to_chars never
// looks at the locale, so a German system still writes '.'.
std::string jsonNumber(std::optional<double> value) {
    // std::to_chars would write inf or nan here, which JSON has no form for.
    if (!value || !std::isfinite(*value)) return "null";
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed, 2);
    // Fixed notation spells out every digit, so a huge value such as 1e70 overflows the buffer and
    // ends as null.
    if (error != std::errc{}) return "null";
    std::string text(buffer, end);
    // A small negative such as -0.004 rounds to "-0.00"; the sign is dropped so that zero has one
    // spelling.
    if (text == "-0.00") text = "0.00";
    return text;
}

std::string estimateJson(const ClockEstimate& estimate) {
    std::string text = "{\"source\": " + jsonString(clockSourceName(estimate.source));
    text += ", \"clockCorrectionMinutes\": " + jsonNumber(estimate.correctionMinutes);
    // An uncertainty means nothing without its correction, so both turn null together.
    text += ", \"uncertaintyMinutes\": " + jsonNumber(estimate.correctionMinutes ? estimate.uncertaintyMinutes
                                                                                  : std::nullopt);
    text += ", \"support\": " + std::to_string(estimate.support);
    text += ", \"note\": " + jsonString(estimate.note) + "}";
    return text;
}

}  // namespace

std::string jsonString(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
        // control characters below.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 0xf];
                } else {
                    out += c;  // UTF-8 passes through whole: JSON text is UTF-8
                }
        }
    }
    return out + "\"";
}

std::string clockCheckJson(const ClockCheck& check) {
    std::string text = "{\"suggestion\": ";
    // Without a finite correction the whole suggestion is null, not an object holding nulls.
    if (check.correctionMinutes && std::isfinite(*check.correctionMinutes)) {
        text += "{\"clockCorrectionMinutes\": " + jsonNumber(check.correctionMinutes) +
                ", \"uncertaintyMinutes\": " + jsonNumber(check.uncertaintyMinutes) + "}";
    } else {
        text += "null";
    }
    text += ",\n \"reason\": " + jsonString(check.reason);
    text += ",\n \"estimates\": [";
    for (std::size_t i = 0; i < check.estimates.size(); ++i) {
        // The separator precedes each entry, so no comma trails and an empty list closes as [].
        text += i == 0 ? "\n  " : ",\n  ";
        text += estimateJson(check.estimates[i]);
    }
    text += "]}\n";
    return text;
}

}  // namespace sqm::cli
