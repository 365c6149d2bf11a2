// The full XML parser's check of an XISF header: malformed and hostile headers are refused with
// the parser's reason and line, every header real writers produce passes, and neither the
// preview's read nor an SQM write lets through what the parser refuses.
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "image/image_header.h"
#include "image/sqm_compose.h"
#include "support/real_data.h"
#include "support/temp_folder.h"
#include "support/xisf_builder.h"
#include "xisf/xisf_header.h"
#include "xisf/xml_check.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::XisfLayout;

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A header of three lines: the declaration, the root's start tag, and inside it.
std::string rooted(const std::string& inside) {
    return declaration + "<xisf version=\"1.0\" xmlns=\"http://www.pixinsight.com/xisf\">\n" + inside + "</xisf>";
}

std::string billionLaughs() {
    std::string dtd = "<!DOCTYPE xisf [\n<!ENTITY lol0 \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) dtd += "&lol" + std::to_string(i - 1) + ";";
        dtd += "\">\n";
    }
    return declaration + dtd + "]>\n<xisf version=\"1.0\"><Image location=\"&lol9;\"/></xisf>";
}

// depth elements, each inside the one before.
std::string nested(int depth) {
    std::string open;
    std::string close;
    for (int i = 0; i < depth; ++i) {
        open += "<a>";
        close += "</a>";
    }
    return open + close + "\n";
}

// xml is a std::string and not a C string because one case holds a NUL byte, at which a C string
// would end.
struct MalformedCase {
    const char* name;
    std::string xml;
    const char* message;  // a part of the message
    const char* line;     // the position it names
};

class XmlCheckRefusals : public testing::TestWithParam<MalformedCase> {};

TEST_P(XmlCheckRefusals, NameTheParsersReasonAndLine) {
    const MalformedCase& c = GetParam();
    // Catches the project's Error alone; an exception of another type fails the test through
    // gtest. FAIL also leaves the test, so a header that passes does not reach the message checks.
    try {
        checkXisfXml(c.xml);
        FAIL() << "no refusal";
    } catch (const Error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(message.find(c.line), std::string::npos) << message;
        EXPECT_TRUE(message.ends_with(".")) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlCheckRefusals,
    testing::Values(
        MalformedCase{"UnclosedElement", rooted("<Image location=\"attachment:4096:16\">\n"), "mismatched tag",
                      "Zeile 4"},
        MalformedCase{"UnclosedRoot", declaration + "<xisf version=\"1.0\">\n<Image/>\n", "no element found",
                      "Zeile 4"},
        MalformedCase{"BadAttributeQuoting", rooted("<FITSKeyword name=\"A' value=\"1\"/>\n"), "not well-formed",
                      "Zeile 3"},
        MalformedCase{"UnquotedAttribute", rooted("<FITSKeyword name=A/>\n"), "not well-formed", "Zeile 3"},
        MalformedCase{"DuplicateAttribute", rooted("<FITSKeyword name=\"A\" name=\"B\"/>\n"), "duplicate attribute",
                      "Zeile 3"},
        MalformedCase{"DoubleHyphenInComment", rooted("<!-- a -- b -->\n"), "not well-formed", "Zeile 3"},
        MalformedCase{"Doctype", declaration + "<!DOCTYPE xisf>\n<xisf version=\"1.0\"/>", "DOCTYPE", "Zeile 2"},
        MalformedCase{"EntityDeclaration",
                      declaration + "<!DOCTYPE xisf [<!ENTITY a \"b\">]>\n<xisf version=\"1.0\">&a;</xisf>", "DOCTYPE",
                      "Zeile 2"},
        MalformedCase{"ExternalEntity",
                      declaration + "<!DOCTYPE xisf [<!ENTITY a SYSTEM \"file:///etc/passwd\">]>\n"
                                    "<xisf version=\"1.0\">&a;</xisf>",
                      "DOCTYPE", "Zeile 2"},
        MalformedCase{"ExternalDtd", declaration + "<!DOCTYPE xisf SYSTEM \"http://example.org/x.dtd\">\n<xisf/>",
                      "DOCTYPE", "Zeile 2"},
        MalformedCase{"BillionLaughs", billionLaughs(), "DOCTYPE", "Zeile 2"},
        MalformedCase{"UndeclaredEntity", rooted("<Property id=\"A\" value=\"&lol9;\"/>\n"), "undefined entity",
                      "Zeile 3"},
        MalformedCase{"NotUtf8", rooted("<FITSKeyword name=\"A\" value=\"\xFF\"/>\n"), "not well-formed", "Zeile 3"},
        MalformedCase{"OtherEncodingDeclaredIsStillReadAsUtf8",
                      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<xisf version=\"1.0\">\n<A b=\"caf\xE9\"/>"
                      "</xisf>",
                      "not well-formed", "Zeile 3"},
        MalformedCase{"NulInsideTheXml", rooted(std::string("<A>\0</A>\n", 9)), "not well-formed", "Zeile 3"},
        MalformedCase{"SecondRoot", rooted("") + "\n<xisf version=\"1.0\"/>", "junk after document element",
                      "Zeile 4"},
        MalformedCase{"OtherRoot", declaration + "<fits version=\"1.0\"/>", "Wurzelelement ist <fits>", "Zeile 2"},
        MalformedCase{"Empty", "", "no element found", "Zeile 1"},
        MalformedCase{"TooDeep", rooted(nested(70)), "zu tief verschachtelt", "Zeile 3"}),
    [](const testing::TestParamInfo<MalformedCase>& testCase) { return testCase.param.name; });

TEST(XmlCheck, RefusesAHeaderBeyondTheReadersBound) {
    try {
        // One byte over the bound. Blanks alone are no valid document either, so the message is
        // checked to show that the length was the reason.
        checkXisfXml(std::string(maxXisfHeaderLength + 1u, ' '));
        FAIL() << "no refusal";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("unplausibel lang"), std::string::npos) << error.what();
    }
}

