// A sample of an image's pixels, read through CFITSIO without reading the whole image: evenly
// spread pieces of its first plane, as physical values (BZERO and BSCALE applied), with blank
// pixels (BLANK, NaN, infinities) left out. The image is the primary array, or the first image
// extension when the primary HDU has none, tile-compressed images included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace sqm {

struct PixelSampleLimits {
    // The most the sample reads of the image's data: an eighth of the data unit as the header
    // declares it, and never more than 4 MiB. Whole 2880-byte blocks are the unit of reading,
    // so an image of fewer than eight blocks still gives one; a tile-compressed image at least
    // four (a tile and where the table says it lies), and its sample ends early where its tiles
    // use up the budget.
    std::uint64_t dataFraction = 8;
    std::uint64_t maxDataBytes = 4 * 1024 * 1024;
    // Pixels enough for a background level; more only cost time.
    std::size_t maxPixels = 65536;
};

struct PixelSample {
    std::vector<double> values;     // physical values of the pixels read, blank ones left out
    std::uint64_t pixelsRead = 0;   // blank ones included
    std::uint64_t dataBytes = 0;    // the image's data unit as its header declares it (compressed: the table's)
    std::uint64_t dataBudget = 0;   // the most the sample was allowed to read of it
    std::uint64_t bytesRead = 0;    // everything read from the file, headers included
    std::uint64_t dataBytesRead = 0;  // of those, the reads after the image's header
    std::uint64_t hduEnd = 0;         // the offset where the image's HDU ends as its header declares
    std::uint64_t readEnd = 0;        // the offset just behind the furthest byte read, never beyond hduEnd
};

// Reads nothing of the image's data beyond the budget and nothing beyond its HDU's declared end.
// Throws sqm::Error with a German message: the file cannot be opened or read, holds no image,
// is shorter than its header declares, or is damaged.
PixelSample samplePixels(const std::filesystem::path& image, const PixelSampleLimits& limits = {});

}  // namespace sqm
