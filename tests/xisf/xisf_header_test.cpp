// XISF headers read and changed behind the image seam: the span up to the first block, the first
// image's keywords as cards, the exposure's instant with the time properties standing in, the
// SQM keyword edited as text, and every file this program must not touch refused.
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "image/image_header.h"
#include "image/image_time.h"
#include "image/sqm_compose.h"
#include "plan/site_cards.h"
#include "plan/sky_cards.h"
#include "support/real_data.h"
#include "support/temp_folder.h"
#include "support/xisf_builder.h"
#include "time/instant.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::XisfLayout;
using test::XisfSpec;

// Goes through a real file because readImageHeader takes a path. A second call with the same
// folder overwrites the first image. An Error from the reader passes through to the caller, which
// the refusal tests rely on.
std::string spanOf(const test::TempFolder& folder, const std::string& bytes) {
    const fs::path file = folder.path() / "image.xisf";
    test::writeFile(file, bytes);
    return readImageHeader(file);
}

// Expected instants come from the program's own parser, so both sides of a comparison share its
// unit and scale; a mistake of the parser common to both would not show here.
double utc(const char* text) {
    std::string copy = text;
    return parseTimestamp(copy, TimeBase::Utc);
}

TEST(XisfRealFile, IndiFileReadsItsSpanCardsAndTimeAndTakesSqmInPlace) {
    const fs::path folder = test::realDataFolder();
    if (folder.empty()) GTEST_SKIP() << test::realDataAbsent;
    const fs::path file = folder / "xisf" / "mountwizzard4_test.xisf";
    const std::string bytes = test::readFile(file);

    const std::string span = readImageHeader(file);
    ASSERT_EQ(span.size(), 8192u) << "the span ends at the one block";
    EXPECT_EQ(span, bytes.substr(0, 8192));
    // Two ways to the same length: this one works on bytes already in memory, readImageHeader on
    // the file.
    EXPECT_EQ(imageHeaderLength(bytes), 8192u);
    EXPECT_FALSE(isPlainFitsSpan(span));

    const std::string cards = imageCardsOf(span);
    const auto site = siteCards(cards);
    EXPECT_NE(std::find(site.begin(), site.end(), std::pair<std::string, std::string>{"SITELAT", "48.1331"}), site.end());
    // The file must start without a sky value, otherwise the checks after the draft would prove
    // nothing about the inserted keyword.
    EXPECT_FALSE(headerSkyValue(cards).value);

    const ReferenceTime reference = readImageExposureTime(file, {FitsTimeBase::Automatic, true}, {});
    EXPECT_EQ(reference.sourceText, "FITSKeyword DATE-OBS + EXPTIME/2");
    // The middle of the exposure is asked for, so half the exposure time, 0.5, is added to the
    // start.
    EXPECT_DOUBLE_EQ(reference.instant, utc("2026-03-13T16:01:26.232") + 0.5);
    // An XISF file has no HDUs; -1 stands in the place of an HDU number.
    EXPECT_EQ(reference.hdu, -1);

    const std::string drafted = draftImageSqmHeader(span, 20.85);
    // Equal length means that the block can stay at 8192 and only the span has to be written.
    ASSERT_EQ(drafted.size(), span.size());
    EXPECT_TRUE(imageHeaderHasSqm(drafted, 20.85));
    EXPECT_FALSE(imageHeaderHasSqm(span, 20.85));
    EXPECT_EQ(test::xisfKeywordValue(drafted, "SQM"), "20.85");
}

struct TimeCase {
    const char* name;
    XisfSpec spec;
    // True asks for the middle of the exposure, false for the start as it is recorded.
    bool middle;
    const char* source;
    const char* instant;  // UTC
};

class XisfTimes : public testing::TestWithParam<TimeCase> {};

// Each case runs the whole way from the spec through a file on disk to the reference time. The
// source text is compared in full, so a right instant taken from the wrong keyword or property
// still fails.
TEST_P(XisfTimes, ComeFromKeywordsOrTheirStandInPropertiesAndSayWhich) {
    const TimeCase& c = GetParam();
    test::TempFolder folder;
    const fs::path file = folder.path() / "image.xisf";
    test::writeFile(file, test::xisfFile(c.spec));
    const ReferenceTime reference = readImageExposureTime(file, {FitsTimeBase::Automatic, c.middle}, {});
    EXPECT_EQ(reference.sourceText, c.source);
    EXPECT_DOUBLE_EQ(reference.instant, utc(c.instant));
}

