/*
 * Parses the preamble and XML of an XISF file into an XisfHeader and reads the span in front of
 * the first data block. parseXisfHeader works on bytes alone; headerOfFile feeds it in two steps,
 * first the preamble, then the XML whose length the preamble gives, and checks the blocks against
 * the file size. readXisfSpan and readXisfHeader share that path and differ in the callback that
 * fetches bytes: one can serve them from a start already in memory, the other extends its buffer
 * and counts what it read. Offsets kept in the header count from the start of the file, not of the
 * XML.
 */
#include "xisf/xisf_header.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

#include "base/error.h"
#include "base/file_failure.h"
#include "platform/platform.h"
#include "xisf/xml_check.h"
#include "xisf/xml_scan.h"

namespace sqm {
namespace {

std::uint32_t littleEndian32(std::string_view bytes) {
    std::uint32_t value = 0;
    // Goes from the highest byte down, so the host's byte order plays no part: 00 10 00 00 gives
    // 4096. Without the cast to unsigned char a byte from 0x80 on could be sign-extended and spoil
    // the higher bits.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return value;
}

std::uint64_t decimal(std::string_view digits, const std::string& location) {
    std::uint64_t value = 0;
    if (!xisfDecimal(digits, value)) throw Error("XISF-Header: ungueltige Blockangabe '" + location + "'.");
    return value;
}

// A location attribute: an attached block is returned; inline and embedded data take no
// block; data in other files (a distributed XISF) is refused.
std::optional<XisfBlock> attachedBlock(const std::string& location) {
    if (location.starts_with("attachment:")) {
        // 11 is the length of "attachment:". "attachment:4096:1000" gives position 4096 and size
        // 1000.
        const std::string_view rest = std::string_view(location).substr(11);
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos) throw Error("XISF-Header: ungueltige Blockangabe '" + location + "'.");
        XisfBlock block{decimal(rest.substr(0, colon), location), decimal(rest.substr(colon + 1), location)};
        // Refusing a sum beyond 64 bits here lets the later checks add position and size without
        // wrapping.
        if (block.size > std::numeric_limits<std::uint64_t>::max() - block.position) {
            throw Error("XISF-Header: ungueltige Blockangabe '" + location + "'.");
        }
        return block;
    }
    if (location.starts_with("inline:") || location == "embedded") return std::nullopt;
    if (location.starts_with("url(") || location.starts_with("path(")) {
        throw Error("Verteilte XISF-Datei (Datenbloecke in eigenen Dateien) wird nicht unterstuetzt.");
    }
    throw Error("XISF-Header: unbekannte Blockangabe '" + location + "'.");
}

// Makes bytes hold at least the first length bytes of the file, from known when that reaches far
// enough. Otherwise the whole start is read again from offset 0. The file is opened on first need
// and stays open in the caller's variable for the next call.
void readInto(std::string& bytes, std::uint64_t length, const std::filesystem::path& path, const KnownStart& known,
              os::File& file) {
    if (bytes.size() >= length) return;
    if (known.bytes.size() >= length) {
        bytes.assign(known.bytes.substr(0, static_cast<std::size_t>(length)));
        return;
    }
    try {
        if (!file.isOpen()) file = os::File::openRead(path);
        file.seek(0);
        bytes.resize(static_cast<std::size_t>(length));
        if (file.readFully(bytes.data(), bytes.size()) != bytes.size()) throw Error(xisfEndsEarlyMessage);
    } catch (const os::OsError& error) {
        failUnreadableXisf(error);
    }
}

// Reads [0, length) of the file into bytes, which hold a start of it already.
using ReadStart = std::function<void(std::string& bytes, std::uint64_t length)>;

// The header of a file of fileSize bytes whose start readStart gives: preamble and XML only.
XisfHeader headerOfFile(std::string& bytes, std::uint64_t fileSize, const ReadStart& readStart) {
    if (fileSize < xisfPreambleSize) throw Error("Keine XISF-Datei (Signatur XISF0100 fehlt).");
    readStart(bytes, xisfPreambleSize);
    if (!isXisf(bytes)) throw Error("Keine XISF-Datei (Signatur XISF0100 fehlt).");
    const std::uint32_t xmlLength = littleEndian32(std::string_view(bytes).substr(8, 4));
    // The limit is applied before the second read, so a corrupt length field cannot demand a huge
    // buffer.
    if (xmlLength > maxXisfHeaderLength) {
        throw Error("XISF-Header ist unplausibel lang (" + std::to_string(xmlLength) + " Bytes).");
    }
    if (xisfPreambleSize + xmlLength > fileSize) throw Error("XISF-Header reicht ueber das Dateiende hinaus.");
    readStart(bytes, xisfPreambleSize + xmlLength);
    XisfHeader header = parseXisfHeader(bytes);
    // parseXisfHeader compares the blocks with the header and with each other only; the file size
    // is known here.
    for (const XisfBlock& block : header.blocks) {
        if (block.position + block.size > fileSize) throw Error("XISF-Datenblock liegt ausserhalb der Datei.");
    }
    return header;
}

}  // namespace

