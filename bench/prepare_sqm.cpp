// Writing the SQM card into many large images: prepareSqm plus commit over 200 images of
// 16 MiB must stay within 1.5 times the floor of this design, measured in the same run: read
// the file, one FNV-1a pass over it, write it to a temporary file beside it with one flush,
// rename it over the original. Peak memory must stay below the largest image plus 64 MiB.
//
// VELMORA_BENCH_IMAGES sets the number of images (default 200); VELMORA_BENCH_FOLDER the
// folder they are made in (default: the system's temporary folder). Both need 3.2 GB of disk
// for the default count; the images are removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/hash.h"
#include "files/durable_file.h"
#include "files/prepared_header.h"
#include "files/stamp.h"
#include "fits/primary_header.h"
#include "fits/sqm_writer.h"
#include "memory_figures.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t imageWidth = 4096;
constexpr std::uint64_t imageHeight = 2048;  // 16-bit pixels: 16 MiB of data
constexpr std::size_t pieceBytes = 1048576;

struct Images {
    fs::path folder;
    std::vector<fs::path> paths;
    std::uint64_t largestBytes = 0;
};

Images images;
double floorSeconds = 0;
std::int64_t floorPasses = 0;
double prepareSecondsPerPass = 0;
double preparePeakMegabytes = 0;

std::string card(const std::string& keyword, const std::string& value, const std::string& comment = {}) {
    std::string text = keyword;
    text.resize(8, ' ');
    text += "= ";
    if (value[0] != '\'' && value.size() < 20) text.append(20 - value.size(), ' ');
    text += value;
    if (!comment.empty()) text += " / " + comment;
    text.resize(80, ' ');
    return text;
}

// A camera's usual image: one primary HDU with a few dozen cards and 16-bit data.
std::string imageFile(unsigned seed) {
    std::string header = card("SIMPLE", "T") + card("BITPIX", "16") + card("NAXIS", "2") +
                         card("NAXIS1", std::to_string(imageWidth)) + card("NAXIS2", std::to_string(imageHeight)) +
                         card("BZERO", "32768") + card("BSCALE", "1") +
                         card("DATE-OBS", "'2024-03-09T21:14:05.250'", "start of exposure") +
                         card("EXPTIME", "300.0", "[s]") + card("FILTER", "'Red     '") +
                         card("INSTRUME", "'Camera  '") + card("CCD-TEMP", "-10.0");
    header += std::string(80, ' ').replace(0, 3, "END");
    header.resize((header.size() + 2879) / 2880 * 2880, ' ');
    std::string data(imageWidth * imageHeight * 2, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        state = state * 1664525u + 1013904223u;
        std::memcpy(&data[i], &state, 4);
    }
    data.resize((data.size() + 2879) / 2880 * 2880, '\0');
    return header + data;
}

void makeImages() {
    const char* count = std::getenv("VELMORA_BENCH_IMAGES");
    const char* folder = std::getenv("VELMORA_BENCH_FOLDER");
    const int n = count ? std::atoi(count) : 200;
    images.folder = (folder ? fs::path(folder) : fs::temp_directory_path()) / "velmora-bench-prepare-sqm";
    fs::remove_all(images.folder);
    fs::create_directories(images.folder);
    for (int i = 0; i < n; ++i) {
        const std::string bytes = imageFile(static_cast<unsigned>(i));
        char name[32];
        std::snprintf(name, sizeof name, "Light_%04d.fits", i);
        images.paths.push_back(images.folder / name);
        std::ofstream(images.paths.back(), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        images.largestBytes = std::max<std::uint64_t>(images.largestBytes, bytes.size());
    }
}


double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The least any safe rewrite of a whole file can do.
void floorOfTheDesign(benchmark::State& state) {
    std::vector<unsigned char> buffer;
    double total = 0;
    std::uint64_t hashes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const fs::path& path : images.paths) {
            sqm::os::File in = sqm::os::File::openRead(path);
            buffer.resize(static_cast<std::size_t>(in.size()));
            if (in.readFully(buffer.data(), buffer.size()) != buffer.size()) state.SkipWithError("short read");
            in.close();
            hashes ^= sqm::fnv1a(buffer.data(), buffer.size(), sqm::fnvOffsetBasis);
            const fs::path temporary = path.parent_path() / (".floor-" + path.filename().string());
            {
                sqm::DurableFile out(temporary, true);
                out.writeAll(buffer.data(), buffer.size());
                out.flush();
            }
            sqm::os::replaceFile(temporary, path);
        }
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    benchmark::DoNotOptimize(hashes);
    floorSeconds += total;
    floorPasses += state.iterations();
    state.counters["images"] = static_cast<double>(images.paths.size());
    state.counters["MB_per_s"] = static_cast<double>(images.largestBytes) * static_cast<double>(images.paths.size()) /
                                 1e6 / (total / static_cast<double>(state.iterations()));
}

