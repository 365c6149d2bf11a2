#include "change/protocol_writer.h"

#include <vector>

#include "base/error.h"
#include "base/file_failure.h"
#include "base/text.h"
#include "base/utf8.h"
#include "change/protocol_format.h"
#include "plan/naming.h"
#include "time/instant.h"

namespace sqm {

namespace {

const char* const notDurable = "Protokoll konnte nicht dauerhaft geschrieben werden. Vorgang gestoppt.";

std::vector<std::string> rowFields(int version, std::string_view status, std::uint64_t id,
                                   const PlanItem& item, const std::string& note) {
    if (version == 1 && item.isFolder) throw Error("Altes Dateiprotokoll unterstuetzt keine Ordner.");
    if (version < 3 && item.isHeaderRow) throw Error("Header benoetigt ein V3-Protokoll.");

    std::vector<std::string> fields;
    fields.reserve(protocolFieldCount(version));
    fields.push_back(std::to_string(version));
    fields.emplace_back(status);
    fields.push_back(std::to_string(id));
    fields.push_back(toUtf8(item.source));
    fields.push_back(toUtf8(item.target));
    fields.push_back(formatProtocolSqm(item.sqm, version));
    fields.push_back(item.hasReading ? formatUtc(item.exposureTime) : std::string());
    fields.push_back(item.hasReading ? formatUtc(item.readingTime) : std::string());
    fields.push_back(formatFixed(item.gap, 3));
    // A folder's identity takes the columns of a file's size, time and hash.
    const Stamp& stamp = item.stamp;
    fields.push_back(std::to_string(item.isFolder ? stamp.volume : stamp.size));
    fields.push_back(std::to_string(item.isFolder ? stamp.created : stamp.modified));
    fields.push_back(std::to_string(item.isFolder ? stamp.fileIndex : stamp.contentHash));
    fields.push_back(note);
    if (version >= 2) fields.emplace_back(item.isHeaderRow ? "header" : item.isFolder ? "folder" : "file");
    if (version >= 3) {
        fields.push_back(std::to_string(item.before.size));
        fields.push_back(std::to_string(item.before.modified));
        fields.push_back(std::to_string(item.before.contentHash));
        fields.push_back(std::to_string(item.backupOffset));
        fields.push_back(std::to_string(item.payloadHash));
    }
    return fields;
}

}  // namespace

std::string protocolInUseMessage(const std::filesystem::path& path) {
    return "Das Protokoll " + toUtf8(path) +
           " wird gerade von einem anderen Velmora-Vorgang benutzt. Bitte warten, bis dieser beendet ist.";
}

std::string protocolHeldMessage(const std::filesystem::path& path, const std::string& cause) {
    return "Protokoll ist in einem anderen Programm geoeffnet und kann nicht geschrieben werden (" + cause +
           "): " + toUtf8(path);
}

void ProtocolWriter::open(const std::filesystem::path& path, bool create, int version) {
    close();
    broken_ = false;
    unfinishedTailAt_.reset();
    if (create && protocolVersionOfMagic("VELMORA_V" + std::to_string(version)) == 0) {
        throw Error("Unbekannte Protokollversion.");
    }
    version_ = version;
    try {
        handle_ = os::File::openDurable(path, create);
    } catch (const os::OsError& error) {
        if (error.code() == os::File::seekFailedCode) throw Error("Protokollende konnte nicht gefunden werden.");
        if (error.code() == os::File::inUseCode) throw Error(protocolInUseMessage(path));
        if (error.cause() == os::OsError::Cause::heldByAnotherProgram) {
            throw Error(protocolHeldMessage(path, os::errorLabel(error.code())));
        }
        throw Error(withErrorNumber("Protokoll kann nicht sicher geschrieben werden", error) + ".");
    }

    if (!create) {
        try {
            openExisting(path);
        } catch (...) {
            close();
            throw;
        }
        return;
    }

    // The header line goes out in one write; if it cannot be made durable, nothing has been
    // journalled yet, so the half-made file is ours to remove rather than leave a protocol
    // that no reader accepts.
    try {
        writeLine("\xEF\xBB\xBF" + csvLine(protocolHeaderFields(version_)));
    } catch (...) {
        close();
        os::removeFileQuietly(path);
        throw Error(notDurable);
    }
}

void ProtocolWriter::openExisting(const std::filesystem::path& path) {
    std::string text = readWholeFile(path, maxProtocolBytes);

    const std::size_t firstLf = text.find('\n');
    std::string headerLine = text.substr(0, firstLf);
    const CsvTable header = splitCsv(headerLine, ';');
    if (header.empty() || header.front().empty()) throw Error("Protokollkopf fehlt.");
    const int fileVersion = protocolVersionOfMagic(header.front().front());
    if (fileVersion == 0) throw Error("Unbekannte Protokollversion.");
    version_ = fileVersion;

    // An interrupted write left part of a row behind, cut off or with sectors of zeros; rows
    // appended after it would be merged with it or follow a row no reader trusts, so it goes
    // before anything new is written. The cut waits for the first new row, so opening a
    // protocol that is then refused as a whole changes nothing.
    const std::size_t complete = intactProtocolLength(text);
    if (complete == text.size()) return;
    if (complete == 0) throw Error("Protokoll besitzt keine vollstaendige Kopfzeile.");
    unfinishedTailAt_ = complete;
}

void ProtocolWriter::cutUnfinishedTail() {
    if (!unfinishedTailAt_) return;
    try {
        handle_.truncate(*unfinishedTailAt_);
        handle_.flush();
        os::durableStepDone();
    } catch (const os::OsError&) {
        throw Error("Unvollstaendiges Protokollende konnte nicht bereinigt werden.");
    }
    unfinishedTailAt_.reset();
}

void ProtocolWriter::writeRow(std::string_view status, std::uint64_t id, const PlanItem& item,
                              const std::string& note) {
    const std::string line = csvLine(rowFields(version_, status, id, item, note));
    if (broken_ || !handle_.isOpen()) throw Error(notDurable);
    cutUnfinishedTail();
    try {
        writeLine(line);
    } catch (...) {
        broken_ = true;
        throw Error(notDurable);
    }
}

// One write call per line, so a crash leaves at most one incomplete line at the end, which
// the next append cuts off and every reader ignores.
void ProtocolWriter::writeLine(const std::string& line) {
    if (handle_.write(line.data(), line.size()) != line.size()) throw Error(notDurable);
    handle_.flush();
    os::durableStepDone();
}

}  // namespace sqm