// Does not return. The catch blocks that call it rely on this and have no exit of their own behind
// the call.
void failUnreadableXisf(const os::OsError& error) {
    throw Error(fileFailure("XISF-Datei nicht lesbar", error));
}

bool isXisf(std::string_view bytes) { return bytes.starts_with(xisfSignature); }

// Accepts digits only, without sign or blanks. After a failure value may hold the digits read so
// far, so callers must look at the result first.
bool xisfDecimal(std::string_view digits, std::uint64_t& value) {
    if (digits.empty()) return false;
    value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so the next line cannot wrap. With 1844674407370955161 read
        // so far, a 5 still fits and gives the 64-bit maximum, while a 6 is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// Gives the plain text of a FITS value: 'O''Neill  ' becomes O'Neill. Blanks at the end are
// dropped with or without quotes; blanks right after the opening quote are kept.
std::string unquotedValue(std::string_view value) {
    std::size_t first = 0;
    while (first < value.size() && value[first] == ' ') ++first;
    std::string_view text = value.substr(first);
    if (text.size() >= 2 && text.front() == '\'' ) {
        // The last apostrophe closes the string and what follows it is dropped. If the opening one
        // is the only one, close is 0 and the text is taken as unquoted, apostrophe included.
        const std::size_t close = text.rfind('\'');
        if (close > 0) {
            std::string out;
            const std::string_view inner = text.substr(1, close - 1);
            for (std::size_t i = 0; i < inner.size(); ++i) {
                out += inner[i];
                // Skips the second of two adjacent apostrophes, which stand for one.
                if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
            }
            while (!out.empty() && out.back() == ' ') out.pop_back();
            return out;
        }
    }
    std::string out(text);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Builds the header from bytes that must reach at least to the end of the XML. Structure is
// checked first and the fields are filled in afterwards, so a caller gets either a complete header
// or an exception.
XisfHeader parseXisfHeader(std::string_view bytes) {
    if (bytes.size() < xisfPreambleSize || !isXisf(bytes)) throw Error("Keine XISF-Datei (Signatur XISF0100 fehlt).");
    XisfHeader header;
    header.xmlLength = littleEndian32(bytes.substr(8, 4));
    if (header.xmlLength > maxXisfHeaderLength) {
        throw Error("XISF-Header ist unplausibel lang (" + std::to_string(header.xmlLength) + " Bytes).");
    }
    // The size check at the top keeps this subtraction from wrapping below zero.
    if (header.xmlLength == 0 || bytes.size() - xisfPreambleSize < header.xmlLength) {
        throw Error("XISF-Header reicht ueber das Dateiende hinaus.");
    }
    std::string_view xml = bytes.substr(xisfPreambleSize, header.xmlLength);
    // Some writers pad the declared length with zero bytes behind the XML.
    while (!xml.empty() && xml.back() == '\0') xml.remove_suffix(1);
    const std::vector<XmlElement> elements = scanXml(xml);

    const XmlElement& root = elements.front();
    if (root.localName() != "xisf") throw Error("XISF-Header: Wurzelelement <xisf> fehlt.");
    const std::string* version = root.attribute("version");
    if (!version || *version != "1.0") {
        throw Error("XISF-Version '" + (version ? *version : std::string()) + "' wird nicht unterstuetzt.");
    }
    std::size_t image = XmlElement::noParent;
    for (std::size_t index = 0; index < elements.size(); ++index) {
        const XmlElement& element = elements[index];
        // Looked for at every depth, since a signature anywhere rules out changing the header.
        if (element.localName() == "Signature") {
            throw Error("XISF-Datei ist signiert; eine Aenderung wuerde die Signatur ungueltig machen.");
        }
        // Locations are gathered from all elements, not just the image, because the first block in
        // the file may belong to another element and all of them have to move together.
        for (const XmlAttribute& attribute : element.attributes) {
            if (attribute.name != "location") continue;
            if (const auto block = attachedBlock(attribute.value)) {
                header.blocks.push_back(*block);
                // The scanner counts from the start of the XML; adding the preamble gives offsets
                // into the span, which xisfMovedSpan uses to rewrite the positions.
                header.attachments.push_back(XisfAttachment{*block, xisfPreambleSize + attribute.valueBegin,
                                                            xisfPreambleSize + attribute.valueEnd});
            }
        }
        // Index 0 is the root, so only an Image directly below it qualifies, and the first one
        // wins.
        if (image == XmlElement::noParent && element.parent == 0 && element.localName() == "Image") image = index;
    }
    if (image == XmlElement::noParent) throw Error("XISF-Datei enthaelt kein Bild (<Image>).");
    const XmlElement& first = elements[image];
    const std::string* location = first.attribute("location");
    if (!location) throw Error("XISF-Bild ohne location-Attribut.");
    // This also guarantees that header.blocks is not empty, since the loop above has already
    // collected this location. The front() calls below depend on it.
    if (!location->starts_with("attachment:")) {
        throw Error("XISF-Bild ohne angehaengten Datenblock (location '" + *location + "') wird nicht unterstuetzt.");
    }

    // Sorted by position, so comparing neighbours is enough to find any overlap.
    // header.attachments keeps the order of the XML, which xisfMovedSpan needs for its pass from
    // back to front.
    std::sort(header.blocks.begin(), header.blocks.end(),
              [](const XisfBlock& a, const XisfBlock& b) { return a.position < b.position; });
    const std::uint64_t headerEnd = xisfPreambleSize + header.xmlLength;
    if (header.blocks.front().position < headerEnd) throw Error("XISF-Datenblock ueberlappt den Header.");
    for (std::size_t i = 1; i < header.blocks.size(); ++i) {
        const XisfBlock& before = header.blocks[i - 1];
        // Blocks may touch: after one at 4096 with 1000 bytes the next may start at 5096, but not
        // at 5095.
        if (header.blocks[i].position < before.position + before.size) {
            throw Error("XISF-Datenbloecke ueberlappen sich.");
        }
    }
    // The span is everything before the first block: preamble, XML and the spare bytes behind it,
    // which are the room a new keyword can use.
    header.spanLength = header.blocks.front().position;
    if (header.spanLength > maxXisfSpanLength) throw Error("XISF-Header mit unplausibel viel Leerraum.");

    const auto attributeText = [&](std::string_view name) {
        const std::string* value = first.attribute(name);
        return value ? *value : std::string();
    };
    header.imageData.geometry = attributeText("geometry");
    header.imageData.sampleFormat = attributeText("sampleFormat");
    header.imageData.pixelStorage = attributeText("pixelStorage");
    header.imageData.byteOrder = attributeText("byteOrder");
    header.imageData.compression = attributeText("compression");
    header.imageData.subblocks = attributeText("subblocks");
    // attachedBlock returns a block or throws for a location starting with "attachment:", so the
    // result can be dereferenced directly.
    header.imageData.block = *attachedBlock(*location);

    header.imageName = first.name;
    header.imageStartTagEnd = xisfPreambleSize + first.startTagEnd;
    header.imageEnd = xisfPreambleSize + first.end;
    header.imageEmpty = first.empty;
    for (const XmlElement& element : elements) {
        // Only direct children of the chosen image count; keywords and properties of other images
        // are passed over.
        if (element.parent != image) continue;
        if (element.localName() == "FITSKeyword") {
            const std::string* name = element.attribute("name");
            if (!name) continue;
            const std::string* value = element.attribute("value");
            const std::string* comment = element.attribute("comment");
            header.keywords.push_back(XisfKeyword{*name, value ? *value : std::string(),
                                                  comment ? *comment : std::string(), xisfPreambleSize + element.begin,
                                                  xisfPreambleSize + element.end});
        } else if (element.localName() == "Property") {
            const std::string* id = element.attribute("id");
            if (!id) continue;
            const std::string* value = element.attribute("value");
            // A value attribute wins over the element's text, and of several properties with the
            // same id the last one stays.
            header.properties[*id] = value ? *value : element.text;
        }
    }
    return header;
}

std::string readXisfSpan(const std::filesystem::path& path, const KnownStart& known) {
    os::File file;
    std::uint64_t fileSize = known.fileSize;
    // With known bytes at hand their recorded file size is used, and the file is opened only if a
    // read goes beyond them.
    if (known.bytes.empty()) {
        try {
            file = os::File::openRead(path);
            fileSize = file.size();
        } catch (const os::OsError& error) {
            failUnreadableXisf(error);
        }
    }
    std::string bytes;
    const XisfHeader header = headerOfFile(
        bytes, fileSize, [&](std::string& start, std::uint64_t length) { readInto(start, length, path, known, file); });
    // The file's XML as a full parser sees it; this program's own reader is bounded, not complete.
    checkXisfXml(std::string_view(bytes).substr(xisfPreambleSize, header.xmlLength));
    // The XML is checked before the read goes on to the first block, so a rejected header costs no
    // further reading.
    readInto(bytes, header.spanLength, path, known, file);
    bytes.resize(static_cast<std::size_t>(header.spanLength));
    return bytes;
}

// Uses the caller's open file and leaves it open. bytesRead is added to, not reset, so a caller
// can total several files. Unlike readXisfSpan it stops behind the XML and does not run
// checkXisfXml.
XisfHeader readXisfHeader(os::File& file, std::uint64_t fileSize, std::uint64_t& bytesRead) {
    std::string bytes;
    XisfHeader header = headerOfFile(bytes, fileSize, [&](std::string& start, std::uint64_t length) {
        if (start.size() >= length) return;
        const std::size_t have = start.size();
        try {
            // Only the missing part is read: the second call starts where the preamble ended
            // instead of at 0.
            file.seek(have);
            start.resize(static_cast<std::size_t>(length));
            const std::size_t got = file.readFully(start.data() + have, start.size() - have);
            // Counted before the length check, so the bytes of a read that came up short are
            // included.
            bytesRead += got;
            if (got != start.size() - have) throw Error(xisfEndsEarlyMessage);
        } catch (const os::OsError& error) {
            failUnreadableXisf(error);
        }
    });
    return header;
}

}  // namespace sqm
