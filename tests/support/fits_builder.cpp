/*
 * Assembles FITS files from text cards and raw bytes. Cards become a header unit, bytes become a
 * data unit, and fitsFile strings these pairs together; fitsImage is the short way to a file with
 * one image. Cards and data are not checked against each other, so a caller that wants a valid
 * file must make the data match BITPIX and the axes.
 */
#include "support/fits_builder.h"

#include <cstdlib>

namespace sqm::test {

namespace {

constexpr std::size_t cardSize = 80;
// One block holds 2880 / 80 = 36 cards, the END card included.
constexpr std::size_t blockSize = 2880;

// A text that already fills whole units gets nothing added, and an empty one stays empty. 320
// bytes of cards get 2560 blanks to fill a block.
std::string padded(std::string text, std::size_t unit, char fill) {
    if (const std::size_t rest = text.size() % unit; rest != 0) text.append(unit - rest, fill);
    return text;
}

// A keyword longer than 8 bytes is kept whole, which moves the "= " behind its regular place in
// columns 9 and 10.
std::string keywordField(std::string_view keyword) {
    std::string field(keyword);
    if (field.size() < 8) field.append(8 - field.size(), ' ');
    return field;
}

}  // namespace

std::string rawCard(std::string_view text) {
    // Cutting first keeps the subtraction in the next line from wrapping below zero.
    std::string result(text.substr(0, cardSize));
    result.append(cardSize - result.size(), ' ');
    return result;
}

std::string card(std::string_view keyword, std::string_view value, std::string_view comment) {
    std::string text = keywordField(keyword) + "= " + std::string(value);
    if (!comment.empty()) text += " / " + std::string(comment);
    return rawCard(text);
}

std::string fitsString(std::string_view text) {
    std::string inner;
    for (char c : text) {
        inner += c;
        if (c == '\'') inner += '\'';
    }
    // The length is taken after the quotes were doubled: IMAGE gets three blanks, O'Neil becomes
    // seven characters and gets one.
    if (inner.size() < 8) inner.append(8 - inner.size(), ' ');
    return "'" + inner + "'";
}

std::vector<std::string> primaryCards(int bitpix, const std::vector<std::uint64_t>& axes) {
    std::vector<std::string> cards = {card("SIMPLE", "T"), card("BITPIX", std::to_string(bitpix)),
                                      card("NAXIS", std::to_string(axes.size()))};
    for (std::size_t i = 0; i < axes.size(); ++i) {
        cards.push_back(card("NAXIS" + std::to_string(i + 1), std::to_string(axes[i])));
    }
    return cards;
}

std::vector<std::string> extensionCards(std::string_view type, int bitpix, const std::vector<std::uint64_t>& axes,
                                        std::uint64_t pcount, std::uint64_t gcount) {
    std::vector<std::string> cards = {card("XTENSION", fitsString(type)), card("BITPIX", std::to_string(bitpix)),
                                      card("NAXIS", std::to_string(axes.size()))};
    for (std::size_t i = 0; i < axes.size(); ++i) {
        cards.push_back(card("NAXIS" + std::to_string(i + 1), std::to_string(axes[i])));
    }
    // FITS wants PCOUNT and GCOUNT directly behind the last NAXISn, in this order.
    cards.push_back(card("PCOUNT", std::to_string(pcount)));
    cards.push_back(card("GCOUNT", std::to_string(gcount)));
    return cards;
}

std::string headerUnit(const std::vector<std::string>& cards) {
    std::string text;
    for (const std::string& c : cards) text += c;
    text += rawCard("END");
    return padded(std::move(text), blockSize, ' ');
}

std::string dataUnit(std::string_view bytes) { return padded(std::string(bytes), blockSize, '\0'); }

std::string imageData(int bitpix, const std::vector<std::uint64_t>& axes, unsigned seed) {
    // Without axes the product would stay at the size of one pixel, yet NAXIS = 0 means no data.
    if (axes.empty()) return {};
    // 16 bits with axes {8, 4} give 2 * 8 * 4 = 64 bytes; the sign of BITPIX marks floating point
    // and does not count.
    std::uint64_t count = static_cast<std::uint64_t>(std::abs(bitpix) / 8);
    for (std::uint64_t axis : axes) count *= axis;
    std::string data(count, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& byte : data) {
        // The unsigned state wraps at 32 bits by design. The next line takes its top byte, because
        // the low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return data;
}

std::string fitsFile(const std::vector<Hdu>& hdus) {
    std::string file;
    for (const Hdu& hdu : hdus) file += headerUnit(hdu.cards) + dataUnit(hdu.data);
    return file;
}

std::string fitsImage(const std::vector<std::string>& extraCards, const std::vector<std::uint64_t>& axes) {
    // Two axes make five mandatory cards, so with END up to 30 extra cards still fit into the
    // first block.
    return fitsFile({{concat(primaryCards(16, axes), extraCards), imageData(16, axes)}});
}

std::vector<std::string> concat(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

}  // namespace sqm::test
