// The header span of a FITS image read from its file and from its bytes: the preview reads the
// one, apply and the header backup the other, and both must end the span at the same byte.
#include "fits/header_span.h"
#include "support/fits_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sqm {
namespace {

using test::card;

// A tile-compressed image's table header with `fillers` cards before its ZIMAGE card.
std::string compressedWithZimageAfter(std::size_t fillers) {
    std::vector<std::string> table = test::extensionCards("BINTABLE", 8, {8, 4}, 40);
    table.push_back(card("TFIELDS", "1"));
    table.push_back(card("TTYPE1", "'COMPRESSED_DATA'"));
    table.push_back(card("TFORM1", "'1PB(10)'"));
    for (std::size_t i = 0; i < fillers; ++i) table.push_back(card("HISTNOTE", "'an older program wrote this'"));
    for (const std::string& c : {card("ZIMAGE", "T"), card("ZCMPTYPE", "'RICE_1'"), card("ZBITPIX", "16"),
                                 card("ZNAXIS", "2"), card("ZNAXIS1", "8"), card("ZNAXIS2", "4")}) {
        table.push_back(c);
    }
    return test::fitsFile({{test::primaryCards(16), ""}, {table, std::string(80, '\0')}});
}

TEST(HeaderSpan, EndsAtTheSameByteReadFromTheFileAndFromItsBytes) {
    const struct {
        const char* name;
        std::string bytes;
        std::uint64_t expected;
    } cases[] = {
        {"ZIMAGE in the table's first block", compressedWithZimageAfter(0), 2 * 2880},
        {"ZIMAGE in the table's second block", compressedWithZimageAfter(40), 3 * 2880},
        {"a plain image", test::fitsImage({}), 2880},
    };
    const test::TempFolder folder;
    for (const auto& c : cases) {
        test::writeFile(folder / "image.fits", c.bytes);
        EXPECT_EQ(readHeaderSpan(folder / "image.fits").size(), c.expected) << c.name;
        EXPECT_EQ(headerSpanLayout(c.bytes).length, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace sqm
