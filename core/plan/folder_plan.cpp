#include "plan/folder_plan.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/error.h"
#include "base/ordered_reads.h"
#include "base/packed_bytes.h"
#include "base/utf8.h"
#include "image/image_format.h"
#include "image/image_header.h"
#include "image/image_time.h"
#include "image/sqm_compose.h"
#include "plan/folder_tally.h"
#include "plan/naming.h"
#include "plan/image_listing.h"
#include "plan/paths.h"
#include "plan/site_cards.h"
#include "plan/sky_cards.h"
#include "platform/platform.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t progressEvery = 50;

// The key under which two targets count as one name: the file systems the users work on
// ignore the case of ASCII letters.
std::string targetKey(const fs::path& target) { return asciiLower(toUtf8(target)); }

void checkUnchanged(const fs::path& image, const Stamp& first, const StampedBytes& firstBytes) {
    if (restampFile(image, firstBytes) != first) throw Error("Datei wurde beim Lesen veraendert.");
}

const Measurement& nearestReading(const std::vector<Measurement>& readings, double instant) {
    auto next = std::lower_bound(readings.begin(), readings.end(), instant,
                                 [](const Measurement& m, double t) { return m.utc < t; });
    if (next == readings.end()) return readings.back();
    if (next == readings.begin()) return *next;
    const Measurement& previous = *std::prev(next);
    // A tie goes to the earlier reading.
    if (next->utc - instant >= instant - previous.utc) return previous;
    return *next;
}

void matchLogReading(PlanItem& item, const Plan& plan) {
    const Measurement& reading = nearestReading(plan.measurements.readings, item.exposureTime);
    item.readingTime = reading.utc;
    item.sqm = reading.mpsas;
    item.gap = std::abs(reading.utc - item.exposureTime);
    item.hasReading = true;
    if (reading.sourceIndex < plan.measurements.sources.size()) {
        item.csvFile = plan.measurements.sources[reading.sourceIndex];
    }
    item.readingFromCommunityLog = formatOf(plan.measurements, reading.sourceIndex) == LogFormat::CommunityStandard;
}

// The image's own header value as its reading: measured as the image was saved, so it stands
// at the image's reference instant, and it is never offered to any other image.
void takeHeaderValue(PlanItem& item) {
    item.sqm = *item.headerSkyValue;
    item.readingTime = item.exposureTime;
    item.gap = 0;
    item.hasReading = true;
    item.readingFromHeader = true;
    item.csvFile.clear();
    item.readingFromCommunityLog = false;
}

class TargetRegister {
public:
    explicit TargetRegister(std::string collisionNote) : note_(std::move(collisionNote)) {}

    // Registers the item at position; a name claimed before fails both items.
    void claim(std::vector<PlanItem>& items, std::size_t position) {
        auto [it, inserted] = first_.try_emplace(targetKey(items[position].target), position);
        if (inserted) return;
        for (std::size_t index : {it->second, position}) {
            items[index].status = ItemStatus::Failed;
            items[index].note = note_;
        }
    }

private:
    std::string note_;
    std::map<std::string, std::size_t> first_;
};

struct PlannedImage {
    PlanItem item;
    bool named = false;  // a target was decided, so the item takes part in the target register
};

// The header of a folder's first image, which the headers of its other images are packed
// against: images of one folder come from one camera and one capture program, so their headers
// differ in a few values. Empty when that image gave no header; the folder's headers are then
// packed alone.
using FolderHeader = std::optional<PackedBytes::Dictionary>;

