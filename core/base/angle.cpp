/*
 * Turns a written angle into signed degrees, or nullopt for anything it can't read completely.
 * parseAngle settles the sign first, from a compass letter or a leading plus or minus, then splits
 * the rest into one to three fields. Each field goes through unsignedDecimal, so a stray sign or
 * letter inside a field fails the whole text. The limit is checked last, on the signed sum.
 */
#include "base/angle.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace sqm {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ':' || c == 'd' || c == 'm' || c == 's' || c == '\'' || c == '"'; }

std::string_view trimSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<double> unsignedDecimal(std::string_view text) {
    if (text.empty() || text.size() > 32) return std::nullopt;
    bool point = false;
    bool digit = false;
    // This scan keeps out what from_chars would also take: a minus sign, an exponent, "inf" and
    // "nan".
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (isDigit(c)) {
            digit = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parseAngle(std::string_view text, double limit) {
    text = trimSpace(text);
    if (text.empty() || text.size() > 64) return std::nullopt;
    double sign = 1;
    // A compass letter at the end decides the sign as a leading sign would.
    const char last = text.back();
    bool compass = false;
    // A small "s" is left out because it marks seconds: "16d22m30s" must not turn negative. "O"
    // counts as positive, like "E".
    if (last == 'N' || last == 'n' || last == 'E' || last == 'e' || last == 'O' || last == 'o') {
        compass = true;
    } else if (last == 'S' || last == 'W' || last == 'w') {
        compass = true;
        sign = -1;
    }
    if (compass) text = trimSpace(text.substr(0, text.size() - 1));
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        if (compass) return std::nullopt;  // "-48 N" says two things
        if (text.front() == '-') sign = -1;
        text = trimSpace(text.substr(1));
    }
    // The degree sign (UTF-8) separates like a space.
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\xC2\xB0") == 0) {
            plain += ' ';
            ++i;
        } else {
            plain += text[i];
        }
    }
    // The fields are views into plain, which must stay unchanged while they are in use.
    std::vector<std::string_view> fields;
    std::string_view rest = plain;
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        // Empty pieces are dropped, so a run of separators counts as one and leading ones are
        // ignored.
        if (end > 0) fields.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
        while (!rest.empty() && isSeparator(rest.front())) rest.remove_prefix(1);
    }
    if (fields.empty() || fields.size() > 3) return std::nullopt;
    double value = 0;
    double scale = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto field = unsignedDecimal(fields[i]);
        if (!field) return std::nullopt;
        // Only the last field may carry a fraction; minutes and seconds stay below 60.
        if (i + 1 < fields.size() && fields[i].find('.') != std::string_view::npos) return std::nullopt;
        if (i > 0 && *field >= 60) return std::nullopt;
        // "48:12:30.5" adds 48 + 12/60 + 30.5/3600, about 48.20847.
        value += *field / scale;
        scale *= 60;
    }
    // Applied to the finished sum, so "-0 30 00" gives -0.5 although its first field is zero.
    value *= sign;
    if (!std::isfinite(value) || std::abs(value) > limit) return std::nullopt;
    return value;
}

}  // namespace sqm
