#include "change/undo_execute.h"

#include <exception>
#include <span>
#include <string>

#include "base/error.h"
#include "base/ordered_reads.h"
#include "files/header_in_place.h"
#include "base/utf8.h"
#include "change/disk_outcome.h"
#include "change/header_backup.h"
#include "change/header_region.h"
#include "change/protocol_format.h"
#include "change/protocol_writer.h"
#include "change/run_guard.h"
#include "change/undo_plan.h"
#include "files/prepared_header.h"
#include "files/rename.h"
#include "files/stamp.h"
#include "plan/folder_moves.h"
#include "platform/platform.h"

namespace sqm {

namespace {

// Hashing reads a whole image; a few at once keep a disk busy without thrashing it.
constexpr std::size_t hashingReaders = 4;

// A header is put back in place when it is as long as the one now on the image: the image
// has kept its size, so only the header bytes differ. Otherwise the data moved, and the image
// is replaced by a restored copy.
bool restoresInPlace(const PlanItem& entry) { return headerWrittenInPlace(entry); }

// What the checks before a reversal found, the payload's hash taken ahead on a reader thread.
struct Checked {
    Stamp now;  // header entries restored in place: the image's stamp when hashed
    std::uint64_t payloadHash = 0;
    std::exception_ptr failure;
};

Checked readAt(const std::filesystem::path& image, const PlanItem& entry) {
    Checked checked;
    try {
        checked.now = fileStamp(image);
        checked.payloadHash = hashFrom(image, entry.header.size());
    } catch (...) {
        checked.failure = std::current_exception();
    }
    return checked;
}

// Read ahead, the image may still be under a name that a newer entry's reversal is about to
// take back (placeAhead); the stamp and the hash do not depend on the name.
Checked readAhead(const PlanItem& entry, const std::filesystem::path& placeAhead) {
    if (entry.status != ItemStatus::Ready || !restoresInPlace(entry)) return {};
    Checked checked = readAt(entry.target, entry);
    if (checked.failure && placeAhead != entry.target) checked = readAt(placeAhead, entry);
    return checked;
}

// Where each entry's object is before any of these entries is reversed: its logged place moved
// by the renames of the newer entries, which come first.
std::vector<std::filesystem::path> placesBefore(std::span<const PlanItem> entries) {
    std::vector<std::filesystem::path> places;
    FolderMoves moves;
    for (const PlanItem& entry : entries) {
        places.push_back(moves.newest(entry.target));
        if (!entry.isHeaderRow && entry.status == ItemStatus::Ready) moves.add(entry.source, places.back());
    }
    return places;
}

// The disk may have changed since planning; this re-check is what the reversal relies on.
void precheck(const PlanItem& entry, PreparedHeader& prepared, const Checked& checked) {
    if (restoresInPlace(entry)) {
        if (checked.failure) std::rethrow_exception(checked.failure);
        // An interrupted write left neither stamp; the payload hash shows the data intact.
        const bool expected = checked.now == entry.stamp || (entry.headerInterrupted && checked.now.size == entry.stamp.size);
        if (!expected || fileStamp(entry.target) != checked.now) {
            throw Error("FITS-Datei wurde inzwischen veraendert; keine Header-Aktualisierung.");
        }
        if (checked.payloadHash != entry.payloadHash) {
            throw Error("Bilddaten oder weitere HDUs wurden veraendert; Header wird nicht zurueckgesetzt.");
        }
        return;
    }
    if (entry.isHeaderRow) {
        prepareRestore(prepared, entry.target, entry.stamp, entry.before, entry.header.unpack(), entry.payloadHash);
        return;
    }
    if (os::nameTaken(entry.source)) throw Error("Originalname ist inzwischen belegt.");
    const Stamp now = entry.isFolder ? folderStamp(entry.target) : fileStamp(entry.target);
    if (now != entry.stamp) throw Error("Datei oder Ordner wurde seit der Aktualisierung veraendert.");
}

// The backed-up header over the current one, with the time the image had before apply. Only
// while the image is still what the checks saw.
void restoreInPlace(const PlanItem& entry, const Stamp& checkedStamp) {
    const std::string header = entry.header.unpack();
    writeHeaderInPlace(entry.target, header, entry.before.modified, [&] {
        if (fileStamp(entry.target) != checkedStamp) {
            throw Error("FITS-Datei wurde inzwischen veraendert; keine Header-Aktualisierung.");
        }
    });
    if (fileStamp(entry.target) != entry.before) {
        throw Error("Wiederhergestellter Header stimmt nicht mit dem Original ueberein.");
    }
}

// Returns the warning of a reversal the disk shows done although its call reported an error.
std::string perform(PlanItem& entry, PreparedHeader& prepared, const Checked& checked) {
    std::string warning;
    try {
        if (restoresInPlace(entry)) {
            restoreInPlace(entry, checked.now);
        } else if (entry.isHeaderRow) {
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
    if (entry.headerTorn) {
        entry.note = tornHeaderRestored(entry);
    } else {
        entry.note = entry.isHeaderRow ? "Urspruenglicher " + std::string(imageHeaderName(entry)) + " wiederhergestellt."
                                    : "Originalname wiederhergestellt.";
    }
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

    // The payload hashes of headers restored in place are taken ahead on reader threads; every
    // decision and change stays on this thread, newest first.
    std::vector<Checked> ahead(result.items.size());
    struct UndoStopped {};
    const auto take = [&](std::size_t i) {
        PlanItem& entry = result.items[i];
        Checked checked = std::move(ahead[i]);
        // An image a newer reversal renamed back was read ahead under the name it had then,
        // or changed since: it is read again where it is now.
        if (restoresInPlace(entry) && entry.status == ItemStatus::Ready &&
            (checked.failure || !contentVisible(entry.target, checked.now))) {
            checked = readAt(entry.target, entry);
        }
        if (entry.status != ItemStatus::Ready) {
            ++result.failed;
            return;
        }
        const std::uint64_t id = entry.actionId.value_or(0);
        PreparedHeader prepared;
        try {
            precheck(entry, prepared, checked);
        } catch (const std::exception& error) {
            entry.status = ItemStatus::Failed;
            entry.note = inImageTerms(entry, error.what());
            ++result.failed;
            return;
        }

        // The reversal is journalled before it happens, so an interruption leaves it visible
        // to the next undo, which then finds it done or still to do.
        try {
            protocol.writeRow(protocolUndoPlanned, id, entry, std::string());
        } catch (const std::exception& error) {
            result.stopMessage = error.what();
            throw UndoStopped{};
        }

        try {
            const std::string warning = perform(entry, prepared, checked);
            if (!warning.empty()) result.warnings.push_back(toUtf8(entry.target) + ": " + warning);
            // A torn header is never repaired silently.
            if (entry.headerTorn) result.warnings.push_back(toUtf8(entry.target) + ": " + tornHeaderRestored(entry));
            ++result.succeeded;
        } catch (const std::exception& error) {
            entry.status = ItemStatus::Failed;
            entry.note = inImageTerms(entry, error.what());
            ++result.failed;
        }

        // A failed reversal stays "UNDO_PLANNED", so the next undo of this protocol tries again.
        const bool restored = entry.status == ItemStatus::Restored;
        try {
            protocol.writeRow(restored ? protocolUndone : protocolUndoPlanned, id, entry, entry.note);
        } catch (const std::exception& error) {
            result.stopMessage = error.what();
            throw UndoStopped{};
        }
        if (progress) progress(result.succeeded + result.failed);
    };
    // Windows refuses to rename a folder while a file inside it is open, so the images between
    // two folder entries are read ahead together, and every read has ended before the next
    // folder entry's turn.
    try {
        for (std::size_t start = 0; start < result.items.size();) {
            if (result.items[start].isFolder) {
                take(start);
                ++start;
                continue;
            }
            std::size_t end = start;
            while (end < result.items.size() && !result.items[end].isFolder) ++end;
            // Read ahead, an image is where the entries before this stretch left it, or already
            // where its own turn finds it.
            const std::span<const PlanItem> stretch(result.items.data() + start, end - start);
            const std::vector<std::filesystem::path> places = placesBefore(stretch);
            readInOrder(
                end - start, hashingReaders,
                [&](std::size_t i) { ahead[start + i] = readAhead(result.items[start + i], places[i]); },
                [&](std::size_t i) { take(start + i); });
            start = end;
        }
    } catch (const UndoStopped&) {
    }
    // Interrupted runs leave their temporary copies beside the images; once the reversals are
    // done, the images' folders have their old names again.
    result.leftoversRemoved = removeLeftoversBeside(imagesOf(result.items));
    protocol.close();
    return result;
}

}  // namespace sqm
