#include "change/protocol_reader.h"

#include <exception>

#include "base/error.h"
#include "base/text.h"
#include "base/utf8.h"
#include "change/protocol_format.h"

namespace sqm {

namespace {

// The standard conversions: leading blanks skipped, trailing characters ignored, a text
// without digits fails with the conversion's own name as message.
std::uint64_t unsignedField(const std::string& text) { return std::stoull(text); }
std::int64_t signedField(const std::string& text) { return std::stoll(text); }

ProtocolEntry decodeRow(CsvRow& fields, int version, std::uint64_t line) {
    if (fields[0] != std::to_string(version)) throw Error("Widerspruechliche Protokollversion.");
    ProtocolEntry entry;
    entry.line = line;
    entry.status = fields[1];
    entry.id = unsignedField(fields[2]);
    PlanItem& item = entry.item;
    item.source = pathFromUtf8(fields[3]);
    item.target = pathFromUtf8(fields[4]);
    item.sqm = parseNumber(fields[5]);
    if (version >= 2) {
        const std::string& kind = fields[13];
        if (kind == "file") {
            item.isFolder = false;
        } else if (kind == "folder") {
            item.isFolder = true;
        } else if (kind == "header" && version >= 3) {
            item.isHeaderRow = true;
        } else {
            throw Error("Unbekannte Protokollart.");
        }
    }
    // A folder's identity takes the columns of a file's size, time and hash.
    Stamp& stamp = item.stamp;
    (item.isFolder ? stamp.volume : stamp.size) = unsignedField(fields[9]);
    (item.isFolder ? stamp.created : stamp.modified) = signedField(fields[10]);
    (item.isFolder ? stamp.fileIndex : stamp.contentHash) = unsignedField(fields[11]);
    if (version >= 3) {
        item.before.size = unsignedField(fields[14]);
        item.before.modified = signedField(fields[15]);
        item.before.contentHash = unsignedField(fields[16]);
        item.backupOffset = unsignedField(fields[17]);
        item.payloadHash = unsignedField(fields[18]);
    }
    return entry;
}

// Rows hold text only: a NUL byte comes from sectors a power loss left unwritten, and a row
// that holds one is not what was journalled.
bool holdsNul(const CsvRow& fields) {
    for (const std::string& field : fields) {
        if (field.find('\0') != std::string::npos) return true;
    }
    return false;
}

}  // namespace

std::vector<ProtocolEntry> decodeProtocolText(std::string text) {
    // An interrupted write leaves at most one unfinished row at the end; every row before it
    // was made durable and counts.
    const std::size_t complete = intactProtocolLength(text);
    if (complete < text.size()) {
        if (complete == 0) throw Error("Das Protokoll ist unvollstaendig.");
        text.resize(complete);
    }
    CsvTable rows = splitCsv(text, ';');
    if (rows.empty() || rows.front().empty()) throw Error("Dies ist kein Velmora-Protokoll.");
    const int version = protocolVersionOfMagic(rows.front().front());
    if (version == 0) throw Error("Dies ist kein Velmora-Protokoll.");

    std::vector<ProtocolEntry> entries;
    entries.reserve(rows.size() - 1);
    for (std::size_t index = 1; index < rows.size(); ++index) {
        const std::uint64_t line = index + 1;
        CsvRow& fields = rows[index];
        if (fields.size() != protocolFieldCount(version) || holdsNul(fields)) {
            throw Error("Protokollzeile ist unvollstaendig: " + std::to_string(line));
        }
        try {
            entries.push_back(decodeRow(fields, version, line));
        } catch (const std::exception& error) {
            throw Error("Protokollzeile " + std::to_string(line) + ": " + error.what());
        }
    }
    return entries;
}

std::vector<ProtocolEntry> decodeProtocol(const std::filesystem::path& path) {
    return decodeProtocolText(readWholeFile(path, maxProtocolBytes));
}

}  // namespace sqm
