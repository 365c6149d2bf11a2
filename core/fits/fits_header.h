// The parsed value cards of one FITS header and the structural arithmetic that sizes an HDU.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sqm {

inline constexpr std::uint64_t fitsBlockSize = 2880;
inline constexpr std::uint64_t fitsCardSize = 80;
inline constexpr std::uint64_t fitsCardsPerBlock = fitsBlockSize / fitsCardSize;

// The value cards of one HDU. Keys are compared bytewise; a keyword that occurs more than
// once keeps its last card's value and comment.
struct FitsHeader {
    std::map<std::string, std::string> values;    // unquoted, trimmed value text
    std::map<std::string, std::string> comments;  // text after "/", trimmed; empty when none
};

// The END card as the standard writes it: "END" and five blanks in the first eight columns. A
// card " END" or "END=" is none for every reader here.
inline bool isEndCard(std::string_view card) noexcept { return card.substr(0, 8) == "END     "; }

// CFITSIO reads a card's keyword up to its first blank, "=" or NUL, and ends a header at the
// first keyword END: at "END=…" or "END\0…" too, so that before such a card it sees another
// header than the readers here do. Where CFITSIO opens a file, such a header is refused.
inline bool endsHeaderInCfitsio(std::string_view card) noexcept {
    return card.starts_with("END") && (card.size() == 3 || card[3] == ' ' || card[3] == '=' || card[3] == '\0');
}

// Calls visit(card) for every 80-byte card of the header before its END card, in order, and
// returns that END card's offset, or std::string_view::npos when the bytes hold none. The one
// walk over cards that every header reader takes, so that none ends a header elsewhere.
template <class Visit>
std::size_t forEachCard(std::string_view header, Visit&& visit) {
    for (std::size_t offset = 0; offset + fitsCardSize <= header.size(); offset += fitsCardSize) {
        const std::string_view card = header.substr(offset, fitsCardSize);
        if (isEndCard(card)) return offset;
        visit(card);
    }
    return std::string_view::npos;
}

// Adds one card (normally 80 bytes) to the header. Only cards with a keyword and "=" in
// column 9 count; COMMENT, HISTORY, HIERARCH, CONTINUE and blank cards are ignored.
void parseCard(FitsHeader& header, std::string_view card);

// Absent when the keyword is missing or its value is empty; a malformed value is an error.
std::optional<double> numberValue(const FitsHeader& header, const std::string& keyword);

// A whole number below 9e15 in magnitude; absent when the keyword is missing or empty or its
// value is no such number; a malformed value is an error.
std::optional<long long> wholeNumberValue(const FitsHeader& header, const std::string& keyword);

// A structural count: an integer from 0 to 1e16 (the fallback when the keyword is absent).
std::uint64_t structureValue(const FitsHeader& header, const std::string& keyword, double fallback);

std::uint64_t checkedMultiply(std::uint64_t a, std::uint64_t b);

// Bytes of data of one HDU, without the fill to a whole block. Takes the HDU's own header,
// never one with inherited primary keywords.
std::uint64_t hduDataSize(const FitsHeader& header);

}  // namespace sqm
