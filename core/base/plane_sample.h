// A sample of an image's pixels for its sky background, whatever the format: the record every
// format's reader fills, the budget it keeps to, and the one rule for which pixels of the first
// plane it takes (evenly spread pieces, so that a gradient or a bright corner does not decide
// the level).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sqm {

struct PixelSampleLimits {
    // The most the sample reads of the image's data: an eighth of the data as the header
    // declares it, and never more than 4 MiB. Whole units (a FITS file's 2880-byte blocks) are
    // the unit of reading, so an image of fewer than eight units still gives one. A compressed
    // image keeps to 4 MiB as a whole: a tile-compressed FITS image at least four blocks (a
    // tile and where the table says it lies), its sample ending early where its tiles use up the
    // budget.
    std::uint64_t dataFraction = 8;
    std::uint64_t maxDataBytes = 4 * 1024 * 1024;
    // Pixels enough for a background level; more only cost time.
    std::size_t maxPixels = 65536;
    // A compressed XISF block unpacks only as a whole, and byte shuffling spreads every sample
    // over all of it, so it is read whole when it and what it unpacks to each fit here: a
    // full frame of a 61-megapixel camera in 16 bits.
    std::uint64_t maxWholeBlockBytes = 128 * 1024 * 1024;
};

struct PixelSample {
    std::vector<double> values;     // physical values of the pixels read, blank ones left out
    std::uint64_t pixelsRead = 0;   // blank ones included
    std::uint64_t dataBytes = 0;    // the image's data as its header declares it (compressed: as stored)
    std::uint64_t dataBudget = 0;   // the most the sample was allowed to read of it
    std::uint64_t bytesRead = 0;    // everything read from the file, headers included
    std::uint64_t dataBytesRead = 0;  // of those, the reads of the image's data
    std::uint64_t hduEnd = 0;         // the offset where the image's data ends as its header declares
                                      // (FITS: its HDU's end; XISF: its block's)
    std::uint64_t readEnd = 0;        // the offset just behind the furthest byte read, never beyond hduEnd
};

struct PlanePiece {
    std::uint64_t first = 0;  // pixel index in the plane, from 0
    std::uint64_t count = 0;
};

struct PlaneSelection {
    std::vector<PlanePiece> pieces;  // in the order to read them
    std::uint64_t budgetBytes = 0;   // the most of the data the pieces may cost
};

// A plane stored as it is, read in whole units of unitBytes (pixels never straddle a unit when
// unitBytes is a multiple of pixelBytes): as many units as the budget allows, an eighth of
// dataBytes and no more pixels than the limit, at evenly spread places, neighbouring units
// merged into one piece. At least one unit.
PlaneSelection spreadUnits(const PixelSampleLimits& limits, std::uint64_t dataBytes, std::uint64_t planePixels,
                           std::uint64_t pixelBytes, std::uint64_t unitBytes);

// A plane of rows read by a reader that unpacks whole rows or tiles and may have to stop
// early: evenly spread rows (or the start of rows wider than the budget) in an order whose
// every beginning is spread too. The budget is that of spreadUnits in pixels, its bytes at
// least leastBudgetBytes.
PlaneSelection spreadRows(const PixelSampleLimits& limits, std::uint64_t dataBytes, std::uint64_t width,
                          std::uint64_t rows, std::uint64_t pixelBytes, std::uint64_t leastBudgetBytes);

}  // namespace sqm
