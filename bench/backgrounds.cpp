// The sky background of a night's images for the clock check: the pixel sample and its
// sigma-clipped median over 100 images of 4144 x 2822 16-bit pixels (a common CMOS sensor's full
// frame) must cost at most 10 ms per image with the files in the page cache, on one core, and
// read at most 4 MiB of each image. The whole measurement of a plan of those images through the
// concurrent readers is shown beside it.
//
// VELMORA_BENCH_IMAGES sets the number of images (default 100); VELMORA_BENCH_FOLDER the folder
// they are made in (default: the system's temporary folder). The default needs 2.4 GB of disk;
// the images are removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "clock/image_backgrounds.h"
#include "fits/background_level.h"
#include "fits/pixel_sample.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t imageWidth = 4144;
constexpr std::uint64_t imageHeight = 2822;

struct Images {
    fs::path folder;
    std::vector<fs::path> paths;
};

Images images;
double secondsPerImage = 0;
double cpuSecondsPerImage = 0;
std::uint64_t mostBytesRead = 0;
std::uint64_t mostDataBytesRead = 0;

std::string card(const std::string& keyword, const std::string& value) {
    std::string text = keyword;
    text.resize(8, ' ');
    text += "= ";
    if (value.size() < 20) text.append(20 - value.size(), ' ');
    text += value;
    text.resize(80, ' ');
    return text;
}

// A sky of about 1000 ADU with noise, stars and hot pixels, 16-bit with BZERO 32768.
std::string imageData() {
    std::string data(imageWidth * imageHeight * 2, '\0');
    std::uint32_t state = 12345;
    for (std::uint64_t i = 0; i < imageWidth * imageHeight; ++i) {
        state = state * 1664525u + 1013904223u;
        // The sum of four bytes: roughly normal noise around 4 * 127.5 with sigma about 148.
        const int noise = static_cast<int>((state & 0xFF) + ((state >> 8) & 0xFF) + ((state >> 16) & 0xFF) + (state >> 24));
        int value = 1000 + (noise - 510) / 5;
        if (state % 211 == 0) value = 60000;  // stars and hot pixels
        const int stored = value - 32768;
        data[2 * i] = static_cast<char>((stored >> 8) & 0xFF);
        data[2 * i + 1] = static_cast<char>(stored & 0xFF);
    }
    data.resize((data.size() + 2879) / 2880 * 2880, '\0');
    return data;
}

void makeImages() {
    const char* count = std::getenv("VELMORA_BENCH_IMAGES");
    const char* folder = std::getenv("VELMORA_BENCH_FOLDER");
    const int n = count ? std::atoi(count) : 100;
    images.folder = (folder ? fs::path(folder) : fs::temp_directory_path()) / "velmora-bench-backgrounds";
    fs::remove_all(images.folder);
    fs::create_directories(images.folder);
    std::string header = card("SIMPLE", "T") + card("BITPIX", "16") + card("NAXIS", "2") +
                         card("NAXIS1", std::to_string(imageWidth)) + card("NAXIS2", std::to_string(imageHeight)) +
                         card("BZERO", "32768") + card("BSCALE", "1") + card("EXPTIME", "300.0");
    header += std::string(80, ' ').replace(0, 3, "END");
    header.resize((header.size() + 2879) / 2880 * 2880, ' ');
    const std::string data = imageData();
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Light_%04d.fits", i);
        images.paths.push_back(images.folder / name);
        std::ofstream out(images.paths.back(), std::ios::binary);
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One core: every image's sample and level in turn on this thread.
void sampleAndLevel(benchmark::State& state) {
    double total = 0;
    double levels = 0;
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const fs::path& path : images.paths) {
            const sqm::PixelSample sample = sqm::samplePixels(path);
            levels += sqm::backgroundLevel(sample.values);
            mostBytesRead = std::max(mostBytesRead, sample.bytesRead);
            mostDataBytesRead = std::max(mostDataBytesRead, sample.dataBytesRead);
        }
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    benchmark::DoNotOptimize(levels);
    const double passes = static_cast<double>(state.iterations()) * static_cast<double>(images.paths.size());
    secondsPerImage = total / passes;
    cpuSecondsPerImage = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC / passes;
    state.counters["images"] = static_cast<double>(images.paths.size());
    state.counters["ms_per_image"] = 1000 * secondsPerImage;
    state.counters["cpu_ms_per_image"] = 1000 * cpuSecondsPerImage;
    state.counters["KiB_read_per_image"] = static_cast<double>(mostBytesRead) / 1024;
}

// The clock check's measurement of a plan of these images, through the concurrent readers.
void measurePlan(benchmark::State& state) {
    sqm::Plan plan;
    for (const fs::path& path : images.paths) {
        sqm::PlanItem item;
        item.source = path;
        item.exposureTime = 1.7e9;
        plan.items.push_back(item);
    }
    std::size_t measured = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        measured = sqm::measureBackgrounds(plan, nullptr, nullptr).backgrounds.size();
        state.SetIterationTime(secondsSince(start));
    }
    if (measured != images.paths.size()) state.SkipWithError("an image was left out");
    state.counters["images"] = static_cast<double>(images.paths.size());
}

BENCHMARK(sampleAndLevel)->Name("sample_and_level_one_core")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(measurePlan)->Name("measureBackgrounds_plan")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    makeImages();
    // Warm: every image's sample once before the timed passes.
    for (const fs::path& path : images.paths) sqm::backgroundLevel(sqm::samplePixels(path).values);
    benchmark::RunSpecifiedBenchmarks();
    if (secondsPerImage > 0) {
        // The processor time is the figure held to the limit: on a machine busy with other work
        // the elapsed time also counts the waits for a core.
        std::printf("%zu images of %llu x %llu 16-bit pixels: %.2f ms of processor time per image on one core "
                    "(limit 10) %s; %.2f ms elapsed\n",
                    images.paths.size(), static_cast<unsigned long long>(imageWidth),
                    static_cast<unsigned long long>(imageHeight), 1000 * cpuSecondsPerImage,
                    cpuSecondsPerImage <= 0.010 ? "OK" : "TOO SLOW", 1000 * secondsPerImage);
        std::printf("read per image at most %.1f KiB, of it %.1f KiB of pixel data (limit 4096 KiB) %s\n",
                    static_cast<double>(mostBytesRead) / 1024, static_cast<double>(mostDataBytesRead) / 1024,
                    mostBytesRead <= 4u << 20 ? "OK" : "TOO MUCH");
    }
    std::error_code ignored;
    fs::remove_all(images.folder, ignored);
    benchmark::Shutdown();
    return 0;
}
