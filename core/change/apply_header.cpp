// The header step of an apply: the image's new header goes over the old one in place when it
// keeps its length, or the image is replaced by a rewritten copy when it needs another block.
#include <exception>
#include <string>

#include "base/error.h"
#include "change/apply_run.h"
#include "change/disk_outcome.h"
#include "change/protocol_format.h"
#include "files/header_in_place.h"
#include "files/prepared_header.h"
#include "files/stamp.h"
#include "image/sqm_compose.h"
#include "platform/platform.h"

namespace sqm {

namespace {

std::string timeNotKeptNote(const PlanItem& item) {
    return "Die protokollierte Aenderungszeit wurde vom Dateisystem nicht gespeichert; " + std::string(imageHeaderName(item)) +
           " bleibt unveraendert.";
}

std::string tornHeaderLeftNote(const PlanItem& item) {
    return std::string(imageHeaderName(item)) +
           " ist nur teilweise geschrieben; Rueckgaengig stellt ihn aus der Sicherung wieder her.";
}

// Decided from the header alone, so an image whose header grows is read once, by the copy. A
// draft that fails leaves the decision to composing, which reports in the writer's order.
bool headerGrows(const std::string& oldHeader, double value) {
    try {
        return draftImageSqmHeader(oldHeader, value).size() != oldHeader.size();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

ComposedHeader composeHeader(const PlanItem& item) {
    ComposedHeader result;
    try {
        result.oldHeader = item.header.unpack();
        result.grows = headerGrows(result.oldHeader, item.sqm);
        if (result.grows) return result;
        result.composed = composeImageSqmHeader(item.source, item.stamp, result.oldHeader, item.sqm);
    } catch (...) {
        result.failure = std::current_exception();
    }
    return result;
}

void ApplyRun::headerWritten(PlanItem& item, const Stamp& stamp, const std::string& warning) {
    item.stamp = stamp;
    item.headerWritten = true;
    item.status = ItemStatus::Updated;
    item.note = std::string(imageHeaderName(item)) + ": SQM gespeichert; Bilddaten unveraendert." + warning;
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
        prepareImageSqm(prepared, item.source, item.stamp, header, item.sqm);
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
        if (row.stamp.size != item.stamp.size) throw Error(itemChangedSincePreview);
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
    if (failure.empty()) failure = timeNotKeptNote(item);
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
        item.note += " " + tornHeaderLeftNote(item);
        journal(protocolPlanned, id, row, item.note);
    }
    return false;
}

}  // namespace sqm
