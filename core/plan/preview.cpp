#include "plan/preview.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <map>
#include <string>

#include "base/error.h"
#include "base/file_failure.h"
#include "base/utf8.h"
#include "csv/measurement_set.h"
#include "plan/final_locations.h"
#include "plan/folder_moves.h"
#include "plan/folder_plan.h"
#include "plan/paths.h"
#include "plan/target_register.h"
#include "platform/platform.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;

void validateNumbers(const RunOptions& options) {
    if (!options.renameFiles && !options.renameFolders && !options.writeHeader) {
        throw Error("Bitte Dateinamen, Ordnernamen oder FITS-Header aktivieren.");
    }
    if (!std::isfinite(options.maxGapSeconds) || options.maxGapSeconds < 0 || options.maxGapSeconds > 86400) {
        throw Error("Maximaler Zeitabstand: 0 bis 86400 Sekunden.");
    }
    if (!std::isfinite(options.clockCorrectionMinutes) || std::fabs(options.clockCorrectionMinutes) > 1440) {
        throw Error("CSV-Uhrkorrektur: -1440 bis +1440 Minuten.");
    }
}

std::vector<fs::path> normalizedCsvList(const RunOptions& options) {
    std::vector<fs::path> files = normalizePathList(chosenLogs(options));
    // With header values the images can bring their own readings; without, nothing could match.
    if (files.empty() && !options.useHeaderValues) throw Error("Bitte mindestens eine Lumerix-CSV auswaehlen.");
    return files;
}

std::vector<Stamp> stampCsvFiles(const std::vector<fs::path>& files) {
    std::vector<Stamp> stamps;
    stamps.reserve(files.size());
    for (const fs::path& file : files) {
        try {
            stamps.push_back(fileStamp(file));
        } catch (const std::exception& failure) {
            throw Error("CSV " + toUtf8(file) + ": " + failure.what());
        }
    }
    return stamps;
}

// Folders of different object folders can still take one name; they fail together as the
// folders of one object folder do.
void markFolderCollisions(std::vector<PlanItem>& items) {
    TargetRegister targets(folderCollisionNote);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].isFolder && items[i].status == ItemStatus::Ready) targets.claim(items, i);
    }
}

// Where every item will be once all renames of the plan are done.
void computeFinalLocations(std::vector<PlanItem>& items) {
    FolderMoves renames;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PlanItem& item = items[i];
        if (item.isFolder && (item.status == ItemStatus::Ready || item.status == ItemStatus::Updated)) {
            renames.add(item.source, item.target);
            positions.push_back(i);
        }
    }
    setFinalLocations(items, renames, positions);
}

}  // namespace

std::vector<fs::path> validateObjectFolders(const RunOptions& options) {
    std::vector<fs::path> folders = options.objectFolders;
    if (folders.empty() && !options.objectFolder.empty()) folders.push_back(options.objectFolder);
    if (folders.empty()) throw Error("Bitte mindestens einen Objektordner hinzufuegen.");
    std::vector<fs::path> accepted;
    for (const fs::path& folder : folders) {
        if (folder.empty() || os::status(folder).kind != os::PathStatus::Kind::directory) {
            throw Error("Objektordner fehlt oder ist nicht lesbar: " + toUtf8(folder));
        }
        // Renaming the link (a symbolic link, a Windows junction) would leave the real folder's
        // name unchanged while its images were renamed through it.
        if (options.renameFolders && os::linkStatus(folder).kind == os::PathStatus::Kind::link) {
            throw Error("Bitte den echten Objektordner statt eines symbolischen Links waehlen: " + toUtf8(folder));
        }
        std::error_code error;
        const fs::path resolved = fs::canonical(folder, error);
        if (error) throw Error(fileFailure(folderUnreadableText, error, folder));
        fs::path canonical = canonicalPath(resolved);
        bool duplicate = false;
        for (const fs::path& earlier : accepted) {
            if (os::sameFile(earlier, canonical)) {
                duplicate = true;
                break;
            }
            // An image in both would be planned twice and folder means would count it twice.
            if (isWithin(canonical, earlier) || isWithin(earlier, canonical)) {
                throw Error("Objektordner ueberschneiden sich. Bitte nur einen davon auswaehlen:\n" + toUtf8(earlier) +
                            "\n" + toUtf8(canonical));
            }
        }
        if (!duplicate) accepted.push_back(std::move(canonical));
    }
    return accepted;
}

std::size_t verifyCsvStamps(const Plan& plan) {
    const std::vector<fs::path>& files = plan.options.csvFiles;
    if ((files.empty() && !plan.options.useHeaderValues) || plan.csvStamps.size() != files.size()) {
        throw Error("CSV-Vorschau unvollstaendig. Bitte neu erstellen.");
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        bool unchanged = false;
        try {
            unchanged = fileStamp(files[i]) == plan.csvStamps[i];
        } catch (const std::exception&) {
            unchanged = false;
        }
        if (!unchanged) {
            throw Error("CSV wurde seit der Vorschau veraendert oder fehlt: " + toUtf8(files[i]) +
                        ". Bitte neue Vorschau erstellen.");
        }
    }
    return files.size();
}

Plan buildPreview(const RunOptions& options, const ProgressCallback& progress, std::size_t readers) {
    validateNumbers(options);

    Plan plan;
    plan.options = options;
    plan.options.objectFolders = validateObjectFolders(options);
    plan.options.objectFolder = plan.options.objectFolders.front();

    plan.options.csvFiles = normalizedCsvList(options);
    plan.options.csvPath = plan.options.csvFiles.empty() ? fs::path() : plan.options.csvFiles.front();

    if (!plan.options.csvFiles.empty()) {
        // The stamps are taken before reading, so a log written to while it is read is noticed.
        plan.csvStamps = stampCsvFiles(plan.options.csvFiles);
        plan.measurements =
            loadMeasurements(plan.options.csvFiles, plan.options.csvTimeBase, plan.options.clockCorrectionMinutes);
    }
    verifyCsvStamps(plan);

    // The folders' plans are joined once at the end, into a list of exactly their size: growing
    // one list folder by folder would, for a large night, hold an old and a doubled new list at
    // the same time and keep the slack.
    std::vector<std::vector<PlanItem>> folderPlans;
    std::uint64_t filesBefore = 0;
    std::size_t itemCount = 0;
    for (const fs::path& folder : plan.options.objectFolders) {
        folderPlans.push_back(buildFolderPlan(plan, folder, progress, filesBefore, readers, &plan.unsupportedImages));
        for (const PlanItem& item : folderPlans.back()) filesBefore += item.isFolder ? 0 : 1;
        itemCount += folderPlans.back().size();
    }
    if (folderPlans.size() == 1) {
        plan.items = std::move(folderPlans.front());
    } else {
        plan.items.reserve(itemCount);
        for (std::vector<PlanItem>& items : folderPlans) {
            std::move(items.begin(), items.end(), std::back_inserter(plan.items));
            std::vector<PlanItem>().swap(items);
        }
    }

    markFolderCollisions(plan.items);
    computeFinalLocations(plan.items);
    return plan;
}

}  // namespace sqm