TEST(XmlCheck, PassesWhatXisfWritersWriteAndThePaddingBehindIt) {
    // Covers the five predefined entities, a character reference, UTF-8 text, a comment and a root
    // with a namespace prefix. The 300 NUL bytes behind the root count as padding and must pass,
    // whereas a NUL within the XML is refused.
    for (const std::string& xml :
         {rooted("<Image geometry=\"4:2:1\" location=\"attachment:4096:16\"/>\n"),
          rooted("<Image location=\"attachment:4096:16\"><FITSKeyword name=\"OBJECT\" value=\"'M 42 &amp; &#x4D;43'\" "
                 "comment=\"&lt;&gt;&quot;&apos;\"/><Property id=\"A\" type=\"String\">caf\xC3\xA9</Property>"
                 "</Image>\n<!-- written by a test -->\n"),
          rooted("") + std::string(300, '\0'),
          declaration + "<x:xisf xmlns:x=\"http://www.pixinsight.com/xisf\" version=\"1.0\"/>"}) {
        EXPECT_NO_THROW(checkXisfXml(xml)) << xml;
    }
}

TEST(XmlCheck, PassesALargePlainHeaderThatTheExpansionLimitsMustNotMistakeForAnAttack) {
    std::string keywords;
    // Adds lines of 78 bytes until 2 MiB are reached, about 27000 of them. Each has an escaped
    // ampersand, so the parser meets that many entity references in a harmless header.
    while (keywords.size() < 2u * 1024 * 1024) {
        keywords += "<FITSKeyword name=\"HISTORY\" value=\"\" comment=\"a line of history &amp; more\"/>\n";
    }
    EXPECT_NO_THROW(checkXisfXml(rooted("<Image location=\"attachment:4194304:16\">" + keywords + "</Image>\n")));
}

