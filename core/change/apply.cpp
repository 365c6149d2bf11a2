#include "change/apply.h"

#include <exception>
#include <map>
#include <string>

#include "base/error.h"
#include "base/ordered_reads.h"
#include "base/utf8.h"
#include "change/disk_outcome.h"
#include "change/folder_contents.h"
#include "plan/folder_moves.h"
#include "change/header_backup.h"
#include "change/protocol_format.h"
#include "change/protocol_path.h"
#include "change/protocol_writer.h"
#include "change/run_guard.h"
#include "change/torn_headers.h"
#include "files/header_in_place.h"
#include "files/prepared_header.h"
#include "files/rename.h"
#include "files/stamp.h"
#include "fits/sqm_header.h"
#include "fits/sqm_writer.h"
#include "plan/paths.h"
#include "plan/preview.h"
#include "platform/platform.h"

namespace sqm {

namespace {

// A journal write that fails ends the run: a change that cannot be logged must not happen.
struct JournalStopped {
    std::string message;
};

const char* const changedSincePreview = "Datei oder Ordner wurde seit der Vorschau veraendert; bitte neu pruefen.";
const char* const timeNotKeptNote =
    "Die protokollierte Aenderungszeit wurde vom Dateisystem nicht gespeichert; FITS-Header bleibt unveraendert.";
const std::string tornHeaderLeftNote =
    "FITS-Header ist nur teilweise geschrieben; Rueckgaengig stellt ihn aus der Sicherung wieder her.";

// An image's new header, composed on a reader thread ahead of its turn, or why it could not be.
struct ComposedHeader {
    std::string oldHeader;
    SqmHeader composed;
    bool grows = false;  // the new header needs another block; the copy path reads the image itself
    std::exception_ptr failure;
};

// Decided from the header alone, so an image whose header grows is read once, by the copy. A
// draft that fails leaves the decision to composing, which reports in the writer's order.
bool headerGrows(const std::string& oldHeader, double value) {
    try {
        return draftSqmHeader(oldHeader, value).header.size() != oldHeader.size();
    } catch (const std::exception&) {
        return false;
    }
}

ComposedHeader composeHeader(const PlanItem& item) {
    ComposedHeader result;
    try {
        result.oldHeader = item.header.unpack();
        result.grows = headerGrows(result.oldHeader, item.sqm);
        if (result.grows) return result;
        result.composed = composeSqmHeader(item.source, item.stamp, result.oldHeader, item.sqm);
    } catch (...) {
        result.failure = std::current_exception();
    }
    return result;
}

// Composing reads a whole image; a few at once keep a disk busy without thrashing it.
constexpr std::size_t composingReaders = 4;

const char* const headerWrittenNote = "FITS-Header: SQM gespeichert; Bilddaten unveraendert.";

class ApplyRun {
public:
    ApplyRun(ApplyResult& result, ProtocolWriter& protocol, HeaderBackup& backup)
        : result_(result), protocol_(protocol), backup_(backup), images_(result.items) {}

    enum class Outcome {
        finished,      // the item went through all its steps (whether they succeeded or not)
        leftEarly,     // failed its pre-check or header step: no progress is reported
        stopped,       // the journal failed; the run ends here
    };
    Outcome applyItem(std::size_t position, ComposedHeader& composed);

    const FolderMoves& renamedFolders() const { return renamed_; }

private:
    void precheck(PlanItem& item);
    void precheckFolder(PlanItem& item);
    // True when the rename may follow (no header needed, or the header was written).
    bool writeHeader(PlanItem& item, std::uint64_t id, ComposedHeader& composed);
    bool writeHeaderByCopy(PlanItem& item, std::uint64_t id, const std::string& header);
    bool writeHeaderOver(PlanItem& item, std::uint64_t id, const std::string& header, const SqmHeader& composed);
    void headerWritten(PlanItem& item, const Stamp& stamp, const std::string& warning);
    void rename(PlanItem& item, std::uint64_t id, bool headerWritten);
    void journal(std::string_view status, std::uint64_t id, const PlanItem& row, const std::string& note);
    void fail(PlanItem& item, std::string note);
    // A change the disk shows although its call reported an error: done, with the error kept.
    std::string warn(const PlanItem& item, const std::exception& error);

