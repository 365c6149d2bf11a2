// Apply's folder-content check and undo's planning at 10,000 and 100,000 small images across
// 10 object folders with four filter folders each. Both must grow in proportion to the images
// (ratio about 10 between the sizes); a step that compared every image with every other, or
// every path with every earlier move, would show as a ratio near 100.
//
// Two kinds of cases:
// - on disk: applyPlan of a plan that only renames folders (every folder checks its contents
//   before its rename, so this is the check at full size), then planUndo of a protocol that
//   records a rename of every image and every folder;
// - in memory, at up to a million images: the image index and the move list these steps are
//   built on, driven the way apply and undo drive them, without the file stamps that dominate
//   the disk cases.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

#include "change/apply.h"
#include "change/folder_contents.h"
#include "plan/folder_moves.h"
#include "change/protocol_format.h"
#include "change/protocol_path.h"
#include "change/protocol_writer.h"
#include "change/undo_execute.h"
#include "change/undo_plan.h"
#include "plan/naming.h"
#include "plan/paths.h"
#include "plan/preview.h"
#include "scale_fixture.h"

namespace {

namespace fs = std::filesystem;
using sqm::bench::Night;

constexpr int objectFolders = sqm::bench::smallNightObjectFolders;
constexpr std::size_t folderCount = objectFolders * (1 + sqm::bench::filterCount);

// Wall-clock and CPU seconds of each case by size, for the ratios printed at the end; on a
// shared machine the CPU time is the steadier figure.
struct Seconds {
    double wall = 0;
    double cpu = 0;
};
std::map<std::string, std::map<std::uint64_t, Seconds>> seconds;

template <typename Work>
double timed(benchmark::State& state, const std::string& name, std::uint64_t size, Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    state.SetIterationTime(elapsed.count());
    state.counters["cpu_s"] = cpu;
    state.counters["cpu_us_per_image"] = cpu * 1e6 / static_cast<double>(size);
    seconds[name][size] = Seconds{elapsed.count(), cpu};
    return cpu;
}

void memoryCounters(benchmark::State& state, double residentBefore, std::uint64_t images) {
    const double peak = sqm::bench::peakResidentMegabytes();
    state.counters["peak_RSS_MB"] = peak;
    state.counters["RSS_before_MB"] = residentBefore;
    state.counters["peak_KiB_per_image"] = (peak - residentBefore) * 1024.0 / static_cast<double>(images);
}

sqm::RunOptions optionsFor(const Night& night, bool renameFiles) {
    sqm::RunOptions options;
    options.csvFiles = {night.log};
    options.objectFolders = night.objectFolders;
    options.includeSubfolders = true;
    options.renameFiles = renameFiles;
    options.renameFolders = true;
    options.writeHeader = false;
    return options;
}

void removeProtocol(const fs::path& protocol) {
    std::error_code ignored;
    fs::remove(protocol, ignored);
    fs::remove(fs::path(protocol).replace_extension(".headers"), ignored);
}

// Only folder renames: every folder item checks that the FITS files below it are still the
// plan's images (each one stamped again) before it is renamed. The renames are undone after.
void applyFolderCheck(benchmark::State& state) {
    const auto images = static_cast<std::uint64_t>(state.range(0));
    const Night& night = sqm::bench::smallNight(images);
    const sqm::Plan plan = sqm::buildPreview(optionsFor(night, false), {});

    sqm::bench::resetPeakResident();
    const double residentBefore = sqm::bench::residentMegabytes();
    sqm::ApplyResult result;
    for (auto _ : state) {
        timed(state, "apply (folder-content check)", images, [&] { result = sqm::applyPlan(plan); });
    }
    memoryCounters(state, residentBefore, images);
    const bool allRenamed = result.succeeded == folderCount && result.failed == 0 && result.stopMessage.empty();

    const sqm::ApplyResult undone = sqm::executeUndo(result.protocolPath);
    removeProtocol(result.protocolPath);
    if (!allRenamed) state.SkipWithError("apply did not rename every folder");
    if (undone.succeeded != folderCount || undone.failed != 0) state.SkipWithError("the folder renames were not undone");
}

// A protocol as apply writes it for renaming every image and folder of the plan, made by doing
// the renames directly and journalling them on a memory file system: a hundred thousand flushed
// rows on the shared disk would take longer than everything else together, and planning reads
// only the rows and the objects they name.
fs::path replayApply(const sqm::Plan& plan, const fs::path& protocolFolder, std::vector<sqm::PlanItem>& renamed) {
    fs::create_directories(protocolFolder);
    const fs::path protocol = sqm::protocolPath(protocolFolder);
    sqm::ProtocolWriter writer;
    writer.open(protocol, true, sqm::newestProtocolVersion);
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        sqm::PlanItem item = plan.items[i];
        if (item.status != sqm::ItemStatus::Ready) continue;
        writer.writeRow(sqm::protocolPlanned, i, item, std::string());
        fs::rename(item.source, item.target);
        item.renameDone = true;
        item.status = sqm::ItemStatus::Updated;
        item.note = item.isFolder ? "Ordner umbenannt." : "Umbenannt; Bilddaten unveraendert.";
        writer.writeRow(sqm::protocolDone, i, item, item.note);
        renamed.push_back(std::move(item));
    }
    writer.close();
    return protocol;
}

