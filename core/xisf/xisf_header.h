// The header of a monolithic XISF file as this program reads and changes it: the 16-byte
// preamble ("XISF0100", the XML's length, four reserved bytes), the XML, and the unused room
// up to the first attached data block. That whole span is what an SQM write replaces; every
// byte from the first block on stays as it is. The image's keywords are the first <Image>
// element's FITSKeyword children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fits/block_reader.h"

namespace sqm {

namespace os {
class File;
class OsError;
}  // namespace os

inline constexpr std::string_view xisfSignature = "XISF0100";
inline constexpr std::size_t xisfPreambleSize = 16;
// The longest XML header read; XISF headers of real files hold a few kilobytes.
inline constexpr std::uint32_t maxXisfHeaderLength = 16u * 1024 * 1024;
// The longest span read and backed up: the header and the room a writer left behind it.
inline constexpr std::uint64_t maxXisfSpanLength = 64u * 1024 * 1024;

struct XisfKeyword {
    std::string name;
    std::string value;  // as written in the value attribute, FITS quotes included
    std::string comment;
    std::size_t begin = 0;  // the element's bytes in the span
    std::size_t end = 0;
};

struct XisfBlock {
    std::uint64_t position = 0;
    std::uint64_t size = 0;
};

// A location attribute that names an attached block: the block, and where the attribute's value
// stands as written (between its quotes) in the span.
struct XisfAttachment {
    XisfBlock block;
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};

// The first image's pixel data as its attributes state them, taken as written (empty when
// absent); the pixel sample checks and reads them, the header's other users need none.
struct XisfImageData {
    std::string geometry;      // "width:height[:...]:channels"
    std::string sampleFormat;  // "UInt16", "Float32", ...
    std::string pixelStorage;  // "Planar" (the default) or "Normal" (channels interleaved)
    std::string byteOrder;     // "little" (the default) or "big"
    std::string compression;   // "codec[+sh]:uncompressedSize[:itemSize]", empty when stored as it is
    std::string subblocks;     // "compressed,uncompressed:...", when the codec ran on pieces
    XisfBlock block;           // its attached block
};

struct XisfHeader {
    std::uint64_t spanLength = 0;  // the position of the first attached block
    std::uint32_t xmlLength = 0;
    std::vector<XisfKeyword> keywords;             // the first image's, in order
    std::map<std::string, std::string> properties;  // the first image's Property values by id
    std::vector<XisfBlock> blocks;                  // every attached block, by position
    std::vector<XisfAttachment> attachments;        // every attachment location, in document order
    // Where a keyword goes into the first image: the image element's name as written, its
    // start tag's end and its end (offsets in the span), and whether it is an empty tag.
    std::string imageName;
    std::size_t imageStartTagEnd = 0;
    std::size_t imageEnd = 0;
    bool imageEmpty = false;
    XisfImageData imageData;
};

// Whether bytes begin with the XISF signature.
bool isXisf(std::string_view bytes);

// The header at the start of bytes, which must hold at least the preamble and the XML. Throws
// sqm::Error with a German message for anything this program does not read or change: a
// header that is no well-formed XML, a DOCTYPE or entities, a signed or distributed file, an
// image without an attached block, blocks that overlap the header or each other.
XisfHeader parseXisfHeader(std::string_view bytes);

// The span of an XISF file (the known start serves the bytes it holds); also checks that
// every block lies inside the file and that expat accepts the XML (xml_check.h). Throws
// sqm::Error.
std::string readXisfSpan(const std::filesystem::path& path, const KnownStart& known);

// The header of an open XISF file of fileSize bytes, read from its start: the preamble and the
// XML, not the room behind them; also checks that every block lies inside the file. bytesRead
// grows by what was read. Throws sqm::Error.
XisfHeader readXisfHeader(os::File& file, std::uint64_t fileSize, std::uint64_t& bytesRead);

// The refusal of a file shorter than its header or its blocks say.
inline constexpr const char* xisfEndsEarlyMessage = "XISF-Datei endet vorzeitig.";

// The refusal of a file the platform could not open or read, with its error number.
[[noreturn]] void failUnreadableXisf(const os::OsError& error);

// A number of an attribute (a position, a size, a dimension): decimal digits only, no sign, no
// overflow; false for anything else.
bool xisfDecimal(std::string_view digits, std::uint64_t& value);

// The value of a FITSKeyword without its FITS quotes ('It''s' -> It's), trimmed at the end.
std::string unquotedValue(std::string_view value);

}  // namespace sqm
