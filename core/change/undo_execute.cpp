#include "change/undo_execute.h"

#include <exception>
#include <string>

#include "base/error.h"
#include "base/utf8.h"
#include "change/disk_outcome.h"
#include "change/header_backup.h"
#include "change/protocol_format.h"
#include "change/protocol_writer.h"
#include "change/run_guard.h"
#include "change/undo_plan.h"
#include "files/prepared_header.h"
#include "files/rename.h"
#include "files/stamp.h"
#include "platform/platform.h"

namespace sqm {

namespace {

// The disk may have changed since planning; this re-check is what the reversal relies on.
void precheck(const PlanItem& entry, PreparedHeader& prepared) {
    if (entry.isHeaderRow) {
        prepareRestore(prepared, entry.target, entry.stamp, entry.before, entry.header.unpack(), entry.payloadHash);
        return;
    }
    if (os::nameTaken(entry.source)) throw Error("Originalname ist inzwischen belegt.");
    const Stamp now = entry.isFolder ? folderStamp(entry.target) : fileStamp(entry.target);
    if (now != entry.stamp) throw Error("Datei oder Ordner wurde seit der Aktualisierung veraendert.");
}

// Returns the warning of a reversal the disk shows done although its call reported an error.
std::string perform(PlanItem& entry, PreparedHeader& prepared) {
    std::string warning;
    try {
        if (entry.isHeaderRow) {
            prepared.commit(entry.target, entry.stamp);
        } else {
            renameNoReplace(entry.target, entry.source);
        }
    } catch (const std::exception& error) {
        const bool happened = entry.isHeaderRow ? contentVisible(entry.target, entry.before)
                                                : renameVisible(entry.target, entry.source, entry.isFolder, entry.stamp);
        if (!happened) throw;
        warning = error.what();
    }
    entry.note = entry.isHeaderRow ? "Urspruenglicher FITS-Header wiederhergestellt." : "Originalname wiederhergestellt.";
    if (!warning.empty()) entry.note += " Warnung: " + warning;
    entry.status = ItemStatus::Restored;
    return warning;
}

// Where the images of the entries are once every reversal has run: under their old names.
std::vector<std::filesystem::path> imagesOf(const std::vector<PlanItem>& entries) {
    std::vector<std::filesystem::path> images;
    for (const PlanItem& entry : entries) {
        if (!entry.isFolder) images.push_back(entry.source);
    }
    return images;
}

}  // namespace

ApplyResult executeUndo(const std::filesystem::path& protocolPath, const ProgressCallback& progress) {
    ApplyResult result;
    result.protocolPath = protocolPath;

    // The protocol is held before it is read: a run still writing it would otherwise add rows
    // this plan never saw. Rows appended to an older protocol keep its layout, so its readers
    // still accept it.
    ProtocolWriter protocol;
    protocol.open(protocolPath, false, newestProtocolVersion);
    result.items = planUndo(protocolPath);

    for (PlanItem& entry : result.items) {
        if (entry.status != ItemStatus::Ready) {
            ++result.failed;
            continue;
        }
        const std::uint64_t id = entry.actionId.value_or(0);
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
            const std::string warning = perform(entry, prepared);
            if (!warning.empty()) result.warnings.push_back(toUtf8(entry.target) + ": " + warning);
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
    // Interrupted runs leave their temporary copies beside the images; once the reversals are
    // done, the images' folders have their old names again.
    result.leftoversRemoved = removeLeftoversBeside(imagesOf(result.items));
    protocol.close();
    return result;
}

}  // namespace sqm