void undoPlanning(benchmark::State& state) {
    const auto images = static_cast<std::uint64_t>(state.range(0));
    const Night& night = sqm::bench::smallNight(images);
    const fs::path memoryFolder = "/dev/shm";
    if (!fs::is_directory(memoryFolder)) {
        state.SkipWithError("no memory file system at /dev/shm for the replayed protocol");
        return;
    }
    const fs::path protocolFolder = memoryFolder / ("velmora-bench-undo-" + std::to_string(images));
    std::error_code ignored;
    fs::remove_all(protocolFolder, ignored);

    const sqm::Plan plan = sqm::buildPreview(optionsFor(night, true), {});
    std::vector<sqm::PlanItem> renamed;
    const fs::path protocol = replayApply(plan, protocolFolder, renamed);
    state.counters["protocol_MB"] = static_cast<double>(fs::file_size(protocol)) / 1e6;

    sqm::bench::resetPeakResident();
    const double residentBefore = sqm::bench::residentMegabytes();
    std::vector<sqm::PlanItem> entries;
    std::string refusal;
    for (auto _ : state) {
        timed(state, "undo planning", images, [&] {
            try {
                entries = sqm::planUndo(protocol);
            } catch (const std::exception& error) {
                refusal = error.what();
            }
        });
    }
    memoryCounters(state, residentBefore, images);
    state.counters["entries"] = static_cast<double>(entries.size());

    std::size_t readyEntries = 0;
    for (const sqm::PlanItem& entry : entries) readyEntries += entry.status == sqm::ItemStatus::Ready ? 1 : 0;
    // Newest first, so every rename back finds its object at the place it was renamed to.
    for (auto item = renamed.rbegin(); item != renamed.rend(); ++item) fs::rename(item->target, item->source);
    fs::remove_all(protocolFolder, ignored);
    if (!refusal.empty()) {
        state.SkipWithError(("undo refused the protocol: " + refusal).c_str());
    } else if (renamed.size() != images + folderCount || readyEntries != renamed.size() ||
               entries.size() != renamed.size()) {
        state.SkipWithError("undo did not plan every rename as ready");
    }
}

// Synthetic plan in the shape of the generated nights, paths only: images in path order per
// object folder, then its filter folders and the object folder.
std::vector<sqm::PlanItem> syntheticPlan(std::uint64_t images) {
    std::vector<sqm::PlanItem> items;
    items.reserve(images + folderCount);
    const fs::path night = "/bench/night";
    const std::uint64_t perObject = images / objectFolders;
    for (int o = 0; o < objectFolders; ++o) {
        char objectName[16];
        std::snprintf(objectName, sizeof objectName, "Obj%02d", o);
        const fs::path object = night / objectName;
        for (const char* filter : sqm::bench::filterNames) {
            for (std::uint64_t k = 0; k < perObject / sqm::bench::filterCount; ++k) {
                char fileName[48];
                std::snprintf(fileName, sizeof fileName, "M42_%s_%07llu.fits", filter, static_cast<unsigned long long>(k));
                sqm::PlanItem image;
                image.source = object / filter / fileName;
                image.target = sqm::fileTargetPath(image.source, 20.5);
                image.status = sqm::ItemStatus::Ready;
                items.push_back(std::move(image));
            }
        }
        for (const fs::path& folder : {object / "B", object / "G", object / "L", object / "R", object}) {
            sqm::PlanItem item;
            item.source = folder;
            item.target = sqm::folderTargetPath(folder, 20.5, 2);
            item.isFolder = true;
            item.includesSubfolders = true;
            item.status = sqm::ItemStatus::Ready;
            items.push_back(std::move(item));
        }
    }
    return items;
}

