#include "fits/fits_header.h"

#include "base/error.h"
#include "base/text.h"

namespace sqm {

namespace {

// Reads a FITS string whose opening quote is text[0]. Returns the string and the index just
// behind its closing quote.
std::pair<std::string, std::size_t> quotedValue(const std::string& text, const std::string& keyword) {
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
    throw Error("Nicht geschlossene FITS-Zeichenkette: " + keyword);
}

}  // namespace

void parseCard(FitsHeader& header, std::string_view card) {
    const std::string keyword = trim(std::string(card.substr(0, 8)));
    if (keyword.empty() || card.size() <= 8 || card[8] != '=') return;

    // The value field starts at column 11 whatever column 10 holds.
    const std::string text = card.size() > 10 ? trim(std::string(card.substr(10))) : std::string();
    std::string value;
    std::string comment;
    if (!text.empty() && text[0] == '\'') {
        auto [unquoted, end] = quotedValue(text, keyword);
        value = std::move(unquoted);
        const std::size_t slash = text.find('/', end);
        if (slash != std::string::npos) comment = trim(text.substr(slash + 1));
    } else {
        const std::size_t slash = text.find('/');
        value = text.substr(0, slash);
        if (slash != std::string::npos) comment = trim(text.substr(slash + 1));
    }
    header.values[keyword] = trim(value);
    header.comments[keyword] = comment;
}

std::optional<double> numberValue(const FitsHeader& header, const std::string& keyword) {
    const auto found = header.values.find(keyword);
    if (found == header.values.end() || found->second.empty()) return std::nullopt;
    std::string text = found->second;
    return parseNumber(text);
}

}  // namespace sqm
