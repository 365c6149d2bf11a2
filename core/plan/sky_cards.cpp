#include "plan/sky_cards.h"

#include <charconv>
#include <map>

#include "base/text.h"
#include "image/header_cards.h"

namespace sqm {
namespace {

// A FITS number as the capture programs write it: an optional sign, digits, a point and an
// exponent; a decimal comma or trailing text is not one.
std::optional<double> fitsNumber(std::string_view text) {
    // std::from_chars takes a minus sign but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::string normal(text);
    for (char& c : normal) {
        // FITS allows D as exponent letter, from_chars only E: 2.15D1 becomes 2.15E1, which is
        // 21.5.
        if (c == 'D' || c == 'd') c = 'E';
    }
    double value = 0;
    const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    // Without the end check "21,5" would pass as 21, since parsing stops at the comma.
    if (result.ec != std::errc() || result.ptr != normal.data() + normal.size()) return std::nullopt;
    return value;
}

struct Card {
    std::string value;  // unquoted, trimmed
    bool quoted = false;
};

// Why the card gives no value; empty when it gives one.
std::string refusal(std::string_view keyword, const Card& card, std::optional<double>& value) {
    const std::string name(keyword);
    if (card.quoted) return name + " ist ein Text ('" + card.value + "'), keine Zahl.";
    if (card.value.empty()) return name + " hat keinen Wert.";
    value = fitsNumber(card.value);
    if (!value) return name + " = " + card.value + " ist keine Zahl.";
    // Written as a negation so that NaN, which from_chars accepts, is refused too.
    if (!(*value >= headerSkyMinimum && *value <= headerSkyMaximum)) {
        value.reset();
        // The literal is split because the e of "erhalb" would otherwise be read as another hex
        // digit.
        return name + " = " + card.value + " liegt au\xC3\x9F" "erhalb von 10 bis 25 mag/arcsec\xC2\xB2.";
    }
    return {};
}

}  // namespace

HeaderSkyValue headerSkyValue(std::string_view header) {
    // A keyword that occurs more than once keeps its last card, as FitsHeader does.
    std::map<std::string_view, Card> cards;
    forEachCard(header, [&](std::string_view card) {
        std::string_view keyword = card.substr(0, 8);
        while (!keyword.empty() && keyword.back() == ' ') keyword.remove_suffix(1);
        std::string_view known;
        for (std::string_view candidate : headerSkyKeywords) {
            if (keyword == candidate) known = candidate;
        }
        if (known.empty() || card.substr(8, 2) != "= ") return;
        try {
            FitsHeader parsed;
            parseCard(parsed, card);
            const auto found = parsed.values.find(std::string(known));
            if (found == parsed.values.end()) return;
            const std::string_view field = trimmed(card.substr(10));
            cards[known] = Card{found->second, !field.empty() && field.front() == '\''};
        } catch (...) {
            cards[known] = Card{std::string(trimmed(card.substr(10))), false};
        }
    });
    HeaderSkyValue result;
    for (std::string_view keyword : headerSkyKeywords) {
        const auto found = cards.find(keyword);
        if (found == cards.end()) continue;
        std::optional<double> value;
        const std::string why = refusal(keyword, found->second, value);
        if (!why.empty()) {
            if (!result.note.empty()) result.note += ' ';
            result.note += why + " Nicht verwendet.";
            continue;
        }
        result.value = value;
        result.keyword = std::string(keyword);
        break;
    }
    return result;
}

}  // namespace sqm