// The values are chosen so that each source leads to its own instant. EndProperty takes 120/2 = 60
// seconds off 20:32:00 and gets 20:31:00. In KeywordsWinOverProperties the keywords give 20:30:00
// + 10/2 = 20:30:05, while the properties would give 23:05:00. The case names become parts of test
// names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, XisfTimes,
    testing::Values(
        TimeCase{"QuotedAsNinaWritesThem",
                 {{{"DATE-OBS", "'2024-03-09T20:30:00'"}, {"EXPTIME", "60."}}},
                 true, "FITSKeyword DATE-OBS + EXPTIME/2", "2024-03-09T20:30:30"},
        TimeCase{"UnquotedAsIndiWritesThem",
                 {{{"DATE-OBS", "2024-03-09T20:30:00"}, {"EXPTIME", "60"}}},
                 true, "FITSKeyword DATE-OBS + EXPTIME/2", "2024-03-09T20:30:30"},
        TimeCase{"StartOnly", {{{"DATE-OBS", "2024-03-09T20:30:00"}}}, false, "FITSKeyword DATE-OBS",
                 "2024-03-09T20:30:00"},
        TimeCase{"PropertiesAlone",
                 {{}, {{"Observation:Time:Start", "2024-03-09T20:30:00Z"}, {"Instrument:ExposureTime", "120"}}},
                 true, "Property Observation:Time:Start + Property Instrument:ExposureTime/2", "2024-03-09T20:31:00"},
        TimeCase{"EndProperty",
                 {{}, {{"Observation:Time:End", "2024-03-09T20:32:00Z"}, {"Instrument:ExposureTime", "120"}}},
                 true, "Property Observation:Time:End - Property Instrument:ExposureTime/2", "2024-03-09T20:31:00"},
        TimeCase{"KeywordTimeAndPropertyDuration",
                 {{{"DATE-OBS", "'2024-03-09T20:30:00'"}}, {{"Instrument:ExposureTime", "30"}}},
                 true, "FITSKeyword DATE-OBS + Property Instrument:ExposureTime/2", "2024-03-09T20:30:15"},
        TimeCase{"KeywordsWinOverProperties",
                 {{{"DATE-OBS", "'2024-03-09T20:30:00'"}, {"EXPTIME", "10"}},
                  {{"Observation:Time:Start", "2024-03-09T23:00:00Z"}, {"Instrument:ExposureTime", "600"}}},
                 true, "FITSKeyword DATE-OBS + EXPTIME/2", "2024-03-09T20:30:05"}),
    [](const testing::TestParamInfo<TimeCase>& info) { return info.param.name; });

TEST(XisfCards, SkyQualityAndSiteCardsReadAsInFits) {
    test::TempFolder folder;
    // The values mix the forms a keyword can have: quoted text, bare numbers, and bare text with
    // an apostrophe inside, which must not upset the cards made from it.
    const std::string span = spanOf(folder, test::xisfFile({{{"DATE-OBS", "'2024-03-09T20:30:00'"},
                                                              {"MPSAS", "21.37"},
                                                              {"SITELAT", "'+48 08 00'"},
                                                              {"SITELONG", "11.58"},
                                                              {"OBJECT", "M 42 (it's big)"}}}));
    const std::string cards = imageCardsOf(span);
    // The keywords come back as FITS cards of 80 characters without line ends, so any other length
    // means that a card was cut or overfilled.
    ASSERT_EQ(cards.size() % 80, 0u);
    const HeaderSkyValue sky = headerSkyValue(cards);
    ASSERT_TRUE(sky.value);
    EXPECT_DOUBLE_EQ(*sky.value, 21.37);
    EXPECT_EQ(sky.keyword, "MPSAS");
    const auto site = siteCards(cards);
    ASSERT_EQ(site.size(), 2u);
    // The quotes around the value in the XML are gone, and the sexagesimal text is kept as
    // written, not converted to degrees.
    EXPECT_EQ(site[0], (std::pair<std::string, std::string>{"SITELAT", "+48 08 00"}));
    EXPECT_EQ(site[1], (std::pair<std::string, std::string>{"SITELONG", "11.58"}));
}

// The XML without the SQM element the writer put in: what must equal the old XML byte for byte.
std::string withoutSqm(std::string xml) {
    // Has to match the writer's element character for character. If the writer spells it
    // otherwise, nothing is erased and the comparison with the old XML fails, which is what the
    // caller wants.
    const std::string element = "<FITSKeyword name=\"SQM\" value=\"20.85\" comment=\"[mag/arcsec^2] Sky brightness (Lumerix)\"/>";
    const std::size_t at = xml.find(element);
    if (at != std::string::npos) xml.erase(at, element.size());
    return xml;
}