TEST(XmlCheck, PassesTheCaptureProgramsLayoutsAndTheirSqmDrafts) {
    for (const XisfLayout layout : {XisfLayout::Nina, XisfLayout::PixInsight, XisfLayout::Indigo}) {
        // The spec is filled by position, so a change in the order of its fields has to be
        // followed here.
        const std::string file = test::xisfFile({{{"DATE-OBS", "'2024-03-09T20:30:00'"}, {"EXPTIME", "60."}},
                                                 {{"Observation:Time:Start", "2024-03-09T20:30:00Z"}},
                                                 layout,
                                                 true,
                                                 {},
                                                 {}});
        EXPECT_NO_THROW(checkXisfXml(test::xisfXml(file)));
        // Cuts the file down to its header, which is what the draft is made from. The draft's XML
        // then has to pass the same check as the file it came from.
        const std::string span = file.substr(0, imageHeaderLength(file));
        EXPECT_NO_THROW(checkXisfXml(test::xisfXml(draftImageSqmHeader(span, 20.85))));
    }
}

TEST(XmlCheck, PassesTheRealIndiFile) {
    const fs::path folder = test::realDataFolder();
    if (folder.empty()) GTEST_SKIP() << test::realDataAbsent;
    const std::string bytes = test::readFile(folder / "xisf" / "mountwizzard4_test.xisf");
    EXPECT_NO_THROW(checkXisfXml(test::xisfXml(bytes)));
    // The draft gets the first 8192 bytes of the file, not a span measured with imageHeaderLength
    // as in the layouts test.
    EXPECT_NO_THROW(checkXisfXml(test::xisfXml(draftImageSqmHeader(bytes.substr(0, 8192), 20.85))));
}

// Headers the program's own bounded reader lets through and the full parser refuses.
const std::string onlyExpatRefuses[] = {
    rooted("<Image location=\"attachment:4096:16\"><!-- a -- b --></Image>\n"),
    rooted("<Image location=\"attachment:4096:16\"><A\xC2\xA0/></Image>\n"),
};

// Lays out a minimal XISF file by hand: signature, XML length, four reserved zero bytes, XML from
// byte 16 on, and 16 data bytes at 4096, where the location attribute points.
std::string fileWith(const std::string& xml) {
    std::string file = "XISF0100";
    // Writes the length with its lowest byte first: 300 is 0x12C and becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) file += static_cast<char>((xml.size() >> (8 * i)) & 0xFF);
    file += std::string(4, '\0') + xml;
    // Pads with zeros up to the data block. It would also cut a longer XML, so xml may have at
    // most 4080 bytes.
    file.resize(4096, '\0');
    return file + std::string(16, '\x01');
}

TEST(XmlCheck, ThePreviewsReadRefusesWhatTheParserRefuses) {
    // One header has a double hyphen inside a comment, the other a no-break space (C2 A0) in a
    // tag, which XML counts neither as white space nor as part of a name.
    for (const std::string& xml : onlyExpatRefuses) {
        // Confirms the premise that the bounded reader accepts the header; otherwise the refusal
        // below might come from there and say nothing about the parser.
        ASSERT_NO_THROW(parseXisfHeader(fileWith(xml))) << "the own reader lets it through";
        test::TempFolder folder;
        const fs::path path = folder.path() / "image.xisf";
        test::writeFile(path, fileWith(xml));
        try {
            readImageHeader(path);
            FAIL() << "no refusal: " << xml;
        } catch (const Error& error) {
            // The "XML-Parser:" prefix shows that the refusal came from the full parser.
            EXPECT_NE(std::string(error.what()).find("XML-Parser: not well-formed"), std::string::npos)
                << error.what();
        }
    }
}

TEST(XmlCheck, AnSqmDraftIsNeverMadeOfXmlTheParserRefuses) {
    for (const std::string& xml : onlyExpatRefuses) {
        // Keeps the padded header and leaves off the 16 data bytes, since a draft is made from the
        // header span alone.
        const std::string span = fileWith(xml).substr(0, 4096);
        try {
            // The refusal has to come from the drafting call itself, so no changed header is
            // handed back that could be written to a file.
            draftImageSqmHeader(span, 20.85);
            FAIL() << "no refusal: " << xml;
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find("XML-Parser: not well-formed"), std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace sqm
