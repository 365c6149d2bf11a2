// The reading work a preview does for every image: three file stamps (before, between and after
// the header reads), the exposure time and the primary header, over 5,000 images of 1 MiB each
// with the page cache warm, on one thread. Target: at least 3,500 images per second. The
// reference is the FNV-1a hash itself, three times 64 KiB per image as three fresh stamps would
// hash, measured in the same run; the re-stamps compare bytes instead and can go below it. The
// bytes asked from read() per image show that nothing past the header and the first 64 KiB is read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "base/hash.h"
#include "files/stamp.h"
#include "fits/exposure_time.h"
#include "fits/primary_header.h"
#include "plan/preview.h"
#include "scale_fixture.h"

namespace {

namespace fs = std::filesystem;
using sqm::bench::Night;

constexpr std::uint64_t imageCount = 5000;

// 2 header blocks and 512 x 1024 16-bit pixels: 1,054,080 bytes. The header and the first
// 64 KiB of data are written; the rest of each file is a hole that reads as zeros.
sqm::bench::ImageSet largeImages() {
    sqm::bench::ImageSet set;
    set.headerBlocks = 2;
    set.width = 512;
    set.height = 1024;
    set.writtenBytes = 2 * sqm::bench::fitsBlock + 65536 + 4096;
    return set;
}

const Night& night() {
    static const Night generated = sqm::bench::night("reading-5000", imageCount, 1, largeImages());
    return generated;
}

const std::vector<fs::path>& imagePaths() {
    static const std::vector<fs::path> paths = [] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(night().objectFolders.front())) {
            if (entry.is_regular_file()) found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
        return found;
    }();
    return paths;
}

struct Figures {
    double imagesPerSecond = 0;
    double floorImagesPerSecond = 0;
    double bytesPerImage = 0;
    double fileBytes = 0;
};
Figures figures;

// The same calls in the same order as the plan builder makes them for one image: the header
// reads take the start of the file from the first stamp's bytes.
std::uint64_t readOne(const fs::path& image, const sqm::ExposureOptions& options) {
    static sqm::StampedBytes hashed;
    const sqm::Stamp first = sqm::fileStamp(image, hashed);
    const sqm::KnownStart start{hashed.bytes(), first.size};
    const sqm::ReferenceTime reference = sqm::readExposureTime(image, options, start);
    const sqm::Stamp second = sqm::restampFile(image, hashed);
    const std::string header = sqm::readPrimaryHeader(image, start);
    const sqm::Stamp third = sqm::restampFile(image, hashed);
    if (second != first || third != first) throw std::runtime_error("stamp changed while reading");
    return first.contentHash ^ static_cast<std::uint64_t>(reference.instant) ^ header.size();
}

void perImageReading(benchmark::State& state) {
    const std::vector<fs::path>& images = imagePaths();
    if (images.size() != imageCount) {
        state.SkipWithError("wrong number of generated images");
        return;
    }
    const sqm::ExposureOptions options{sqm::FitsTimeBase::Automatic, true};
    std::uint64_t sink = 0;
    for (const fs::path& image : images) sink ^= readOne(image, options);  // warms the page cache

    const double readBefore = sqm::bench::bytesReadSoFar();
    std::uint64_t done = 0;
    for (auto _ : state) {
        for (const fs::path& image : images) sink ^= readOne(image, options);
        done += images.size();
    }
    benchmark::DoNotOptimize(sink);
    const double bytesPerImage = (sqm::bench::bytesReadSoFar() - readBefore) / static_cast<double>(done);
    state.SetItemsProcessed(static_cast<std::int64_t>(done));
    state.counters["read_bytes_per_image"] = bytesPerImage;
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(images.front()));
    figures.bytesPerImage = bytesPerImage;
    figures.fileBytes = static_cast<double>(fs::file_size(images.front()));
}

// Three FNV-1a hashes of 64 KiB per image from memory: what three fresh stamps cost at least.
void fnvFloor(benchmark::State& state) {
    std::vector<unsigned char> block(65536);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    std::uint64_t done = 0;
    std::uint64_t sink = 0;
    for (auto _ : state) {
        for (std::uint64_t image = 0; image < imageCount; ++image) {
            for (int stamp = 0; stamp < 3; ++stamp) {
                block[0] = static_cast<unsigned char>(image + static_cast<std::uint64_t>(stamp));
                sink ^= sqm::fnv1a(block.data(), block.size(), sqm::fnvOffsetBasis);
            }
        }
        done += imageCount;
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(static_cast<std::int64_t>(done));
}

// The whole preview over the same images, for scale: listing, naming, the target checks and
// the folder means on top of the reading work.
void previewOf5000(benchmark::State& state) {
    sqm::RunOptions options;
    options.csvFiles = {night().log};
    options.objectFolders = night().objectFolders;
    std::size_t ready = 0;
    std::uint64_t done = 0;
    for (auto _ : state) {
        const sqm::Plan plan = sqm::buildPreview(options, {});
        ready = 0;
        for (const sqm::PlanItem& item : plan.items) ready += item.status == sqm::ItemStatus::Ready ? 1 : 0;
        done += imageCount;
    }
    if (ready < imageCount) state.SkipWithError("not every image was planned as ready");
    state.SetItemsProcessed(static_cast<std::int64_t>(done));
}

class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end() || run.run_type != Run::RT_Iteration) continue;
            if (run.run_name.function_name == "perImageReading") figures.imagesPerSecond = rate->second;
            if (run.run_name.function_name == "fnvFloor") figures.floorImagesPerSecond = rate->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

BENCHMARK(fnvFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(perImageReading)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(previewOf5000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (figures.imagesPerSecond > 0) {
        // Rates are per second of this thread's CPU time: the machine is shared, and waiting for
        // a core is not work of the code under test.
        std::printf("\nper-image reading: %.0f images/s (%.1f us/image), target >= 3500 images/s: %s\n",
                    figures.imagesPerSecond, 1e6 / figures.imagesPerSecond,
                    figures.imagesPerSecond >= 3500 ? "met" : "NOT met");
        std::printf("read() bytes per image: %.0f of a %.0f-byte file (3 x 65536 stamped + header reads)\n",
                    figures.bytesPerImage, figures.fileBytes);
    }
    if (figures.floorImagesPerSecond > 0) {
        std::printf("FNV-1a of 3 x 64 KiB (three fresh stamps): %.0f images/s (%.1f us/image)\n",
                    figures.floorImagesPerSecond, 1e6 / figures.floorImagesPerSecond);
    }
    if (figures.imagesPerSecond > 0 && figures.floorImagesPerSecond > 0) {
        std::printf("per-image reading takes %.2f x the time of hashing three times\n",
                    figures.floorImagesPerSecond / figures.imagesPerSecond);
    }
    return 0;
}
