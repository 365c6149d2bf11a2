/*
 * Checks a date-time text against a fixed shape by testing digits and separators at constant
 * offsets, then cuts it into parts. The parts are views into the caller's text and last no longer
 * than it does. Only the shape counts: month 99 or hour 77 passes here and is left to the caller.
 */
#include "time/timestamp_pattern.h"

#include <cstddef>

namespace sqm {
namespace {

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The length test comes first, so a position past the end answers false instead of reading beyond
// the text; the optional parts below rely on this.
bool digitsAt(std::string_view text, std::size_t position, std::size_t count) noexcept {
    if (text.size() < position + count) return false;
    for (std::size_t i = position; i < position + count; ++i) {
        if (!isDigit(text[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<GermanDateParts> matchGermanDate(std::string_view text) noexcept {
    if (!digitsAt(text, 0, 2) || text.size() < 10 || text[2] != '.' || !digitsAt(text, 3, 2) ||
        text[5] != '.' || !digitsAt(text, 6, 4)) {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(10);
    if (rest.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    return GermanDateParts{text.substr(0, 2), text.substr(3, 2), text.substr(6, 4), rest};
}

std::optional<IsoTimestampParts> matchIsoTimestamp(std::string_view text) noexcept {
    if (text.size() < 19 || !digitsAt(text, 0, 4) || text[4] != '-' || !digitsAt(text, 5, 2) ||
        text[7] != '-' || !digitsAt(text, 8, 2) ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digitsAt(text, 11, 2) ||
        text[13] != ':' || !digitsAt(text, 14, 2) || text[16] != ':' || !digitsAt(text, 17, 2)) {
        return std::nullopt;
    }
    IsoTimestampParts parts{text.substr(0, 4),  text.substr(5, 2),  text.substr(8, 2),
                            text.substr(11, 2), text.substr(14, 2), text.substr(17, 2),
                            {},                 {}};
    std::size_t position = 19;
    // A point or comma without a digit behind it is not taken as a fraction; it then reaches the
    // zone branch, which refuses the text.
    if (position < text.size() && (text[position] == '.' || text[position] == ',') &&
        digitsAt(text, position + 1, 1)) {
        std::size_t end = position + 2;
        while (end < text.size() && isDigit(text[end])) ++end;
        parts.fraction = text.substr(position, end - position);
        position = end;
    }
    if (position < text.size()) {
        const char c = text[position];
        std::size_t end = 0;
        if (c == 'Z' || c == 'z') {
            end = position + 1;
        } else if ((c == '+' || c == '-') && digitsAt(text, position + 1, 2)) {
            // With a sign at 19 in "+01:00", minutes starts at 22, moves to 23 past the colon, and
            // end becomes 25, the text's full length.
            std::size_t minutes = position + 3;
            if (minutes < text.size() && text[minutes] == ':') ++minutes;
            if (!digitsAt(text, minutes, 2)) return std::nullopt;
            end = minutes + 2;
        } else {
            return std::nullopt;
        }
        if (end != text.size()) return std::nullopt;
        parts.zone = text.substr(position);
    }
    return parts;
}

}  // namespace sqm