    ApplyResult& result_;
    ProtocolWriter& protocol_;
    HeaderBackup& backup_;
    ImageIndex images_;
    FolderMoves renamed_;  // the folders this run has renamed, in plan order
};

void ApplyRun::fail(PlanItem& item, std::string note) {
    item.status = ItemStatus::Failed;
    item.note = std::move(note);
    ++result_.failed;
}

std::string ApplyRun::warn(const PlanItem& item, const std::exception& error) {
    result_.warnings.push_back(toUtf8(item.source) + ": " + error.what());
    return std::string(" Warnung: ") + error.what();
}

void ApplyRun::journal(std::string_view status, std::uint64_t id, const PlanItem& row, const std::string& note) {
    try {
        protocol_.writeRow(status, id, row, note);
    } catch (const std::exception& error) {
        throw JournalStopped{error.what()};
    }
}

void ApplyRun::precheck(PlanItem& item) {
    if (item.isFolder) {
        precheckFolder(item);
    } else if (fileStamp(item.source) != item.stamp) {
        throw Error(changedSincePreview);
    }
    if (item.target != item.source && os::nameTaken(item.target)) {
        throw Error("Zielname existiert inzwischen; kein Ueberschreiben.");
    }
}

// Where a folder's creation time follows its last change, this run's own renames of the
// images inside it have moved it. The volume and file index still name the folder object, and
// the contents check proves it holds exactly the images the mean was computed from; a moved
// creation time alone then says nothing more. The stamp taken now is the one journalled.
void ApplyRun::precheckFolder(PlanItem& item) {
    const Stamp now = folderStamp(item.source);
    if (!sameFolderObject(now, item.stamp)) throw Error(changedSincePreview);
    checkFolderContents(result_.items, item, images_, renamed_);
    item.stamp = now;
}

void ApplyRun::headerWritten(PlanItem& item, const Stamp& stamp, const std::string& warning) {
    item.stamp = stamp;
    item.headerWritten = true;
    item.status = ItemStatus::Updated;
    item.note = headerWrittenNote + warning;
    ++result_.succeeded;
}

// A new header of the old one's length goes over it in place; one that needs another block
// moves the data, and the image is replaced by a rewritten copy.
bool ApplyRun::writeHeader(PlanItem& item, std::uint64_t id, ComposedHeader& composed) {
    if (composed.failure) {
        try {
            std::rethrow_exception(composed.failure);
        } catch (const std::exception& error) {
            fail(item, error.what());
            return false;
        }
    }
    if (composed.grows || composed.composed.header.size() != composed.oldHeader.size()) {
        return writeHeaderByCopy(item, id, composed.oldHeader);
    }
    return writeHeaderOver(item, id, composed.oldHeader, composed.composed);
}

bool ApplyRun::writeHeaderByCopy(PlanItem& item, std::uint64_t id, const std::string& header) {
    PreparedHeader prepared;  // discarded on every way out unless committed
    try {
        prepareSqm(prepared, item.source, item.stamp, header, item.sqm);
    } catch (const std::exception& error) {
        fail(item, error.what());
        return false;
    }

    PlanItem row = item;
    row.target = item.source;
    row.isHeaderRow = true;
    row.before = item.stamp;
    row.stamp = prepared.tempStamp;
    row.payloadHash = prepared.payloadHash;
    // The original header is durable in the backup and the rewrite is logged before the image
    // is touched, so undo can always put it back.
    try {
        row.backupOffset = backup_.append(header, prepared.payloadHash);
    } catch (const std::exception& error) {
        throw JournalStopped{error.what()};
    }
    journal(protocolPlanned, id, row, std::string());

    bool written = false;
    std::string warning;
    try {
        prepared.commit(item.source, item.stamp);
        written = true;
    } catch (const std::exception& error) {
        if (contentVisible(item.source, prepared.tempStamp)) {
            written = true;
            warning = warn(item, error);
        } else {
            fail(item, error.what());
        }
    }
    if (written) headerWritten(item, prepared.tempStamp, warning);
    journal(written ? protocolDone : protocolFailed, id, row, item.note);
    return written;
}

// The stamp the image will have is decided and journalled before the first byte is written,
// so every state a crash can leave is one the journal names: the old header (the before
// stamp), the new one (the journalled stamp), or a mix of both over the same data, which the
// payload hash recognises and undo repairs from the backup.
bool ApplyRun::writeHeaderOver(PlanItem& item, std::uint64_t id, const std::string& header,
                               const SqmHeader& composed) {
    PlanItem row = item;
    row.target = item.source;
    row.isHeaderRow = true;
    row.before = item.stamp;
    row.payloadHash = composed.payloadHash;
    const std::int64_t modified = rewrittenModificationTime(item.stamp);
    try {
        refuseProtectedFile(item.source);
        row.stamp = stampWithHeader(item.source, composed.header, modified);
        if (row.stamp.size != item.stamp.size) throw Error(changedSincePreview);
    } catch (const std::exception& error) {
        fail(item, error.what());
        return false;
    }
    try {
        row.backupOffset = backup_.append(header, composed.payloadHash);
    } catch (const std::exception& error) {
        throw JournalStopped{error.what()};
    }
    journal(protocolPlanned, id, row, std::string());

    const Stamp before = item.stamp;
    const auto unchanged = [&] {
        if (fileStamp(item.source) != before) {
            throw Error("FITS-Datei wurde inzwischen veraendert; keine Header-Aktualisierung.");
        }
    };
    std::string failure;
    bool touched = true;
    try {
        writeHeaderInPlace(item.source, composed.header, modified, unchanged);
    } catch (const HeaderNotWritten& error) {
        failure = error.what();
        touched = false;
    } catch (const std::exception& error) {
        failure = error.what();
    }

    if (failure.empty() && contentVisible(item.source, row.stamp)) {
        headerWritten(item, row.stamp, std::string());
        journal(protocolDone, id, row, item.note);
        return true;
    }
    if (failure.empty()) failure = timeNotKeptNote;
    // The disk decides: the new header complete, the old one back, or neither yet.
    if (touched && contentVisible(item.source, row.stamp)) {
        headerWritten(item, row.stamp, warn(item, Error(failure)));
        journal(protocolDone, id, row, item.note);
        return true;
    }
    if (touched) {
        try {
            writeHeaderInPlace(item.source, header, before.modified, {});
        } catch (const std::exception&) {
        }
    }
    fail(item, failure);
    if (!touched || contentVisible(item.source, before)) {
        journal(protocolFailed, id, row, item.note);
    } else {
        // Still neither: the action stays planned, and undo restores the header from the backup.
        item.note += " " + tornHeaderLeftNote;
        journal(protocolPlanned, id, row, item.note);
    }
    return false;
}

void ApplyRun::rename(PlanItem& item, std::uint64_t id, bool headerWritten) {
    journal(protocolPlanned, id, item, std::string());
    std::string warning;
    try {
        try {
            renameNoReplace(item.source, item.target);
        } catch (const std::exception& error) {
            if (!renameVisible(item.source, item.target, item.isFolder, item.stamp)) throw;
            warning = warn(item, error);
        }
        item.renameDone = true;
        item.status = ItemStatus::Updated;
        if (item.isFolder) {
            item.note = "Ordner umbenannt; Mittelwert aus " + std::to_string(item.validCount) + " Aufnahme(n).";
        } else if (headerWritten) {
            item.note = "Dateiname und FITS-Header aktualisiert; Bilddaten unveraendert.";
        } else {
            item.note = "Umbenannt; Bilddaten unveraendert.";
        }
        item.note += warning;
        // An image whose header was written has been counted once already.
        if (!headerWritten) ++result_.succeeded;
        if (item.isFolder) {
            renamed_.add(item.source, item.target);
            for (auto& folder : result_.objectFolders) folder = remapPath(folder, item.source, item.target);
            for (auto& csv : result_.csvFiles) csv = remapPath(csv, item.source, item.target);
            if (!result_.objectFolders.empty()) result_.objectFolder = result_.objectFolders.front();
            if (!result_.csvFiles.empty()) result_.csvPath = result_.csvFiles.front();
        }
    } catch (const std::exception& error) {
        fail(item, headerWritten ? "Header gespeichert; Umbenennen fehlgeschlagen: " + std::string(error.what())
                                 : std::string(error.what()));
    }
    journal(item.renameDone ? protocolDone : protocolFailed, id, item, item.note);
}

ApplyRun::Outcome ApplyRun::applyItem(std::size_t position, ComposedHeader& composed) {
    PlanItem& item = result_.items[position];
    const std::uint64_t count = result_.items.size();
    try {
        precheck(item);
    } catch (const std::exception& error) {
        fail(item, error.what());
        return Outcome::leftEarly;
    }
    try {
        bool headerWritten = false;
        if (!item.isFolder && item.headerNeedsUpdate) {
            if (!writeHeader(item, count + position, composed)) return Outcome::leftEarly;
            headerWritten = true;
        }
        if (item.target != item.source) rename(item, position, headerWritten);
    } catch (const JournalStopped& stop) {
        result_.stopMessage = stop.message;
        return Outcome::stopped;
    }
    return Outcome::finished;
}

// The protocol must not lie inside a folder this run renames.
std::filesystem::path protocolFolder(const Plan& plan) {
    const std::filesystem::path& objectFolder = plan.options.objectFolder;
    for (const PlanItem& item : plan.items) {
        if (item.isFolder && item.status == ItemStatus::Ready && item.source == objectFolder) {
            return objectFolder.parent_path();
        }
    }
    return objectFolder;
}

std::vector<std::filesystem::path> objectFoldersOf(const RunOptions& options) {
    if (!options.objectFolders.empty()) return options.objectFolders;
    return {options.objectFolder};
}

std::vector<std::filesystem::path> readyImagesOf(const std::vector<PlanItem>& items) {
    std::vector<std::filesystem::path> images;
    for (const PlanItem& item : items) {
        if (item.status == ItemStatus::Ready && !item.isFolder) images.push_back(item.source);
    }
    return images;
}

bool anythingReady(const Plan& plan) {
    for (const PlanItem& item : plan.items) {
        if (item.status == ItemStatus::Ready) return true;
    }
    return false;
}

// Where every item is after the renames this run actually made. Only folders renamed later in
// the plan than the item can have moved it.
void setFinalLocations(std::vector<PlanItem>& items, const FolderMoves& renamed,
                       const std::vector<std::size_t>& renamedPositions) {
    std::size_t nextRename = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        while (nextRename < renamedPositions.size() && renamedPositions[nextRename] <= i) ++nextRename;
        PlanItem& item = items[i];
        item.currentPath = item.target;
        if (item.target.empty()) continue;
        if (item.status == ItemStatus::Skipped || item.status == ItemStatus::Failed) item.currentPath = item.source;
        item.currentPath = renamed.followFrom(item.currentPath, nextRename);
    }
}

// Moves each item's log along with the renamed folders; logs are few, so each is moved once.
void moveCsvFiles(std::vector<PlanItem>& items, const FolderMoves& renamed) {
    if (renamed.size() == 0) return;
    std::map<std::filesystem::path, std::filesystem::path> moved;
    for (PlanItem& item : items) {
        auto entry = moved.find(item.csvFile);
        if (entry == moved.end()) entry = moved.emplace(item.csvFile, renamed.followFrom(item.csvFile)).first;
        item.csvFile = entry->second;
    }
}

}  // namespace

