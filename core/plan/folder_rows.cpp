/*
 * Turns planned images into folder rows: images are tallied per folder, each tally becomes a row
 * with mean, target and status, and the targets are then claimed one after another to catch two
 * folders heading for the same name. An error while a target is worked out or claimed stays in its
 * row as status and note, so the other folders are still planned. Reordering for the renames comes
 * last, once the claims by index are done.
 */
#include "plan/folder_rows.h"

#include <exception>
#include <map>
#include <string>

#include "base/error.h"
#include "plan/folder_tally.h"
#include "plan/naming.h"
#include "plan/paths.h"
#include "plan/rename_order.h"
#include "plan/target_register.h"
#include "platform/platform.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;

// Climbs from each image's parent folder towards objectFolder. With subfolders included, an image
// in obj/a/b counts in b, a and obj; without them it counts in b alone. A parent folder's mean is
// therefore taken over images, not over the means of its subfolders.
std::map<fs::path, FolderTally> tallyFolders(const std::vector<PlanItem>& images, const fs::path& objectFolder,
                                             const RunOptions& options) {
    std::map<fs::path, FolderTally> tally;
    for (const PlanItem& image : images) {
        fs::path folder = image.source.parent_path();
        while (isWithin(folder, objectFolder)) {
            countImage(tally[folder], image, options.maxGapSeconds);
            if (!options.includeSubfolders || folder == objectFolder) break;
            fs::path parent = folder.parent_path();
            // A root is its own parent, so without this stop the climb could loop forever.
            if (parent == folder) break;
            folder = std::move(parent);
        }
    }
    return tally;
}

PlanItem planFolder(const fs::path& folder, const FolderTally& counts, const fs::path& objectFolder,
                    const RunOptions& options) {
    const bool isObjectFolder = folder == objectFolder;
    PlanItem item;
    item.source = folder;
    item.isFolder = true;
    item.includesSubfolders = options.includeSubfolders;
    item.validCount = counts.valid;
    item.invalidCount = counts.all - counts.valid;
    const std::string kind = formatsCompound(counts.formats, "oder");
    item.folderExplanation = (isObjectFolder ? "Gesamt-SQM des Hauptordners; jede gueltig zugeordnete "
                                             : "Arithmetisches SQM-Mittel dieses Ordners; jede gueltig zugeordnete ") +
                             kind + "-Aufnahme zaehlt gleich.";
    const std::string direct = counts.formats.fits && counts.formats.xisf ? std::string("FITS und XISF") : kind;
    item.folderExplanation += options.includeSubfolders
                                  ? std::string(" Einschliesslich aller Aufnahmen in Unterordnern.")
                                  : " Nur direkt enthaltene " + direct + "; Unterordner sind deaktiviert.";
    // The target stays empty here, so planFolders has nothing to claim for this row.
    if (counts.valid == 0) {
        item.note = "Kein gueltiger SQM-Wert fuer diesen Ordner; Ordnername bleibt erhalten.";
        return item;
    }
    item.sqm = folderMean(counts);
    try {
        // Set before the checks that may throw, so a row failing at one of them keeps its target
        // and planFolders still claims it.
        item.target = folderTargetPath(folder, item.sqm, 2);
        item.stamp = folderStamp(folder);
        if (folder == folder.root_path() || !folder.has_filename()) {
            throw Error("Ein Laufwerks- oder Wurzelordner wird nicht umbenannt.");
        }
        item.note = (isObjectFolder ? "Hauptordner: Gesamt-Mittel aus " : "Ordner-Mittel aus ") +
                    std::to_string(counts.valid) + " Aufnahme(n); " + std::to_string(counts.all - counts.valid) +
                    " ohne gueltige Zuordnung.";
        if (item.target != folder) {
            // Asked only when the name changes, since a folder keeping its name would find itself
            // there.
            if (os::nameTaken(item.target)) {
                throw Error("Zielordner existiert bereits; kein Zusammenfuehren oder Ueberschreiben.");
            }
            item.status = ItemStatus::Ready;
        } else {
            item.status = ItemStatus::AlreadyFine;
        }
    } catch (const std::exception& failure) {
        item.status = ItemStatus::Failed;
        item.note = failure.what();
    }
    return item;
}

}  // namespace

std::vector<PlanItem> planFolders(const std::vector<PlanItem>& images, const fs::path& objectFolder,
                                  const RunOptions& options) {
    std::vector<PlanItem> folders;
    TargetRegister targets(folderCollisionNote);
    for (const auto& [folder, counts] : tallyFolders(images, objectFolder, options)) {
        folders.push_back(planFolder(folder, counts, objectFolder, options));
        if (!folders.back().target.empty()) {
            try {
                // The row must already be in the list, as it is passed by index; a refusal fails
                // this later row and replaces its note.
                targets.claim(folders, folders.size() - 1);
            } catch (const std::exception& failure) {
                folders.back().status = ItemStatus::Failed;
                folders.back().note = failure.what();
            }
        }
    }
    // The tally is in path order, and so is each depth of the rename order.
    return inRenameOrder(std::move(folders));
}

}  // namespace sqm