void prepareSqmAndCommit(benchmark::State& state) {
    std::vector<sqm::Stamp> stamps(images.paths.size());
    std::vector<std::string> headers(images.paths.size());
    double total = 0;
    double value = 20.5;
    sqm::bench::resetPeakResident();
    for (auto _ : state) {
        // The preview's part: stamps and headers are taken before apply starts.
        for (std::size_t i = 0; i < images.paths.size(); ++i) {
            stamps[i] = sqm::fileStamp(images.paths[i]);
            headers[i] = sqm::readPrimaryHeader(images.paths[i]);
        }
        value += 0.01;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < images.paths.size(); ++i) {
            sqm::PreparedHeader prepared;
            sqm::prepareSqm(prepared, images.paths[i], stamps[i], headers[i], value);
            prepared.commit(images.paths[i], stamps[i]);
        }
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    preparePeakMegabytes = sqm::bench::peakResidentMegabytes();
    prepareSecondsPerPass = total / static_cast<double>(state.iterations());
    state.counters["images"] = static_cast<double>(images.paths.size());
    state.counters["peak_RSS_MB"] = preparePeakMegabytes;
    state.counters["MB_per_s"] =
        static_cast<double>(images.largestBytes) * static_cast<double>(images.paths.size()) / 1e6 / prepareSecondsPerPass;
}

// Floor first and last, so that the comparison does not favour either by cache warmth.
BENCHMARK(floorOfTheDesign)->Name("floor_before")->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(prepareSqmAndCommit)->Name("prepareSqm_commit")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(floorOfTheDesign)->Name("floor_after")->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    makeImages();
    benchmark::RunSpecifiedBenchmarks();
    const double limitMegabytes = static_cast<double>(images.largestBytes) / 1048576.0 + 64.0;
    const double floorSecondsPerPass = floorPasses > 0 ? floorSeconds / static_cast<double>(floorPasses) : 0;
    if (floorSecondsPerPass > 0 && prepareSecondsPerPass > 0) {
        const double ratio = prepareSecondsPerPass / floorSecondsPerPass;
        std::printf("%zu images of %.2f MiB: prepareSqm+commit %.3f s per pass, floor %.3f s, ratio %.3f (limit 1.5) %s\n",
                    images.paths.size(), static_cast<double>(images.largestBytes) / 1048576.0, prepareSecondsPerPass,
                    floorSecondsPerPass, ratio, ratio <= 1.5 ? "OK" : "TOO SLOW");
        std::printf("peak resident memory during prepareSqm+commit %.1f MiB (limit %.1f MiB) %s\n",
                    preparePeakMegabytes, limitMegabytes, preparePeakMegabytes < limitMegabytes ? "OK" : "TOO MUCH");
    }
    std::error_code ignored;
    fs::remove_all(images.folder, ignored);
    benchmark::Shutdown();
    return 0;
}
