// The preview of one night with a chosen number of readers, for scripts/bench-preview.sh: the
// same work as `velmora preview`, with the reader count the command line does not offer, so a
// run with one reader shows what reading the images one after the other costs.
//
//   bench_preview_readers READERS LOG FOLDER...
//
// Prints the wall time, the images planned, the header bytes held packed and a hash of every item's fields, which must be
// the same for every reader count.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/hash.h"
#include "base/utf8.h"
#include "plan/preview.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s READERS LOG FOLDER...\n", argv[0]);
        return 2;
    }
    sqm::RunOptions options;
    options.csvFiles = {sqm::pathFromUtf8(argv[2])};
    for (int i = 3; i < argc; ++i) options.objectFolders.push_back(sqm::pathFromUtf8(argv[i]));
    const std::size_t readers = std::strtoul(argv[1], nullptr, 10);
    try {
        const auto started = std::chrono::steady_clock::now();
        const sqm::Plan plan = sqm::buildPreview(options, {}, readers);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        std::uint64_t hash = sqm::fnvOffsetBasis;
        std::uint64_t images = 0;
        std::uint64_t headerBytes = 0;
        std::uint64_t packedBytes = 0;
        for (const sqm::PlanItem& item : plan.items) {
            if (!item.isFolder) ++images;
            headerBytes += item.header.size();
            packedBytes += item.header.packedSize();
            const std::string line = sqm::toUtf8(item.source) + '|' + sqm::toUtf8(item.target) + '|' +
                                     std::to_string(static_cast<int>(item.status)) + '|' + item.note + '|' +
                                     std::to_string(item.stamp.contentHash) + '|' + item.header.unpack();
            hash = sqm::fnv1a(line, hash);
        }
        std::printf("readers %zu: %.3f s, %llu images, headers %.1f MB held in %.1f MB, plan hash %016llx\n", readers,
                    elapsed.count(), static_cast<unsigned long long>(images), static_cast<double>(headerBytes) / 1e6,
                    static_cast<double>(packedBytes) / 1e6, static_cast<unsigned long long>(hash));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
