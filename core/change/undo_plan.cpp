#include "change/undo_plan.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/error.h"
#include "base/ordered_reads.h"
#include "change/disk_outcome.h"
#include "plan/folder_moves.h"
#include "change/header_backup.h"
#include "change/protocol_format.h"
#include "change/protocol_reader.h"
#include "change/header_region.h"
#include "files/stamp.h"
#include "plan/naming.h"
#include "platform/platform.h"

namespace sqm {

namespace {

bool fullyQualified(const std::filesystem::path& path) {
    // Windows wants a root name (drive or server) as well; is_absolute demands it there, and a
    // root directory keeps "C:name" (relative to the drive's current folder) out.
    return path.is_absolute() && path.has_root_directory();
}

bool lexicallyNormal(const std::filesystem::path& path) {
    // Compared as text: path equality would overlook doubled separators.
    return path.native() == path.lexically_normal().native();
}

bool sameText(const std::filesystem::path& a, const std::filesystem::path& b) { return a.native() == b.native(); }

// A hand-edited or damaged row must not make undo rename something it never renamed, so the
// new name has to be exactly the one apply computes from the logged value.
bool namesMatchLoggedValue(const PlanItem& item) {
    const std::filesystem::path& source = item.source;
    const std::filesystem::path& target = item.target;
    if (item.isHeaderRow) return sameText(target, source);
    if (item.isFolder) {
        return sameText(target, folderTargetPath(source, item.sqm, 2)) ||
               sameText(target, folderTargetPath(source, item.sqm, 1)) ||
               sameText(target, legacyFolderTargetPath(source, item.sqm));
    }
    return sameText(target, fileTargetPath(source, item.sqm));
}

void checkPaths(const PlanItem& item) {
    const std::filesystem::path& source = item.source;
    const std::filesystem::path& target = item.target;
    const bool valid = fullyQualified(source) && fullyQualified(target) && lexicallyNormal(source) &&
                       lexicallyNormal(target) && sameText(source.parent_path(), target.parent_path()) &&
                       namesMatchLoggedValue(item) && (item.isHeaderRow || !sameText(source, target)) &&
                       (item.isFolder || isFitsFile(source)) && source.has_relative_path();
    if (!valid) throw Error("Ungueltige Datei- oder Ordnerpfade im Protokoll.");
}

void checkStatus(std::string_view status) {
    if (status != protocolPlanned && status != protocolDone && status != protocolFailed &&
        status != protocolUndoPlanned && status != protocolUndone) {
        throw Error("Unbekannter Protokollstatus.");
    }
}

bool sameAction(const PlanItem& a, const PlanItem& b) {
    return sameText(a.source, b.source) && sameText(a.target, b.target) && a.isFolder == b.isFolder &&
           a.isHeaderRow == b.isHeaderRow && a.stamp == b.stamp && a.before == b.before &&
           a.backupOffset == b.backupOffset && a.payloadHash == b.payloadHash;
}

// One action of the protocol: its values as last logged and its latest status.
struct Action {
    std::uint64_t id = 0;
    PlanItem item;
    std::string status;
};

std::vector<Action> actionsOf(std::vector<ProtocolEntry> rows) {
    std::vector<Action> actions;
    std::unordered_map<std::uint64_t, std::size_t> positionOfId;
    for (ProtocolEntry& row : rows) {
        try {
            checkPaths(row.item);
            checkStatus(row.status);
            const auto [found, inserted] = positionOfId.try_emplace(row.id, actions.size());
            if (inserted) {
                actions.push_back(Action{row.id, std::move(row.item), std::move(row.status)});
                continue;
            }
            Action& action = actions[found->second];
            if (!sameAction(action.item, row.item)) throw Error("Widerspruechliche Protokollzeilen.");
            action.item = std::move(row.item);
            action.status = std::move(row.status);
        } catch (const std::exception& error) {
            throw Error("Protokollzeile " + std::to_string(row.line) + ": " + error.what());
        }
    }
    return actions;
}

Stamp stampOf(const std::filesystem::path& path, bool isFolder) {
    return isFolder ? folderStamp(path) : fileStamp(path);
}

void fail(PlanItem& entry, std::string note) {
    entry.status = ItemStatus::Failed;
    entry.note = inImageTerms(entry, std::move(note));
}

// What the disk says about one entry at the places it is checked: taken on a reader thread
// ahead of the decisions, or on the spot. A failure is kept and raised only where a decision
// needs the value, so a value never needed never fails an entry.
struct DiskReads {
    std::filesystem::path source;  // the places read
    std::filesystem::path target;
    bool sourceTaken = false;
    bool targetTaken = false;
    Stamp stamp;
    std::exception_ptr stampFailure;
    PackedBytes header;  // header entries whose file carries the applied header: the backup
    std::exception_ptr headerFailure;
    // Header entries written in place and interrupted: what the header region holds.
    std::optional<HeaderRegion> region;

