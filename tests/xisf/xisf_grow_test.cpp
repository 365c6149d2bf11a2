// An XISF header that outgrows its room: every block moves on by the same multiple of the file's
// alignment, every location names its block's new place, every other byte of the XML stays, and
// the bytes from the old first block on come out only shifted.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/error.h"
#include "image/image_header.h"
#include "image/sqm_compose.h"
#include "support/temp_folder.h"
#include "support/xisf_builder.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::XisfLayout;
using test::XisfSpec;

const std::string sqmElement =
    "<FITSKeyword name=\"SQM\" value=\"20.85\" comment=\"[mag/arcsec^2] Sky brightness (Lumerix)\"/>";

std::string spanOf(const test::TempFolder& folder, const std::string& bytes) {
    const fs::path file = folder.path() / "image.xisf";
    test::writeFile(file, bytes);
    return readImageHeader(file);
}

struct Location {
    std::uint64_t position;
    std::uint64_t size;
};

// Every attachment location in the XML, read by a plain pattern, in document order.
std::vector<Location> locationsIn(const std::string& xml) {
    static const std::regex pattern("location=\"attachment:([0-9]+):([0-9]+)\"");
    std::vector<Location> found;
    for (auto at = std::sregex_iterator(xml.begin(), xml.end(), pattern); at != std::sregex_iterator(); ++at) {
        found.push_back({std::stoull((*at)[1]), std::stoull((*at)[2])});
    }
    return found;
}

// The old XML with every attachment position moved by delta: what the new XML must be, but for
// the SQM element.
std::string movedXml(const std::string& xml, std::uint64_t delta) {
    static const std::regex pattern("attachment:([0-9]+):");
    std::string out;
    auto last = xml.cbegin();
    for (auto at = std::sregex_iterator(xml.begin(), xml.end(), pattern); at != std::sregex_iterator(); ++at) {
        out.append(last, (*at)[1].first);
        out += std::to_string(std::stoull((*at)[1]) + delta);
        last = (*at)[1].second;
    }
    out.append(last, xml.cend());
    return out;
}

std::string withoutSqm(std::string xml) {
    const std::size_t at = xml.find(sqmElement);
    if (at != std::string::npos) xml.erase(at, sqmElement.size());
    return xml;
}

struct GrowCase {
    const char* name;
    XisfLayout layout;
    std::uint64_t unit;  // every move is a multiple of it
};

class XisfGrownHeader : public testing::TestWithParam<GrowCase> {};

TEST_P(XisfGrownHeader, MovesEveryBlockByOneAlignedDistanceAndKeepsEveryOtherByte) {
    const GrowCase& c = GetParam();
    XisfSpec spec{{{"DATE-OBS", "'2024-03-09T20:30:00'"}, {"EXPTIME", "60."}}, {{"Instrument:ExposureTime", "60"}}};
    spec.layout = c.layout;
    spec.thumbnail = true;
    spec.iccProfile = true;
    spec.roomLeft = 20;
    const std::string file = test::xisfFile(spec);
    test::TempFolder folder;
    const std::string span = spanOf(folder, file);
    const std::vector<Location> before = locationsIn(test::xisfXml(file));
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(before[0].position, span.size());

    const std::string grown = draftImageSqmHeader(span, 20.85);
    ASSERT_GT(grown.size(), span.size());
    const std::uint64_t delta = grown.size() - span.size();
    EXPECT_EQ(delta % c.unit, 0u) << delta;
    EXPECT_LE(delta, 4096u) << "the smallest move that makes room";

    const std::string newXml = test::xisfXml(grown);
    EXPECT_EQ(withoutSqm(newXml), movedXml(test::xisfXml(file), delta)) << "only the positions and the keyword";
    EXPECT_EQ(grown.substr(0, 8), "XISF0100");
    EXPECT_EQ(grown.substr(12, 4), span.substr(12, 4));
    EXPECT_EQ(grown.substr(16 + newXml.size()), std::string(grown.size() - 16 - newXml.size(), '\0'));

    // The new file is the grown span and the old file's bytes from its first block on.
    const std::string written = grown + file.substr(span.size());
    const std::vector<Location> after = locationsIn(newXml);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].position, before[i].position + delta);
        EXPECT_EQ(after[i].size, before[i].size);
        EXPECT_EQ(written.substr(after[i].position, after[i].size), file.substr(before[i].position, before[i].size))
            << "block " << i;
    }
    const fs::path moved = folder.path() / "moved.xisf";
    test::writeFile(moved, written);
    EXPECT_EQ(readImageHeader(moved), grown);
    EXPECT_TRUE(imageHeaderHasSqm(grown, 20.85));
    EXPECT_EQ(draftImageSqmHeader(grown, 20.85), grown) << "the grown header now has room for the same keyword";
}

