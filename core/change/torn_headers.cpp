/*
 * Undoes header writes that were cut off halfway. Protocol files are gathered from the folders and
 * their parents, each is reduced to the last row per action id, and the actions still open there
 * have their image compared with the backup. An image is rewritten only if its header region
 * proves torn, and the outcome row follows only once the old stamp is back. Errors stay local, to
 * one folder, image or protocol.
 */
#include "change/torn_headers.h"

#include <exception>
#include <map>
#include <set>

#include "base/utf8.h"
#include "change/header_backup.h"
#include "change/header_region.h"
#include "change/protocol_format.h"
#include "change/protocol_path.h"
#include "change/protocol_reader.h"
#include "change/protocol_writer.h"
#include "files/header_in_place.h"
#include "files/stamp.h"
#include "platform/platform.h"

namespace sqm {

namespace fs = std::filesystem;

namespace {

std::set<fs::path> protocolsIn(const std::vector<fs::path>& folders) {
    // A set, because sibling folders share a parent: D/a and D/b give D, D/a and D/b, so D is
    // listed once.
    std::set<fs::path> places;
    for (const fs::path& folder : folders) {
        places.insert(folder);
        if (folder.has_parent_path()) places.insert(folder.parent_path());
    }
    std::set<fs::path> protocols;
    for (const fs::path& place : places) {
        try {
            for (const os::FolderEntry& entry : os::folderEntries(place)) {
                if (entry.kind == os::PathStatus::Kind::regular && isProtocolName(entry.name)) {
                    protocols.insert(place / entry.name);
                }
            }
        } catch (const os::OsError&) {
        }
    }
    return protocols;
}

struct HeaderAction {
    PlanItem row;
    std::string status;
};

// The header actions of a protocol whose latest row leaves an in-place write unfinished.
std::map<std::uint64_t, HeaderAction> interruptedActions(const fs::path& protocol) {
    std::map<std::uint64_t, HeaderAction> latest;
    for (ProtocolEntry& entry : decodeProtocol(protocol)) {
        if (!entry.item.isHeaderRow) continue;
        // A later row replaces the earlier one with the same id: planned followed by done leaves
        // done. The filter must therefore wait until all rows are read.
        latest[entry.id] = HeaderAction{std::move(entry.item), std::move(entry.status)};
    }
    std::erase_if(latest, [](const auto& action) {
        return !interruptedInPlace(action.second.row, action.second.status);
    });
    return latest;
}

// Puts the backed-up header over a torn one; true when the image has its old stamp again.
bool restoreTorn(const fs::path& protocol, const PlanItem& row) {
    const fs::path image = row.source;
    const Stamp now = fileStamp(image);
    // Either known stamp means the header is wholly old or wholly new. An in-place write keeps the
    // length, so another size means something else changed the file.
    if (now == row.before || now == row.stamp || now.size != row.before.size) return false;
    const std::string header = readHeaderBackup(protocol, row.backupOffset, row.payloadHash);
    if (headerRegion(image, header, row) != HeaderRegion::torn) return false;
    writeHeaderInPlace(image, header, row.before.modified, [&] {
        // The backup and the header region were read after `now` was taken, so the stamp is
        // compared again.
        if (fileStamp(image) != now) throw Error("FITS-Datei wurde inzwischen veraendert; keine Header-Aktualisierung.");
    });
    return fileStamp(image) == row.before;
}

}  // namespace

std::vector<std::string> repairTornHeaders(const std::vector<fs::path>& folders) {
    std::vector<std::string> repaired;
    for (const fs::path& protocolFile : protocolsIn(folders)) {
        try {
            const auto actions = interruptedActions(protocolFile);
            // Without an open action the protocol is never opened for writing.
            if (actions.empty()) continue;
            ProtocolWriter protocol;
            protocol.open(protocolFile, false, newestProtocolVersion);
            for (const auto& [id, action] : actions) {
                try {
                    // An image that fails or needs nothing gets no row, and the next action still
                    // has its turn.
                    if (!restoreTorn(protocolFile, action.row)) continue;
                } catch (const std::exception&) {
                    continue;
                }
                // The old header is back: apply's write did not happen, undo's did.
                const std::string_view outcome = action.status == protocolPlanned ? protocolFailed : protocolUndone;
                protocol.writeRow(outcome, id, action.row, tornHeaderRestored(action.row));
                repaired.push_back(toUtf8(action.row.source) + ": " + tornHeaderRestored(action.row));
            }
        } catch (const std::exception&) {
            // A protocol this run cannot read or hold is undo's to look at.
        }
    }
    return repaired;
}

}  // namespace sqm