TEST(XisfSqm, IsInsertedAsTextBehindTheLastKeywordWithEveryOtherByteKept) {
    // Tight is left out because it has no room, and the header would have to grow. The element
    // takes 89 bytes, which the 256 spare bytes of Nina hold in any case.
    for (const XisfLayout layout : {XisfLayout::Nina, XisfLayout::PixInsight, XisfLayout::Indigo}) {
        test::TempFolder folder;
        const std::string file = test::xisfFile({{{"DATE-OBS", "'2024-03-09T20:30:00'"}, {"EXPTIME", "60."}},
                                                 {{"Instrument:ExposureTime", "60"}}, layout, true});
        const std::string span = spanOf(folder, file);
        const std::string drafted = draftImageSqmHeader(span, 20.85);
        ASSERT_EQ(drafted.size(), span.size());
        const std::string oldXml = test::xisfXml(span);
        const std::string newXml = test::xisfXml(drafted);
        EXPECT_EQ(withoutSqm(newXml), oldXml);
        // The two comparisons belong together: a missing SQM gives npos, which passes this one but
        // fails the next.
        EXPECT_LT(newXml.find("name=\"EXPTIME\""), newXml.find("name=\"SQM\""));
        EXPECT_LT(newXml.find("name=\"SQM\""), newXml.find("<Property"));
        EXPECT_EQ(drafted.substr(0, 8), "XISF0100");
        // Bytes 8 to 11 hold the length of the XML and change with the insertion, so only the
        // signature before them and the reserved bytes behind them are compared.
        EXPECT_EQ(drafted.substr(12, 4), span.substr(12, 4));
        // The longer XML takes its space from the zeros behind it; what is left up to the first
        // block must still be zero.
        EXPECT_EQ(drafted.substr(16 + newXml.size()), std::string(span.size() - 16 - newXml.size(), '\0'));
        EXPECT_TRUE(imageHeaderHasSqm(drafted, 20.85));
        EXPECT_EQ(draftImageSqmHeader(drafted, 20.85), drafted) << "writing the same value again changes nothing";
    }
}

TEST(XisfSqm, ReplacesAnEarlierSqmKeywordAndDropsFurtherOnes) {
    test::TempFolder folder;
    const std::string span = spanOf(folder, test::xisfFile({{{"SQM", "19.5"}, {"DATE-OBS", "'2024-03-09T20:30:00'"},
                                                              {"SQM", "'18'"}}}));
    const std::string drafted = draftImageSqmHeader(span, 20.85);
    const std::string xml = test::xisfXml(drafted);
    // The first and the last match are equal also when there is no match at all; the checks below
    // rule that out.
    EXPECT_EQ(xml.find("name=\"SQM\""), xml.rfind("name=\"SQM\"")) << "one SQM keyword";
    EXPECT_LT(xml.find("name=\"SQM\""), xml.find("DATE-OBS")) << "in the place of the first";
    EXPECT_TRUE(imageHeaderHasSqm(drafted, 20.85));
    EXPECT_FALSE(imageHeaderHasSqm(span, 19.5)) << "two SQM keywords are not the wanted one";
}

// The file is put together by hand because xisfFile writes an opening and a closing Image tag, and
// this case needs a self-closing one.
TEST(XisfSqm, GoesIntoAnImageWithoutKeywordsEvenAnEmptyTag) {
    const std::string header = "<?xml version=\"1.0\"?><xisf version=\"1.0\"><Image geometry=\"1:1:1\" "
                               "sampleFormat=\"UInt8\" location=\"attachment:4096:1\" /></xisf>";
    std::string file = "XISF0100";
    for (int i = 0; i < 4; ++i) file += static_cast<char>((header.size() >> (8 * i)) & 0xFF);
    file += std::string(4, '\0') + header;
    file.resize(4096, '\0');
    file += 'x';
    // Only the span is passed on, without the block, and no file is involved.
    const std::string drafted = draftImageSqmHeader(file.substr(0, 4096), 20.85);
    // The slash of the empty tag goes and the blank before it stays, so the new element follows
    // directly behind the opened tag.
    EXPECT_NE(test::xisfXml(drafted).find("location=\"attachment:4096:1\" ><FITSKeyword name=\"SQM\" value=\"20.85\""),
              std::string::npos);
    EXPECT_TRUE(imageHeaderHasSqm(drafted, 20.85));
}

struct RefusalCase {
    const char* name;
    std::string bytes;
    const char* message;  // a part of the message
};

// The declared length is separate from the XML so that a file can claim more than it holds.
std::string withHeader(const std::string& xml, std::size_t fileSize, std::uint32_t declaredLength) {
    std::string file = "XISF0100";
    for (int i = 0; i < 4; ++i) file += static_cast<char>((declaredLength >> (8 * i)) & 0xFF);
    file += std::string(4, '\0') + xml;
    // A size smaller than the content, such as 0, means no padding; it never cuts the XML.
    file.resize(std::max(fileSize, file.size()), '\0');
    return file;
}

