#include "xisf/xisf_grow.h"

#include <algorithm>

#include "base/error.h"
#include "xisf/xisf_sqm.h"

namespace sqm {
namespace {

constexpr std::uint64_t indigoUnit = 2880;
constexpr std::uint64_t smallestPowerUnit = 512;
constexpr std::uint64_t largestPowerUnit = 4096;
// Each further try follows a position that gained a digit; positions within the span's bound
// have at most eight, so a few tries always settle it.
constexpr int maxTries = 16;

std::uint64_t roundUp(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit * unit; }

bool allMultiplesOf(const XisfHeader& header, std::uint64_t unit) {
    return std::all_of(header.blocks.begin(), header.blocks.end(),
                       [unit](const XisfBlock& block) { return block.position % unit == 0; });
}

bool onlyDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void putLittleEndian32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

// The grown span must name the same blocks, each delta further on, and end at the first of them.
void checkMoved(const XisfHeader& before, const std::string& grown, std::uint64_t delta) {
    const XisfHeader after = parseXisfHeader(grown);
    bool same = after.blocks.size() == before.blocks.size() && after.attachments.size() == before.attachments.size() &&
                after.spanLength == before.spanLength + delta && grown.size() == after.spanLength;
    for (std::size_t i = 0; same && i < before.blocks.size(); ++i) {
        same = after.blocks[i].position == before.blocks[i].position + delta &&
               after.blocks[i].size == before.blocks[i].size;
    }
    if (!same) throw Error("XISF-Header: die Datenbloecke lassen sich nicht verschieben; die Datei bleibt unveraendert.");
}

}  // namespace

// Writers align their blocks: PixInsight to 4096 bytes, N.I.N.A. to 1024 (the header and its
// spare bytes rounded up), INDIGO to FITS's 2880. Moving by a multiple of that unit keeps every
// block where the writer would have put it. 2880 when every position is a multiple of it (and
// not all of 4096 as well); else the largest power of two from 512 to 4096 dividing every
// position; else (no alignment to be seen) 4096. Larger powers are not taken: one block at
// 64 KiB says no more about the writer than one at 4 KiB, and would cost a larger move.
std::uint64_t xisfBlockAlignment(const XisfHeader& header) {
    if (allMultiplesOf(header, indigoUnit) && !allMultiplesOf(header, largestPowerUnit)) return indigoUnit;
    for (std::uint64_t unit = largestPowerUnit; unit >= smallestPowerUnit; unit /= 2) {
        if (allMultiplesOf(header, unit)) return unit;
    }
    return largestPowerUnit;
}

std::string xisfMovedSpan(std::string_view span, const XisfHeader& header, std::uint64_t delta) {
    if (header.spanLength + delta > maxXisfSpanLength) {
        throw Error("XISF-Header: fuer SQM muessten die Datenbloecke zu weit verschoben werden; die Datei bleibt "
                    "unveraendert.");
    }
    std::string xml(span.substr(0, xisfPreambleSize + header.xmlLength));
    // Back to front, so the offsets of the earlier locations still hold.
    for (auto at = header.attachments.rbegin(); at != header.attachments.rend(); ++at) {
        const std::string_view written = span.substr(at->valueBegin, at->valueEnd - at->valueBegin);
        const std::string moved = std::to_string(at->block.position + delta);
        const std::size_t colon = written.find(':', 11);
        if (written.starts_with("attachment:") && colon != std::string_view::npos &&
            onlyDigits(written.substr(11, colon - 11)) && onlyDigits(written.substr(colon + 1))) {
            xml.replace(at->valueBegin + 11, colon - 11, moved);
        } else {
            // Written with references or spaces: the value is written plainly.
            xml.replace(at->valueBegin, written.size(),
                        "attachment:" + moved + ":" + std::to_string(at->block.size));
        }
    }
    const std::uint64_t xmlLength = xml.size() - xisfPreambleSize;
    if (xmlLength > maxXisfHeaderLength) {
        throw Error("XISF-Header wuerde unplausibel lang (" + std::to_string(xmlLength) + " Bytes).");
    }
    putLittleEndian32(xml, 8, static_cast<std::uint32_t>(xmlLength));
    const auto length = static_cast<std::size_t>(header.spanLength + delta);
    if (xml.size() > length) {
        throw XisfNoRoom("XISF-Header: die Blockangaben passen nicht vor den verschobenen ersten Datenblock.",
                         xml.size() - length);
    }
    xml.resize(length, '\0');
    return xml;
}

std::string draftXisfSqmSpan(std::string_view span, double value) {
    std::size_t missing = 0;
    try {
        return xisfSqmSpan(span, value);
    } catch (const XisfNoRoom& noRoom) {
        missing = noRoom.missing;
    }
    const XisfHeader header = parseXisfHeader(span);
    const std::uint64_t unit = xisfBlockAlignment(header);
    std::uint64_t delta = roundUp(missing, unit);
    for (int attempt = 0; attempt < maxTries; ++attempt) {
        try {
            std::string grown = xisfSqmSpan(xisfMovedSpan(span, header, delta), value);
            checkMoved(header, grown, delta);
            return grown;
        } catch (const XisfNoRoom& noRoom) {
            // The moved positions took more digits than the room they made.
            delta += roundUp(noRoom.missing, unit);
        }
    }
    throw Error("XISF-Header: kein Platz fuer SQM zu finden; die Datei bleibt unveraendert.");
}

}  // namespace sqm
