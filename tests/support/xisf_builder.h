// XISF files as the capture programs lay them out, for tests: the XML header with the first
// image's FITSKeyword and Property elements, the room each program leaves behind it, and the
// attached blocks (the image's pixels, and a thumbnail where asked) at the positions it picks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sqm::test {

enum class XisfLayout {
    Nina,        // header plus 256 spare bytes rounded up to a multiple of 1024
    PixInsight,  // blocks aligned to 4096
    Indigo,      // blocks aligned to 2880
    Tight,       // the block right behind the XML: no room at all
};

struct XisfSpec {
    // FITSKeyword elements of the first image: name and the value attribute as written.
    std::vector<std::pair<std::string, std::string>> keywords;
    // Property elements of the first image: id and value (written as the value attribute).
    std::vector<std::pair<std::string, std::string>> properties;
    XisfLayout layout = XisfLayout::Nina;
    bool thumbnail = false;        // a second block, behind the image's
    bool iccProfile = false;       // an ICC profile's block, behind the others
    // When set, the XML is padded with a comment so that only this many bytes are left before
    // the first block, as in a header another program filled up; the blocks keep the layout.
    std::optional<std::size_t> roomLeft;
    std::string extraXml;          // more elements inside <xisf>, behind the image
    std::string imageAttributes;   // more attributes of <Image>
};

// The whole file. The image is 32 x 24 UInt16 pixels of a fixed pattern, the thumbnail 48 bytes,
// the ICC profile 300.
std::string xisfFile(const XisfSpec& spec);

// The XML header of a file (the bytes after the 16-byte preamble, of the length it names).
std::string xisfXml(const std::string& file);

// The FITSKeyword value of the first image's keyword, empty when absent, read by a plain text
// search independent of the program's reader.
std::string xisfKeywordValue(const std::string& file, const std::string& name);

}  // namespace sqm::test