// The honest form, with the true length. The default of 8192 bytes leaves room for the block at
// 4096 that imageXml names by default.
std::string withHeader(const std::string& xml, std::size_t fileSize = 8192) {
    return withHeader(xml, fileSize, static_cast<std::uint32_t>(xml.size()));
}

// The defaults describe a consistent image: 4 x 2 samples of 2 bytes are the 16 bytes of the
// block. A case then breaks one thing through its argument. The text in before lands between the
// XML declaration and the root element, where a DOCTYPE belongs.
std::string imageXml(const std::string& inside, const std::string& imageAttributes = " location=\"attachment:4096:16\"",
                     const std::string& before = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + before + "<xisf version=\"1.0\"><Image geometry=\"4:2:1\" "
           "sampleFormat=\"UInt16\"" + imageAttributes + ">" + inside + "</Image></xisf>";
}

class XisfRefusals : public testing::TestWithParam<RefusalCase> {};

// Reading and drafting stand in the same try block, so it does not matter which of them refuses.
// An exception of another type is not caught here and fails the test.
TEST_P(XisfRefusals, NameTheReasonInGerman) {
    const RefusalCase& c = GetParam();
    test::TempFolder folder;
    try {
        const std::string span = spanOf(folder, c.bytes);
        draftImageSqmHeader(span, 20.85);
        FAIL() << "no refusal";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
}

// The block cases count on the file size of 8192: 8000 + 500 ends at 8500, behind the file;
// position 20 lies inside the XML, which starts at 16; the thumbnail at 4100 to 4103 lies inside
// the image's 4096 to 4111. HugeHeaderLength also reaches beyond its file, yet expects the message
// about the length, so the bound must be tested before the file's end.
INSTANTIATE_TEST_SUITE_P(
    Cases, XisfRefusals,
    testing::Values(
        RefusalCase{"HeaderBeyondTheFile", withHeader(imageXml(""), 0, 100000), "ueber das Dateiende"},
        RefusalCase{"HugeHeaderLength", withHeader(imageXml(""), 0, 0xFFFFFFF0u), "unplausibel lang"},
        RefusalCase{"Doctype",
                    withHeader(imageXml("", " location=\"attachment:4096:16\"",
                                        "<!DOCTYPE xisf [<!ENTITY a \"aaaaaaaaaa\">]>")),
                    "DOCTYPE"},
        RefusalCase{"EntityReference", withHeader(imageXml("<FITSKeyword name=\"A\" value=\"&a;\"/>")), "Entity 'a'"},
        RefusalCase{"Signed",
                    withHeader("<?xml version=\"1.0\"?><xisf version=\"1.0\"><Image geometry=\"4:2:1\" "
                               "location=\"attachment:4096:16\"></Image><Signature/></xisf>"),
                    "signiert"},
        RefusalCase{"Distributed", withHeader(imageXml("", " location=\"path(@header_dir/a.xisb):0:16\"")),
                    "Verteilte XISF"},
        RefusalCase{"ImageWithoutLocation", withHeader(imageXml("", "")), "ohne location"},
        RefusalCase{"InlineImage", withHeader(imageXml("", " location=\"inline:base64\"")), "ohne angehaengten"},
        RefusalCase{"BlockBeyondTheFile", withHeader(imageXml("", " location=\"attachment:8000:500\"")),
                    "ausserhalb der Datei"},
        RefusalCase{"BlockOverTheHeader", withHeader(imageXml("", " location=\"attachment:20:16\"")),
                    "ueberlappt den Header"},
        RefusalCase{"OverlappingBlocks",
                    withHeader(imageXml("<Thumbnail geometry=\"1:1:1\" location=\"attachment:4100:4\"/>")),
                    "ueberlappen sich"},
        RefusalCase{"UnclosedElement", withHeader(imageXml("<FITSKeyword name=\"A\">")), "kein gueltiges XML"},
        RefusalCase{"WrongEndTag", withHeader(imageXml("</Img>")), "kein gueltiges XML"},
        RefusalCase{"NotUtf8", withHeader(imageXml("<FITSKeyword name=\"A\" value=\"\xFF\"/>")), "kein UTF-8"},
        RefusalCase{"OtherEncoding",
                    withHeader(std::string(imageXml("")).replace(imageXml("").find("UTF-8"), 5, "ISO-8859-1")),
                    "nicht UTF-8"},
        RefusalCase{"NoImage", withHeader("<?xml version=\"1.0\"?><xisf version=\"1.0\"></xisf>"), "kein Bild"},
        RefusalCase{"WrongSignature", std::string("XISF0200") + std::string(100, '\0'), "Signatur XISF0100"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace sqm