ApplyResult applyPlan(Plan plan, const ProgressCallback& progress) {
    verifyCsvStamps(plan);

    ApplyResult result;
    result.objectFolders = plan.options.objectFolders;
    result.objectFolder = plan.options.objectFolder;
    result.csvPath = plan.options.csvPath;
    result.csvFiles = plan.options.csvFiles;
    if (!anythingReady(plan)) throw Error("Keine Aenderungen vorhanden.");

    // A second run into the same folders would interleave its changes with this one's.
    const std::vector<os::File> holds = holdFolders(objectFoldersOf(plan.options));

    // A header an earlier run left torn is put back before anything of this run happens.
    result.warnings = repairTornHeaders(objectFoldersOf(plan.options));

    result.protocolPath = protocolPath(protocolFolder(plan));
    ProtocolWriter protocol;
    protocol.open(result.protocolPath, true, newestProtocolVersion);
    HeaderBackup backup(headersPath(result.protocolPath));
    result.items = std::move(plan.items);
    result.leftoversRemoved = removeLeftoversBeside(readyImagesOf(result.items));

    ApplyRun run(result, protocol, backup);
    std::vector<std::size_t> renamedPositions;
    // The new headers are composed ahead on reader threads, each read touching only its own
    // image; the journal and every change stay on this thread, in plan order. An image renamed
    // by an earlier item cannot be among them: a folder comes after all its images.
    std::vector<ComposedHeader> composed(result.items.size());
    const auto compose = [&](std::size_t i) {
        const PlanItem& item = result.items[i];
        if (item.status == ItemStatus::Ready && !item.isFolder && item.headerNeedsUpdate) {
            composed[i] = composeHeader(item);
        }
    };
    struct RunStopped {};
    const auto take = [&](std::size_t i) {
        if (result.items[i].status != ItemStatus::Ready) return;
        const ApplyRun::Outcome outcome = run.applyItem(i, composed[i]);
        composed[i] = ComposedHeader{};
        const PlanItem& item = result.items[i];
        if (item.isFolder && item.renameDone) renamedPositions.push_back(i);
        if (outcome == ApplyRun::Outcome::stopped) throw RunStopped{};
        if (progress && outcome == ApplyRun::Outcome::finished) progress(i + 1);
    };
    try {
        readInOrder(result.items.size(), composingReaders, compose, take);
    } catch (const RunStopped&) {
    }

    moveCsvFiles(result.items, run.renamedFolders());
    setFinalLocations(result.items, run.renamedFolders(), renamedPositions);
    backup.close();
    protocol.close();
    return result;
}

}  // namespace sqm
