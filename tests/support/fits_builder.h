// A small generator of FITS files for tests: cards, header units, data units, whole files.
// Cards are written as given, so tests can also build malformed headers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sqm::test {

// Any 80-byte card: text padded with blanks (or cut) to 80 bytes. For END, COMMENT, HISTORY,
// blank cards and deliberately malformed ones.
std::string rawCard(std::string_view text);

// A value card: keyword padded to 8 bytes, "= " and the value field as given, then
// " / " and the comment when there is one.
std::string card(std::string_view keyword, std::string_view value, std::string_view comment = {});

// A FITS string value: quoted, inner quotes doubled, padded to at least 8 characters.
std::string fitsString(std::string_view text);

// The mandatory cards of a primary header: SIMPLE = T, BITPIX, NAXIS, NAXIS1.. from axes.
std::vector<std::string> primaryCards(int bitpix = 16, const std::vector<std::uint64_t>& axes = {});

// The mandatory cards of an extension: XTENSION, BITPIX, NAXIS, NAXISn, PCOUNT, GCOUNT.
std::vector<std::string> extensionCards(std::string_view type = "IMAGE", int bitpix = 16,
                                        const std::vector<std::uint64_t>& axes = {},
                                        std::uint64_t pcount = 0, std::uint64_t gcount = 1);

// Cards followed by an END card, padded with blanks to whole 2880-byte blocks.
std::string headerUnit(const std::vector<std::string>& cards);

// Bytes padded with zeros to whole blocks; empty stays empty.
std::string dataUnit(std::string_view bytes);

// Deterministic data of bitpix/8 * product(axes) bytes (zero when axes is empty).
std::string imageData(int bitpix, const std::vector<std::uint64_t>& axes, unsigned seed = 1);

struct Hdu {
    std::vector<std::string> cards;  // without END
    std::string data;                // unpadded
};

// Every HDU as header unit followed by data unit.
std::string fitsFile(const std::vector<Hdu>& hdus);

// A one-HDU image of 16-bit values with the given axes and extra cards after the mandatory ones.
std::string fitsImage(const std::vector<std::string>& extraCards,
                      const std::vector<std::uint64_t>& axes = {8, 4});

// Concatenation of card lists, for building headers from pieces.
std::vector<std::string> concat(std::vector<std::string> first, const std::vector<std::string>& second);

}  // namespace sqm::test
