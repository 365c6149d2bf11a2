// Tile-compressed FITS files for tests, made by CFITSIO as fpack makes them: an uncompressed
// image (with its checksums, when asked) compressed into a Rice-coded table behind an empty
// primary HDU, so the table's header carries the image's cards and, from its checksums,
// ZHECKSUM and ZDATASUM. CFITSIO is there on every build, fpack only natively.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sqm::test {

struct CompressedImage {
    // Cards of the image as keyword and value text (a string value with its quotes).
    std::vector<std::pair<std::string, std::string>> cards;
    long width = 64;
    long height = 48;
    bool checksums = true;
};

// The file's bytes.
std::string compressedFits(const CompressedImage& image);

// The 16-bit pixels of the image in a compressed file's bytes, as CFITSIO decompresses them.
std::vector<std::int16_t> decompressedPixels(const std::string& file);

// The image's pixels as compressedFits writes them.
std::vector<std::int16_t> testPixels(long width, long height);

// CFITSIO's checksum verdicts on the file's compressed image HDU, and on the image funpack
// would restore from it (the restored CHECKSUM is ZHECKSUM): 1 correct, 0 absent, -1 wrong.
struct ChecksumVerdicts {
    int tableHeader = 0, tableData = 0, restoredHeader = 0, restoredData = 0;
};
ChecksumVerdicts checksumVerdicts(const std::string& file);

// The value of a keyword of HDU `hdu` (1 the primary), as CFITSIO reads it; empty when absent.
std::string keywordOf(const std::string& file, int hdu, const char* keyword);

}  // namespace sqm::test
