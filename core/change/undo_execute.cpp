#include "change/undo_execute.h"

#include <exception>
#include <string>

#include "base/error.h"
#include "change/header_backup.h"
#include "change/protocol_format.h"
#include "change/protocol_writer.h"
#include "change/undo_plan.h"
#include "files/prepared_header.h"
#include "files/rename.h"
#include "files/stamp.h"

namespace sqm {

namespace {

bool somethingExists(const std::filesystem::path& path) {
    return std::filesystem::symlink_status(path).type() != std::filesystem::file_type::not_found;
}

// The disk may have changed since planning; this re-check is what the reversal relies on.
void precheck(const PlanItem& entry, PreparedHeader& prepared) {
    if (entry.isHeaderRow) {
        prepareRestore(prepared, entry.target, entry.stamp, entry.before, entry.header, entry.payloadHash);
        return;
    }
    if (somethingExists(entry.source)) throw Error("Originalname ist inzwischen belegt.");
    const Stamp now = entry.isFolder ? folderStamp(entry.target) : fileStamp(entry.target);
    if (now != entry.stamp) throw Error("Datei oder Ordner wurde seit der Aktualisierung veraendert.");
}

void perform(PlanItem& entry, PreparedHeader& prepared) {
    if (entry.isHeaderRow) {
        prepared.commit(entry.target, entry.stamp);
        entry.note = "Urspruenglicher FITS-Header wiederhergestellt.";
    } else {
        renameNoReplace(entry.target, entry.source);
        entry.note = "Originalname wiederhergestellt.";
    }
    entry.status = ItemStatus::Restored;
}

}  // namespace

ApplyResult executeUndo(const std::filesystem::path& protocolPath, const ProgressCallback& progress) {
    ApplyResult result;
    result.protocolPath = protocolPath;
    result.items = planUndo(protocolPath);

    // Rows appended to an older protocol keep its layout, so its readers still accept it.
    ProtocolWriter protocol;
    protocol.open(protocolPath, false, newestProtocolVersion);

    for (PlanItem& entry : result.items) {
        if (entry.status != ItemStatus::Ready) {
            ++result.failed;
            continue;
        }
        const std::uint64_t id = std::stoull(entry.timeSource);
        PreparedHeader prepared;
        try {
            precheck(entry, prepared);
        } catch (const std::exception& error) {
            entry.status = ItemStatus::Failed;
            entry.note = error.what();
            ++result.failed;
            continue;
        }

        // The reversal is journalled before it happens, so an interruption leaves it visible
        // to the next undo, which then finds it done or still to do.
        try {
            protocol.writeRow(protocolUndoPlanned, id, entry, std::string());
        } catch (const std::exception& error) {
            result.stopMessage = error.what();
            break;
        }

        try {
            perform(entry, prepared);
            ++result.succeeded;
        } catch (const std::exception& error) {
            entry.status = ItemStatus::Failed;
            entry.note = error.what();
            ++result.failed;
        }

        // A failed reversal stays "UNDO_PLANNED", so the next undo of this protocol tries again.
        const bool restored = entry.status == ItemStatus::Restored;
        try {
            protocol.writeRow(restored ? protocolUndone : protocolUndoPlanned, id, entry, entry.note);
        } catch (const std::exception& error) {
            result.stopMessage = error.what();
            break;
        }
        if (progress) progress(result.succeeded + result.failed);
    }
    protocol.close();
    return result;
}

}  // namespace sqm
