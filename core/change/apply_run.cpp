#include "change/apply_run.h"

#include <exception>
#include <string>

#include "base/error.h"
#include "base/utf8.h"
#include "change/disk_outcome.h"
#include "change/protocol_format.h"
#include "files/rename.h"
#include "files/stamp.h"
#include "plan/paths.h"
#include "platform/platform.h"

namespace sqm {

namespace {

std::string notRenamedWithHeader(const PlanItem& item) {
    return "Die Datei wurde auch nicht umbenannt, damit Name und " + std::string(imageHeaderName(item)) + " zusammenpassen.";
}

}  // namespace

void ApplyRun::fail(PlanItem& item, std::string note) {
    item.status = ItemStatus::Failed;
    item.note = inImageTerms(item, std::move(note));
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
        // JournalStopped does not derive from std::exception, so handlers that mark an item as
        // failed let it pass through to applyItem.
        throw JournalStopped{error.what()};
    }
}

void ApplyRun::precheck(PlanItem& item) {
    if (item.isFolder) {
        precheckFolder(item);
    } else if (fileStamp(item.source) != item.stamp) {
        throw Error(itemChangedSincePreview);
    }
    // An item that keeps its name has target equal to source; its own file would otherwise count
    // as taking the name.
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
    if (!sameFolderObject(now, item.stamp)) throw Error(itemChangedSincePreview);
    checkFolderContents(result_.items, item, images_, renamed_);
    item.stamp = now;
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
            item.note = "Dateiname und " + std::string(imageHeaderName(item)) + " aktualisiert; Bilddaten unveraendert.";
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
            if (!writeHeader(item, count + position, composed)) {
                // The name stays with the header: renamed alone, the file would claim a value its
                // header does not hold. The row must say both, or the user looks for a rename.
                if (item.target != item.source) item.note += " " + notRenamedWithHeader(item);
                return Outcome::leftEarly;
            }
            headerWritten = true;
        }
        if (item.target != item.source) rename(item, position, headerWritten);
    } catch (const JournalStopped& stop) {
        result_.stopMessage = stop.message;
        return Outcome::stopped;
    }
    return Outcome::finished;
}

}  // namespace sqm