// Everything of one image except the target register and the CSV suffix; a failure of the
// image stays in its item. The folder's first image sets folderHeader; the others only read it.
PlannedImage planImage(const Plan& plan, const fs::path& image, FolderHeader& folderHeader, bool firstOfFolder) {
    const RunOptions& options = plan.options;
    PlannedImage planned;
    PlanItem& item = planned.item;
    item.source = image;
    try {
        // The header reads take the start of the file from the first stamp's bytes; each
        // following stamp confirms that the file still holds exactly those bytes.
        StampedBytes hashed;
        const Stamp first = fileStamp(image, hashed);
        item.stamp = first;
        const KnownStart start{hashed.bytes(), first.size};
        item.isXisf = isXisfImage(image, start);
        const ReferenceTime reference =
            readImageExposureTime(image, ExposureOptions{options.fitsTimeBase, options.useExposureMid}, start);
        checkUnchanged(image, first, hashed);
        item.exposureTime = reference.instant;
        // A format without HDUs (XISF) names its source alone.
        item.timeKeyword = reference.sourceText;
        if (reference.hdu >= 0) item.timeKeyword += " (HDU " + std::to_string(reference.hdu) + ")";
        item.exposureSeconds = reference.exposureSeconds;
        // Read once for the night chart's site cards, the clock check's sky value and, below,
        // apply's header backup. A header that gave the instant but cannot be read whole costs
        // the chart a site and the check a value here; the backup reads it again and fails the
        // row with its own message.
        std::optional<std::string> primaryHeader;
        try {
            primaryHeader = readImageHeader(image, start);
            if (firstOfFolder && options.writeHeader) folderHeader.emplace(*primaryHeader);
            // A compressed image's cards stand in its table's header, over the primary's; an XISF
            // image's in its FITSKeyword elements.
            item.notPlainFits = !isPlainFitsSpan(*primaryHeader);
            const std::string merged = item.notPlainFits ? imageCardsOf(*primaryHeader) : std::string();
            const std::string_view cards = merged.empty() ? std::string_view(*primaryHeader) : merged;
            item.siteCards = siteCards(cards);
            HeaderSkyValue sky = headerSkyValue(cards);
            item.headerSkyValue = sky.value;
            item.headerSkyKeyword = std::move(sky.keyword);
            item.headerSkyNote = std::move(sky.note);
        } catch (const std::exception&) {
        }

        if (!plan.measurements.readings.empty()) matchLogReading(item, plan);
        const bool logReadingCounts = item.hasReading && withinMaxGap(item.gap, options.maxGapSeconds);
        if (!logReadingCounts && options.useHeaderValues && item.headerSkyValue) {
            takeHeaderValue(item);
        } else if (!logReadingCounts) {
            item.note = item.hasReading ? "Messwert zu weit entfernt: " + formatFixed(item.gap, 1) + " s (Maximum " +
                                              formatFixed(options.maxGapSeconds, 1) + " s)."
                                        : "Kein Messwert: keine Messdatei und kein gueltiger Wert MPSAS oder "
                                          "AOCSKYQU im " + std::string(imageHeaderName(item)) + ".";
            // Why the header's own value could not stand in for the log's.
            if (options.useHeaderValues && !item.headerSkyNote.empty()) item.note += " " + item.headerSkyNote;
            return planned;
        }
        item.target = options.renameFiles ? fileTargetPath(image, item.sqm) : image;
        if (options.writeHeader) {
            const bool readAbove = primaryHeader.has_value();
            const std::string header = readAbove ? std::move(*primaryHeader) : readImageHeader(image, start);
            if (!readAbove) item.notPlainFits = !isPlainFitsSpan(header);
            item.headerNeedsUpdate = !imageHeaderHasSqm(header, item.sqm);
            // An XISF header is only written in place; one without room for the keyword fails
            // here with apply's reason, rather than as "Bereit" that apply then refuses. Drafting
            // it is a text edit, cheap enough for every image.
            if (item.headerNeedsUpdate && isXisfSpan(header)) draftImageSqmHeader(header, item.sqm);
            item.header = folderHeader ? PackedBytes(header, *folderHeader) : PackedBytes(header);
            checkUnchanged(image, first, hashed);
        }
        if (item.target != item.source) {
            if (os::nameTaken(item.target)) {
                item.status = ItemStatus::Failed;
                item.note = "Zieldatei existiert bereits; kein Ueberschreiben.";
            } else {
                item.status = ItemStatus::Ready;
                item.note = item.timeKeyword;
            }
        } else {
            item.status = item.headerNeedsUpdate ? ItemStatus::Ready : ItemStatus::AlreadyFine;
            item.note = options.renameFiles ? "SQM-Anhang bereits korrekt." : "Dateiname bleibt erhalten.";
        }
        if (options.writeHeader) {
            item.note += " " + std::string(imageHeaderName(item)) +
                         (item.headerNeedsUpdate ? ": SQM schreiben/aktualisieren." : ": SQM bereits korrekt.");
        }
        planned.named = true;
    } catch (const std::exception& failure) {
        item.status = ItemStatus::Failed;
        item.note = failure.what();
    }
    return planned;
}

