// The preview at scale: 10,000 and 100,000 small images (2 header blocks + 64 KiB of data)
// across 10 object folders with four filter folders each, every action on. Time and peak memory
// must grow in proportion to the images: a quadratic step (folder collisions, final locations,
// target registers, folder tallies) would show as a ratio far above 10 between the two sizes.
// The same preview of 100,000 images whose headers are what capture programs write (60 cards
// with comments, values that change from frame to frame) shows what a real night holds per
// image: target at most 2 KiB above the start.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>

#include "plan/preview.h"
#include "scale_fixture.h"

namespace {

using sqm::bench::Night;

struct Figures {
    double seconds = 0;     // wall clock
    double cpuSeconds = 0;  // the process's CPU time: on a shared machine the steadier figure
    double peakMegabytes = 0;
    double residentBeforeMegabytes = 0;
    std::uint64_t packedHeaderBytes = 0;  // what the plan's items hold of their headers
    double heldMegabytes = 0;             // resident once the plan is made, while it is held
};
// By kind of night ("small", "capture") and number of images.
std::map<std::pair<std::string, std::uint64_t>, Figures> figures;

void preview(benchmark::State& state, const std::string& kind, const Night& night) {
    const auto images = night.images;
    Figures& figure = figures[{kind, images}];

    sqm::RunOptions options;
    options.csvFiles = {night.log};
    options.objectFolders = night.objectFolders;
    options.includeSubfolders = true;
    options.renameFiles = true;
    options.renameFolders = true;
    options.writeHeader = true;

    const bool peakReset = sqm::bench::resetPeakResident();
    const double residentBefore = sqm::bench::residentMegabytes();
    std::size_t ready = 0;
    std::size_t items = 0;
    std::uint64_t packedHeaderBytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        const sqm::Plan plan = sqm::buildPreview(options, {});
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        figure.seconds = elapsed.count();
        figure.cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        figure.heldMegabytes = sqm::bench::residentMegabytes();
        items = plan.items.size();
        ready = 0;
        packedHeaderBytes = 0;
        for (const sqm::PlanItem& item : plan.items) {
            ready += item.status == sqm::ItemStatus::Ready ? 1 : 0;
            packedHeaderBytes += item.header.packedSize();
        }
    }
    const double peak = sqm::bench::peakResidentMegabytes();
    const std::size_t folders = night.objectFolders.size() * (1 + sqm::bench::filterCount);
    if (items != images + folders || ready != items) state.SkipWithError("the plan is not every image and folder ready");

    state.counters["images"] = static_cast<double>(images);
    state.counters["items"] = static_cast<double>(items);
    state.counters["peak_RSS_MB"] = peak;
    state.counters["RSS_before_MB"] = residentBefore;
    state.counters["peak_reset"] = peakReset ? 1 : 0;
    state.counters["peak_KiB_per_image"] = (peak - residentBefore) * 1024.0 / static_cast<double>(images);
    state.counters["cpu_s"] = figure.cpuSeconds;
    state.counters["cpu_us_per_image"] = figure.cpuSeconds * 1e6 / static_cast<double>(images);
    state.counters["held_KiB_per_image"] = (figure.heldMegabytes - residentBefore) * 1024.0 / static_cast<double>(images);
    state.counters["packed_header_bytes_per_image"] = static_cast<double>(packedHeaderBytes) / static_cast<double>(images);
    figure.peakMegabytes = peak;
    figure.residentBeforeMegabytes = residentBefore;
    figure.packedHeaderBytes = packedHeaderBytes;
}

void previewScale(benchmark::State& state) {
    preview(state, "small", sqm::bench::smallNight(static_cast<std::uint64_t>(state.range(0))));
}

void previewCaptureHeaders(benchmark::State& state) {
    preview(state, "capture", sqm::bench::captureNight(static_cast<std::uint64_t>(state.range(0))));
}

BENCHMARK(previewScale)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(previewCaptureHeaders)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n");
    for (const auto& [key, f] : figures) {
        const auto& [kind, images] = key;
        std::printf("preview %6llu %-7s images: %7.2f s wall, %7.2f s CPU (%.1f us/image), peak RSS %.0f MB (%.0f MB "
                    "before, %.2f KiB/image; %.2f KiB/image held after), headers held %.0f bytes/image\n",
                    static_cast<unsigned long long>(images), kind.c_str(), f.seconds, f.cpuSeconds,
                    f.cpuSeconds * 1e6 / static_cast<double>(images),
                    f.peakMegabytes, f.residentBeforeMegabytes,
                    (f.peakMegabytes - f.residentBeforeMegabytes) * 1024.0 / static_cast<double>(images),
                    (f.heldMegabytes - f.residentBeforeMegabytes) * 1024.0 / static_cast<double>(images),
                    static_cast<double>(f.packedHeaderBytes) / static_cast<double>(images));
    }
    const std::pair<std::string, std::uint64_t> smallKey{"small", 10000};
    const std::pair<std::string, std::uint64_t> largeKey{"small", 100000};
    if (figures.count(smallKey) != 0 && figures.count(largeKey) != 0) {
        const Figures& small = figures[smallKey];
        const Figures& large = figures[largeKey];
        std::printf("ratio 100k/10k: wall %.2f, CPU %.2f, memory above baseline %.2f (10 = linear)\n",
                    large.seconds / small.seconds, large.cpuSeconds / small.cpuSeconds,
                    (large.peakMegabytes - large.residentBeforeMegabytes) /
                        (small.peakMegabytes - small.residentBeforeMegabytes));
    }
    return 0;
}