// Apply's side of the folder-content check without the directory walk: the index is built once,
// and for each folder the images in it are found, moved through the folders renamed so far and
// entered into the map of expected paths.
void imageIndexInMemory(benchmark::State& state) {
    const auto images = static_cast<std::uint64_t>(state.range(0));
    const std::vector<sqm::PlanItem> items = syntheticPlan(images);
    std::size_t entered = 0;
    for (auto _ : state) {
        timed(state, "apply index (in memory)", images, [&] {
            const sqm::ImageIndex index(items);
            sqm::FolderMoves done;
            entered = 0;
            for (const sqm::PlanItem& folder : items) {
                if (!folder.isFolder) continue;
                std::map<fs::path, sqm::Stamp> expected;
                for (const std::size_t position : index.imagesWithin(folder.source)) {
                    const sqm::PlanItem& image = items[position];
                    if (!sqm::isWithin(image.source, folder.source)) continue;
                    expected.emplace(done.followFrom(image.source), image.stamp);
                }
                entered += expected.size();
                done.add(folder.source, folder.target);
            }
        });
    }
    // Every image is expected once for its filter folder and once for its object folder.
    if (entered != 2 * (items.size() - folderCount)) state.SkipWithError("wrong number of expected images");
    state.counters["expected_entries"] = static_cast<double>(entered);
}

// Undo's move list: newest action first, every image and folder located through the reversals
// planned before it, then added as a move itself.
void undoMovesInMemory(benchmark::State& state) {
    const auto images = static_cast<std::uint64_t>(state.range(0));
    const std::vector<sqm::PlanItem> items = syntheticPlan(images);
    std::size_t moved = 0;
    for (auto _ : state) {
        timed(state, "undo move list (in memory)", images, [&] {
            sqm::FolderMoves moves;
            moved = 0;
            for (auto entry = items.rbegin(); entry != items.rend(); ++entry) {
                const fs::path currentSource = moves.newest(entry->source);
                const fs::path currentTarget = moves.newest(entry->target);
                moved += currentTarget != entry->target ? 1 : 0;
                benchmark::DoNotOptimize(currentSource);
                moves.add(entry->source, currentTarget);
            }
        });
    }
    // Everything but the object folders lies in a renamed folder.
    if (moved != items.size() - objectFolders) state.SkipWithError("wrong number of moved paths");
}

BENCHMARK(applyFolderCheck)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(undoPlanning)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(imageIndexInMemory)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(undoMovesInMemory)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n");
    for (const auto& [name, bySize] : seconds) {
        for (const auto& [size, value] : bySize) {
            std::printf("%-30s %8llu images: %9.3f s wall, %9.3f s CPU (%.2f us/image)\n", name.c_str(),
                        static_cast<unsigned long long>(size), value.wall, value.cpu,
                        value.cpu * 1e6 / static_cast<double>(size));
        }
        for (const std::uint64_t size : {100000ull, 1000000ull}) {
            const auto large = bySize.find(size);
            const auto small = bySize.find(size / 10);
            if (large != bySize.end() && small != bySize.end()) {
                std::printf("%-30s ratio %lluk/%lluk: wall %.2f, CPU %.2f (10 = linear)\n", name.c_str(),
                            static_cast<unsigned long long>(size / 1000),
                            static_cast<unsigned long long>(size / 10000), large->second.wall / small->second.wall,
                            large->second.cpu / small->second.cpu);
            }
        }
    }
    return 0;
}