std::map<fs::path, FolderTally> tallyFolders(const std::vector<PlanItem>& images, const fs::path& objectFolder,
                                             const RunOptions& options) {
    std::map<fs::path, FolderTally> tally;
    for (const PlanItem& image : images) {
        fs::path folder = image.source.parent_path();
        while (isWithin(folder, objectFolder)) {
            countImage(tally[folder], image, options.maxGapSeconds);
            if (!options.includeSubfolders || folder == objectFolder) break;
            fs::path parent = folder.parent_path();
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
    if (counts.valid == 0) {
        item.note = "Kein gueltiger SQM-Wert fuer diesen Ordner; Ordnername bleibt erhalten.";
        return item;
    }
    item.sqm = folderMean(counts);
    try {
        item.target = folderTargetPath(folder, item.sqm, 2);
        item.stamp = folderStamp(folder);
        if (folder == folder.root_path() || !folder.has_filename()) {
            throw Error("Ein Laufwerks- oder Wurzelordner wird nicht umbenannt.");
        }
        item.note = (isObjectFolder ? "Hauptordner: Gesamt-Mittel aus " : "Ordner-Mittel aus ") +
                    std::to_string(counts.valid) + " Aufnahme(n); " + std::to_string(counts.all - counts.valid) +
                    " ohne gueltige Zuordnung.";
        if (item.target != folder) {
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

std::size_t elementCount(const fs::path& path) {
    return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

std::vector<PlanItem> planFolders(const std::vector<PlanItem>& images, const fs::path& objectFolder,
                                  const RunOptions& options) {
    std::vector<PlanItem> folders;
    TargetRegister targets("Mehrere Ordner haetten denselben Zielnamen.");
    for (const auto& [folder, counts] : tallyFolders(images, objectFolder, options)) {
        folders.push_back(planFolder(folder, counts, objectFolder, options));
        if (!folders.back().target.empty()) {
            try {
                targets.claim(folders, folders.size() - 1);
            } catch (const std::exception& failure) {
                folders.back().status = ItemStatus::Failed;
                folders.back().note = failure.what();
            }
        }
    }
    // Inner folders are renamed before the folders that contain them, so every rename still
    // finds its folder under the name the preview saw. The tally is already in path order.
    std::vector<std::size_t> depth;
    depth.reserve(folders.size());
    for (const PlanItem& folder : folders) depth.push_back(elementCount(folder.source));
    std::vector<std::size_t> order(folders.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&depth](std::size_t a, std::size_t b) { return depth[a] > depth[b]; });
    std::vector<PlanItem> sorted;
    sorted.reserve(folders.size());
    for (std::size_t index : order) sorted.push_back(std::move(folders[index]));
    return sorted;
}

}  // namespace

std::vector<PlanItem> buildFolderPlan(const Plan& plan, const fs::path& objectFolder,
                                      const std::function<void(std::uint64_t)>& progress,
                                      std::uint64_t filesBefore, std::size_t readers,
                                      UnsupportedImages* unsupported) {
    const std::vector<fs::path> images = listImages(objectFolder, plan.options.includeSubfolders, unsupported);
    return planListedImages(plan, objectFolder, images, progress, filesBefore, readers);
}

std::vector<PlanItem> planListedImages(const Plan& plan, const fs::path& objectFolder,
                                       const std::vector<fs::path>& images,
                                       const std::function<void(std::uint64_t)>& progress,
                                       std::uint64_t filesBefore, std::size_t readers) {
    // The first image of every folder is read before all others, so that its header is there to
    // pack the rest of the folder against whichever reader takes them. Which image that is
    // follows from the list alone, so the packed forms do not depend on the readers' timing.
    std::vector<std::size_t> firstImages;              // per folder, in list order
    std::vector<std::size_t> folderOf(images.size());  // per image: its folder's position in firstImages
    // At most one folder item per folder between an image's folder and the object folder.
    std::size_t folderItems = 0;
    {
        std::map<fs::path, std::size_t> folders;
        const std::size_t objectDepth = elementCount(objectFolder);
        for (std::size_t i = 0; i < images.size(); ++i) {
            fs::path folder = images[i].parent_path();
            const std::size_t depth = elementCount(folder);
            const auto [found, isNew] = folders.try_emplace(std::move(folder), firstImages.size());
            if (isNew) {
                firstImages.push_back(i);
                folderItems += depth > objectDepth ? depth - objectDepth + 1 : 1;
            }
            folderOf[i] = found->second;
        }
    }
    // Each reader fills the slot of its image and nothing else; the slots exist before the
    // first read, so the list never moves under a reader. Made once, with room for the folder
    // items, too: for a large night a second list of every item at the end, and in a heap that
    // then keeps the first one's pages, would cost as much as the items' own texts.
    std::vector<PlanItem> items;
    items.reserve(images.size() + (plan.options.renameFolders ? folderItems : 0));
    items.resize(images.size());
    std::vector<char> named(images.size(), 0);
    TargetRegister targets("Mehrere Quelldateien haetten denselben Zielnamen.");
    std::vector<FolderHeader> folderHeaders(firstImages.size());
    const auto readImage = [&](std::size_t i) {
        const std::size_t folder = folderOf[i];
        PlannedImage planned = planImage(plan, images[i], folderHeaders[folder], firstImages[folder] == i);
        items[i] = std::move(planned.item);
        named[i] = planned.named ? 1 : 0;
    };
    readInOrder(firstImages.size(), readers, [&](std::size_t folder) { readImage(firstImages[folder]); },
                [](std::size_t) {});
    // An image's own reads and what follows from them alone run on a reader; what depends on
    // other images (the target register, and so the notes it rewrites) and the progress count
    // run here, in plan order, as if every image had been read in turn.
    const auto read = [&](std::size_t i) {
        if (firstImages[folderOf[i]] != i) readImage(i);
    };
    const auto take = [&](std::size_t i) {
        PlanItem& item = items[i];
        if (named[i] != 0) {
            try {
                targets.claim(items, i);
            } catch (const std::exception& failure) {
                item.status = ItemStatus::Failed;
                item.note = failure.what();
            }
        }
        if (item.hasReading && !item.readingFromHeader) {
            // Made at its length: a large preview holds one note per image, and appending would
            // leave most of them with room for as much again.
            const std::string csv = " CSV: " + toUtf8(item.csvFile.filename());
            std::string note;
            note.reserve(item.note.size() + csv.size());
            note += item.note;
            note += csv;
            item.note = std::move(note);
        }
        const std::uint64_t listed = filesBefore + i + 1;
        if (progress && listed % progressEvery == 0) progress(listed);
    };
    readInOrder(images.size(), readers, read, take);
    if (plan.options.renameFolders) {
        std::vector<PlanItem> folders = planFolders(items, objectFolder, plan.options);
        items.reserve(items.size() + folders.size());
        items.insert(items.end(), std::make_move_iterator(folders.begin()), std::make_move_iterator(folders.end()));
    }
    return items;
}

}  // namespace sqm
