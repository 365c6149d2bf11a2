/*
 * Puts the SQM keyword into an XISF header and tells whether it is there already. xisfSqmSpan
 * parses the span, gathers text edits at the byte offsets the parser reports, applies them, sets
 * the length field and pads to the old size. Its own output then goes back through
 * parseXisfHeader, xisfHasSqm and checkXisfXml, so a result that does not read back ends in an
 * exception. The digits come from the FITS writer, so a FITS card and an XISF keyword spell a
 * value alike.
 */
#include "xisf/xisf_sqm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/error.h"
#include "base/text.h"
#include "fits/fits_header.h"
#include "fits/sqm_header.h"
#include "fits/sqm_writer.h"
#include "xisf/xisf_header.h"
#include "xisf/xml_check.h"

namespace sqm {
namespace {

// A primary header of no data, which the FITS writer is asked for its SQM card.
std::string emptyPrimaryHeader() {
    std::string header;
    for (const char* card : {"SIMPLE  =                    T", "BITPIX  =                    8",
                             "NAXIS   =                    0", "END"}) {
        std::string line = card;
        line.resize(fitsCardSize, ' ');
        header += line;
    }
    // The four cards fill 320 bytes; a FITS header consists of whole blocks, so spaces fill the
    // rest.
    header.resize(fitsBlockSize, ' ');
    return header;
}

std::string xmlEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

bool isWantedSqm(const XisfKeyword& keyword, double value) {
    const std::string text = unquotedValue(keyword.value);
    // An apostrophe marks a FITS string, which does not count as the number even when its content
    // would parse.
    if (text.empty() || keyword.value.find('\'') != std::string::npos) return false;
    try {
        std::string number = text;
        return std::fabs(parseNumber(number) - value) <= 1e-12 &&
               keyword.comment.find("[mag/arcsec^2]") != std::string::npos;
    } catch (const std::exception&) {
        return false;
    }
}

void putLittleEndian32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

}  // namespace

std::string sqmValueText(double value) {
    const std::string header = draftSqmHeader(emptyPrimaryHeader(), value).header;
    for (std::size_t at = 0; at + fitsCardSize <= header.size(); at += fitsCardSize) {
        if (header.compare(at, 8, "SQM     ") != 0) continue;
        // The value starts behind the eight name bytes and "= "; everything from the comment's '/'
        // on is cut, and without a '/' the whole rest stays.
        std::string text = header.substr(at + 10, fitsCardSize - 10);
        text = text.substr(0, text.find('/'));
        return trim(text);
    }
    throw Error("SQM-Wert laesst sich nicht formatieren.");
}

bool xisfHasSqm(std::string_view span, double value) {
    const XisfHeader header = parseXisfHeader(span);
    int count = 0;
    bool good = false;
    for (const XisfKeyword& keyword : header.keywords) {
        if (keyword.name != "SQM") continue;
        ++count;
        good = isWantedSqm(keyword, value);
    }
    // good holds the verdict on the last SQM keyword, which is the only one when count is 1; two
    // matching keywords still give false.
    return count == 1 && good;
}

std::string xisfSqmSpan(std::string_view span, double value) {
    const XisfHeader header = parseXisfHeader(span);
    const std::string element = "<FITSKeyword name=\"SQM\" value=\"" + sqmValueText(value) + "\" comment=\"" +
                                xmlEscaped(sqmCardComment) + "\"/>";
    // Edits as (begin, end, replacement) in the span, applied back to front.
    struct Edit {
        std::size_t begin;
        std::size_t end;
        std::string text;
    };
    std::vector<Edit> edits;
    const XisfKeyword* lastKeyword = nullptr;
    for (const XisfKeyword& keyword : header.keywords) {
        if (keyword.name == "SQM") {
            // The first SQM keyword becomes the new element; each further one gets an empty text
            // and so is deleted.
            edits.push_back({keyword.begin, keyword.end, edits.empty() ? element : std::string()});
        }
        lastKeyword = &keyword;
    }
    if (edits.empty()) {
        if (lastKeyword) {
            edits.push_back({lastKeyword->end, lastKeyword->end, element});
        } else if (header.imageEmpty) {
            // "<Image .../>" becomes "<Image ...>" + keyword + "</Image>".
            const std::size_t slash = header.imageStartTagEnd - 2;
            edits.push_back({slash, header.imageStartTagEnd, ">" + element + "</" + header.imageName + ">"});
        } else {
            edits.push_back({header.imageStartTagEnd, header.imageStartTagEnd, element});
        }
    }
    // The preamble stays in front, so the parser's offsets into the span fit this string too.
    std::string xml(span.substr(0, xisfPreambleSize + header.xmlLength));
    while (xml.size() > xisfPreambleSize && xml.back() == '\0') xml.pop_back();
    // Going from the last edit to the first keeps the offsets of the remaining edits valid, which
    // needs header.keywords in ascending order.
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
        xml.replace(edit->begin, edit->end - edit->begin, edit->text);
    }
    // The limit is the span, not the old XML length, so the new element may use up the zero
    // padding.
    if (xml.size() > header.spanLength) {
        const std::size_t missing = xml.size() - static_cast<std::size_t>(header.spanLength);
        throw XisfNoRoom("XISF-Header: SQM passt nicht vor den ersten Datenblock (" + std::to_string(missing) +
                             " Bytes zu wenig Platz); die Datei bleibt unveraendert.",
                         missing);
    }
    // The length field is bytes 8 to 11 of the preamble and counts the XML without preamble and
    // padding.
    putLittleEndian32(xml, 8, static_cast<std::uint32_t>(xml.size() - xisfPreambleSize));
    std::string result = std::move(xml);
    result.resize(static_cast<std::size_t>(header.spanLength), '\0');
    // What was written must be what this program and any XISF reader read back.
    const XisfHeader written = parseXisfHeader(result);
    if (written.spanLength != header.spanLength || !xisfHasSqm(result, value)) {
        throw Error("XISF-Header: SQM laesst sich in diesen Header nicht eindeutig schreiben.");
    }
    checkXisfXml(std::string_view(result).substr(xisfPreambleSize, written.xmlLength));
    return result;
}

}  // namespace sqm
