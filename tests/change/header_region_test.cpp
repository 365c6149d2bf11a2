// The verdict on an image whose header write in place was cut short, for headers of every
// length: a header longer than the stamp's bytes can be torn where the stamp does not look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "change/header_region.h"
#include "files/header_in_place.h"
#include "files/stamp.h"
#include "image/sqm_compose.h"
#include "support/fits_builder.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

using test::TempFolder;
using test::writeFile;

struct RegionCase {
    const char* name;
    std::size_t commentCards;  // padding cards that make the header long
    bool tornFromBehindTheStamp;
};

class TornHeaders : public testing::TestWithParam<RegionCase> {};

TEST_P(TornHeaders, TheWholeSpanDecidesWhetherTheOldTheNewOrAMixIsInPlace) {
    std::vector<std::string> cards = test::primaryCards(16, {8, 4});
    // The new header differs from the old one in its first sector (the checksums) and in its
    // last (the SQM card before END), so a write torn between them leaves neither.
    cards.push_back(test::card("CHECKSUM", test::fitsString("0000000000000000")));
    cards.push_back(test::card("DATASUM", test::fitsString("0")));
    cards.push_back(test::card("DATE-OBS", test::fitsString("2024-06-10T21:00:00")));
    for (std::size_t i = 0; i < GetParam().commentCards; ++i) cards.push_back(test::rawCard("COMMENT padding"));
    const std::string oldHeader = test::headerUnit(cards);
    const std::string data = test::dataUnit(test::imageData(16, {8, 4}));
    const std::string newHeader = draftSqmHeader(oldHeader, 20.85).header;
    ASSERT_EQ(newHeader.size(), oldHeader.size()) << "the card fits: written in place";

    TempFolder folder;
    const std::filesystem::path image = folder / "a.fits";
    writeFile(image, newHeader + data);
    PlanItem row;
    row.isHeaderRow = true;
    row.sqm = 20.85;
    row.payloadHash = hashFrom(image, newHeader.size());
    row.stamp = fileStamp(image);

    EXPECT_EQ(headerRegion(image, oldHeader, row), HeaderRegion::newHeader);
    writeFile(image, oldHeader + data);
    EXPECT_EQ(headerRegion(image, oldHeader, row), HeaderRegion::oldHeader);
    // The first sectors new, the last old: a power cut in the middle of the write.
    const std::size_t cut = GetParam().tornFromBehindTheStamp ? 65536 + 512 : 512;
    writeFile(image, newHeader.substr(0, cut) + oldHeader.substr(cut) + data);
    EXPECT_EQ(headerRegion(image, oldHeader, row), HeaderRegion::torn);
    writeFile(image, newHeader + data.substr(0, data.size() - 1) + "x");
    EXPECT_EQ(headerRegion(image, oldHeader, row), HeaderRegion::dataChanged);
}

INSTANTIATE_TEST_SUITE_P(Lengths, TornHeaders,
                         testing::Values(RegionCase{"OneBlock", 20, false},
                                         // 26 blocks: 74,880 bytes, beyond the stamp's 64 KiB.
                                         RegionCase{"LongerThanTheStampTornInside", 26 * 36 - 20, false},
                                         RegionCase{"LongerThanTheStampTornBehindIt", 26 * 36 - 20, true}),
                         [](const testing::TestParamInfo<RegionCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace sqm