INSTANTIATE_TEST_SUITE_P(Layouts, XisfGrownHeader,
                         testing::Values(GrowCase{"Nina", XisfLayout::Nina, 1024},
                                         GrowCase{"PixInsight", XisfLayout::PixInsight, 4096},
                                         GrowCase{"Indigo", XisfLayout::Indigo, 2880},
                                         GrowCase{"NoAlignmentSeen", XisfLayout::Tight, 4096}),
                         [](const testing::TestParamInfo<GrowCase>& info) { return info.param.name; });

std::string withPreamble(const std::string& xml) {
    std::string file = "XISF0100";
    for (int i = 0; i < 4; ++i) file += static_cast<char>((xml.size() >> (8 * i)) & 0xFF);
    return file + std::string(4, '\0') + xml;
}

TEST(XisfGrownHeader, RewritesTheLocationOfEveryElementThatHasOneAndNoOtherText) {
    // A second image, a property's data block, and a location written with a character
    // reference, which comes out written plainly.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xisf version=\"1.0\">"
                      "<Image geometry=\"2:2:1\" sampleFormat=\"UInt16\" location=\"attachment:1024:8\">"
                      "<FITSKeyword name=\"OBJECT\" value=\"'attachment:1024:8'\" comment=\"\"/></Image>"
                      "<Image geometry=\"2:2:1\" sampleFormat=\"UInt16\" location=\"attachment&#58;2048:8\"/>"
                      "<Metadata><Property id=\"X:Data\" type=\"ByteArray\" location=\"attachment:3072:4\"/>"
                      "<Property id=\"X:Note\" type=\"String\">location=\"attachment:3072:4\"</Property>"
                      "</Metadata><!--";
    xml += std::string(1024 - 16 - xml.size() - 11, ' ') + "--></xisf>";
    std::string file = withPreamble(xml);
    ASSERT_EQ(file.size(), 1024u - 1);
    file.resize(1024, '\0');
    file += "AAAAAAAA";
    file.resize(2048, '\0');
    file += "BBBBBBBB";
    file.resize(3072, '\0');
    file += "CCCC";
    test::TempFolder folder;
    const std::string span = spanOf(folder, file);
    ASSERT_EQ(span.size(), 1024u);

    const std::string grown = draftImageSqmHeader(span, 20.85);
    ASSERT_EQ(grown.size(), 2048u) << "positions all multiples of 1024, one unit makes room";
    std::string expected = xml;
    expected.replace(expected.find("location=\"attachment:1024:8\""), 28, "location=\"attachment:2048:8\"");
    expected.replace(expected.find("attachment&#58;2048:8"), 21, "attachment:3072:8");
    expected.replace(expected.find("location=\"attachment:3072:4\""), 28, "location=\"attachment:4096:4\"");
    expected.insert(expected.find("</Image>"), sqmElement);
    EXPECT_EQ(test::xisfXml(grown), expected) << "the keyword's value and the property's text are no locations";
    const std::string written = grown + file.substr(span.size());
    EXPECT_EQ(written.substr(2048, 8), "AAAAAAAA");
    EXPECT_EQ(written.substr(3072, 8), "BBBBBBBB");
    EXPECT_EQ(written.substr(4096, 4), "CCCC");
}

TEST(XisfGrownHeader, IsRefusedWhereTheXmlWouldPassItsBound) {
    // An XML at the longest length read, right before its block: the keyword would take it
    // beyond, and such a header is refused rather than written.
    constexpr std::size_t bound = 16u * 1024 * 1024;
    std::string xml = "<?xml version=\"1.0\"?><xisf version=\"1.0\"><Image geometry=\"1:1:1\" sampleFormat=\"UInt8\" "
                      "location=\"attachment:" + std::to_string(16 + bound) + ":1\"></Image><!--";
    xml += std::string(bound - xml.size() - 10, ' ') + "--></xisf>";
    ASSERT_EQ(xml.size(), bound);
    std::string file = withPreamble(xml) + "x";
    test::TempFolder folder;
    const std::string span = spanOf(folder, file);
    try {
        draftImageSqmHeader(span, 20.85);
        FAIL() << "no refusal";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("unplausibel lang"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace sqm
