#include "fits/fits_header.h"

#include "base/error.h"
#include "base/text.h"

#include <algorithm>
#include <cmath>

namespace sqm {

namespace {

// Reads a FITS string whose opening quote is text[0]. Returns the string and the index just
// behind its closing quote.
std::pair<std::string, std::size_t> quotedValue(std::string_view text, std::string_view keyword) {
    std::string value;
    std::size_t i = 1;
    while (i < text.size()) {
        if (text[i] == '\'') {
            if (i + 1 < text.size() && text[i + 1] == '\'') {
                value += '\'';
                i += 2;
                continue;
            }
            return {value, i + 1};
        }
        value += text[i];
        ++i;
    }
    throw Error("Nicht geschlossene FITS-Zeichenkette: " + std::string(keyword));
}

}  // namespace

// Every header read parses each card, so the card is cut with views and only the keyword,
// value and comment that are kept get copied.
void parseCard(FitsHeader& header, std::string_view card) {
    const std::string_view keyword = trimmed(card.substr(0, std::min<std::size_t>(card.size(), 8)));
    if (keyword.empty() || card.size() <= 8 || card[8] != '=') return;

    // The value field starts at column 11 whatever column 10 holds.
    const std::string_view text = card.size() > 10 ? trimmed(card.substr(10)) : std::string_view();
    std::string value;
    std::string_view comment;
    if (!text.empty() && text[0] == '\'') {
        auto [unquoted, end] = quotedValue(text, keyword);
        value = trimmed(unquoted);
        const std::size_t slash = text.find('/', end);
        if (slash != std::string_view::npos) comment = trimmed(text.substr(slash + 1));
    } else {
        const std::size_t slash = text.find('/');
        value = trimmed(text.substr(0, slash));
        if (slash != std::string_view::npos) comment = trimmed(text.substr(slash + 1));
    }
    const std::string key(keyword);
    header.values[key] = std::move(value);
    header.comments[key] = comment;
}

std::optional<double> numberValue(const FitsHeader& header, const std::string& keyword) {
    const auto found = header.values.find(keyword);
    if (found == header.values.end() || found->second.empty()) return std::nullopt;
    std::string text = found->second;
    return parseNumber(text);
}

std::optional<long long> wholeNumberValue(const FitsHeader& header, const std::string& keyword) {
    const std::optional<double> value = numberValue(header, keyword);
    if (!value || !(std::abs(*value) < 9.0e15) || std::floor(*value) != *value) return std::nullopt;
    return static_cast<long long>(*value);
}

}  // namespace sqm
