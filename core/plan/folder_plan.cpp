#include "plan/folder_plan.h"

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/ordered_reads.h"
#include "base/utf8.h"
#include "plan/folder_rows.h"
#include "plan/image_listing.h"
#include "plan/image_plan.h"
#include "plan/paths.h"
#include "plan/target_register.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t progressEvery = 50;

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
        const std::size_t objectDepth = pathElementCount(objectFolder);
        for (std::size_t i = 0; i < images.size(); ++i) {
            fs::path folder = images[i].parent_path();
            const std::size_t depth = pathElementCount(folder);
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
    TargetRegister targets(fileCollisionNote);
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
