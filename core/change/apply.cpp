#include "change/apply.h"

#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/ordered_reads.h"
#include "change/apply_run.h"
#include "change/header_backup.h"
#include "change/protocol_format.h"
#include "change/protocol_path.h"
#include "change/protocol_writer.h"
#include "change/run_guard.h"
#include "change/torn_headers.h"
#include "plan/final_locations.h"
#include "plan/folder_moves.h"
#include "plan/preview.h"

namespace sqm {

namespace {

// Composing reads a whole image; a few at once keep a disk busy without thrashing it.
constexpr std::size_t composingReaders = 4;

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

namespace {

// The version a protocol of these items is written in: version 4 only when a header span other
// than a plain FITS primary header is among the headers to write.
int protocolVersionFor(const std::vector<PlanItem>& items) {
    for (const PlanItem& item : items) {
        if (item.status == ItemStatus::Ready && item.headerNeedsUpdate && item.notPlainFits) {
            return imageFormatsProtocolVersion;
        }
    }
    return newestProtocolVersion;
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
    protocol.open(result.protocolPath, true, protocolVersionFor(plan.items));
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
