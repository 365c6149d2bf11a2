// One FNV-1a pass over files, read in 1 MiB pieces: the least CPU work any check of a payload
// hash can do, as the figure apply and undo are compared with (scripts/bench-apply-inplace.sh).
//
//   bench_fnv_pass FILE...               the product's fnv1a
//   bench_fnv_pass --definition FILE...  the same hash a byte at a time, as the definition reads
//
// Prints one line per file ("HASH FILE") and then the bytes hashed and the seconds spent in the
// hash alone. Not a Google Benchmark program: the caller measures the whole process.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "base/hash.h"
#include "platform/platform.h"

namespace {

std::uint64_t definition(const unsigned char* bytes, std::size_t length, std::uint64_t hash) {
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= bytes[i];
        hash *= sqm::fnvPrime;
    }
    return hash;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool byDefinition = argc > 1 && std::strcmp(argv[1], "--definition") == 0;
    if (byDefinition) first = 2;
    if (first >= argc) {
        std::fprintf(stderr, "usage: bench_fnv_pass [--definition] FILE...\n");
        return 2;
    }
    try {
        std::vector<unsigned char> piece(1048576);
        std::uint64_t total = 0;
        std::chrono::steady_clock::duration hashing{};
        for (int i = first; i < argc; ++i) {
            sqm::os::File file = sqm::os::File::openRead(argv[i]);
            std::uint64_t hash = sqm::fnvOffsetBasis;
            for (;;) {
                const std::size_t got = file.readFully(piece.data(), piece.size());
                if (got == 0) break;
                const auto started = std::chrono::steady_clock::now();
                hash = byDefinition ? definition(piece.data(), got, hash) : sqm::fnv1a(piece.data(), got, hash);
                hashing += std::chrono::steady_clock::now() - started;
                total += got;
                if (got < piece.size()) break;
            }
            std::printf("%016llx %s\n", static_cast<unsigned long long>(hash), argv[i]);
        }
        std::printf("bytes %llu hash_seconds %.6f\n", static_cast<unsigned long long>(total),
                    std::chrono::duration<double>(hashing).count());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_fnv_pass: %s\n", failure.what());
        return 1;
    }
    return 0;
}