    const Stamp& stampOrThrow() const {
        if (stampFailure) std::rethrow_exception(stampFailure);
        return stamp;
    }
};

DiskReads readDisk(const PlanItem& entry, std::string_view status, const std::filesystem::path& currentSource,
                   const std::filesystem::path& currentTarget, const std::filesystem::path& protocolPath) {
    DiskReads reads;
    reads.source = currentSource;
    reads.target = currentTarget;
    if (!entry.isHeaderRow) {
        reads.sourceTaken = os::nameTaken(currentSource);
        reads.targetTaken = os::nameTaken(currentTarget);
    }
    try {
        reads.stamp = entry.isHeaderRow ? fileStamp(currentTarget) : stampOf(currentTarget, entry.isFolder);
    } catch (...) {
        reads.stampFailure = std::current_exception();
    }
    if (!entry.isHeaderRow || reads.stampFailure || reads.stamp == entry.before) return reads;
    const bool interrupted = reads.stamp != entry.stamp && interruptedInPlace(entry, status) &&
                             reads.stamp.size == entry.stamp.size;
    if (reads.stamp != entry.stamp && !interrupted) return reads;
    try {
        std::string header = readHeaderBackup(protocolPath, entry.backupOffset, entry.payloadHash);
        if (interrupted) reads.region = headerRegion(currentTarget, header, entry);
        reads.header = PackedBytes(header);
    } catch (...) {
        reads.headerFailure = std::current_exception();
    }
    return reads;
}

// Decides a rename entry; false when it is left out because the object already has its old name.
bool planRename(PlanItem& entry, const DiskReads& disk, FolderMoves& moves) {
    if (disk.sourceTaken && !disk.targetTaken) return false;
    if (disk.sourceTaken) {
        fail(entry, "Originalname ist bereits belegt; kein Ueberschreiben.");
        return true;
    }
    if (disk.stampOrThrow() != entry.stamp) {
        fail(entry, "Datei oder Ordner fehlt oder wurde inzwischen veraendert.");
        return true;
    }
    // Older entries are checked where this object is now, although by the time they are
    // executed this reversal will have moved it back to its logged place.
    moves.add(entry.source, disk.target);
    entry.status = ItemStatus::Ready;
    entry.note = "Originalname wiederherstellen.";
    return true;
}

std::string tornHeaderPlannedNote(const PlanItem& entry) {
    return std::string(imageHeaderName(entry)) +
           " ist nur teilweise geschrieben; urspruenglichen Header aus der Sicherung wiederherstellen.";
}

// Decides a header entry; false when the original header is already in place.
bool planHeader(PlanItem& entry, const DiskReads& disk) {
    const Stamp now = disk.stampOrThrow();
    if (now == entry.before) return false;
    if (disk.headerFailure) std::rethrow_exception(disk.headerFailure);
    const bool interrupted = disk.region && *disk.region != HeaderRegion::dataChanged;
    if (now != entry.stamp && !interrupted) {
        fail(entry, "FITS-Datei fehlt oder wurde inzwischen veraendert.");
        return true;
    }
    entry.header = disk.header;
    entry.headerInterrupted = interrupted;
    entry.headerTorn = disk.region == HeaderRegion::torn;
    entry.status = ItemStatus::Ready;
    entry.note = entry.headerTorn ? tornHeaderPlannedNote(entry)
                                  : "Urspruenglichen " + std::string(imageHeaderName(entry)) + " wiederherstellen.";
    return true;
}

bool failedActionHappened(const PlanItem& entry, const std::filesystem::path& currentSource,
                          const std::filesystem::path& currentTarget) {
    if (entry.isHeaderRow) return contentVisible(currentTarget, entry.stamp);
    return renameVisible(currentSource, currentTarget, entry.isFolder, entry.stamp);
}

// Where each entry's object will probably be checked: where it is after the newer entries'
// reversals, assuming each of them is planned (the usual case, undoing a run that went
// through). The reads for these places are taken ahead on a pool; an entry whose real places
// differ reads again on the spot.
std::vector<std::pair<std::filesystem::path, std::filesystem::path>> likelyPlaces(const std::vector<Action>& actions) {
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> places(actions.size());
    FolderMoves moves;
    for (std::size_t i = actions.size(); i-- > 0;) {
        const Action& action = actions[i];
        if (action.status == protocolUndone || action.status == protocolFailed) continue;
        places[i] = {moves.newest(action.item.source), moves.newest(action.item.target)};
        if (!action.item.isHeaderRow) moves.add(action.item.source, places[i].second);
    }
    return places;
}

}  // namespace

std::vector<PlanItem> planUndo(const std::filesystem::path& protocolPath, std::size_t readers) {
    std::vector<Action> actions = actionsOf(decodeProtocol(protocolPath));
    const auto places = likelyPlaces(actions);
    std::vector<DiskReads> ahead(actions.size());
    const auto read = [&](std::size_t n) {
        const std::size_t i = actions.size() - 1 - n;  // newest first, the order of the decisions
        if (places[i].first.empty()) return;
        ahead[i] = readDisk(actions[i].item, actions[i].status, places[i].first, places[i].second, protocolPath);
    };

    std::vector<PlanItem> entries;
    FolderMoves moves;
    const auto decide = [&](std::size_t n) {
        const std::size_t i = actions.size() - 1 - n;
        Action& action = actions[i];
        if (action.status == protocolUndone) return;
        PlanItem entry = std::move(action.item);
        entry.actionId = action.id;
        bool keep = true;
        try {
            const std::filesystem::path currentSource = moves.newest(entry.source);
            const std::filesystem::path currentTarget = moves.newest(entry.target);
            // An action journalled as failed may still have happened (the error came after the
            // change); only the disk showing it done makes it one to reverse.
            if (action.status == protocolFailed && !failedActionHappened(entry, currentSource, currentTarget)) {
                return;
            }
            DiskReads& disk = ahead[i];
            if (places[i].first.empty() || !sameText(disk.source, currentSource) ||
                !sameText(disk.target, currentTarget)) {
                disk = readDisk(entry, action.status, currentSource, currentTarget, protocolPath);
            }
            keep = entry.isHeaderRow ? planHeader(entry, disk) : planRename(entry, disk, moves);
            disk = DiskReads{};
        } catch (const std::exception& error) {
            // A stamp, status or backup failure concerns this entry alone.
            fail(entry, error.what());
        }
        if (keep) entries.push_back(std::move(entry));
    };
    readInOrder(actions.size(), readers, read, decide);
    return entries;
}

}  // namespace sqm
