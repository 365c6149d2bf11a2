#include "base/plane_sample.h"

#include <algorithm>
#include <limits>

namespace sqm {

namespace {

// a * b, or the largest value where that overflows: a budget that large is capped anyway.
std::uint64_t saturatedProduct(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

std::uint64_t wantedBytes(const PixelSampleLimits& limits, std::uint64_t dataBytes) {
    return std::min(limits.maxDataBytes, dataBytes / std::max<std::uint64_t>(1, limits.dataFraction));
}

std::uint64_t pixelCapBytes(const PixelSampleLimits& limits, std::uint64_t pixelBytes) {
    return saturatedProduct(std::max<std::size_t>(1, limits.maxPixels), pixelBytes);
}

// The k of n indices 0..n-1, evenly spread: the middle of each of k equal parts.
std::uint64_t spreadIndex(std::uint64_t j, std::uint64_t k, std::uint64_t n) {
    const long double at = (static_cast<long double>(j) + 0.5L) * static_cast<long double>(n) / static_cast<long double>(k);
    return std::min(n - 1, static_cast<std::uint64_t>(at));
}

// The order 0..k-1 in which an early stop still leaves a spread: by bit-reversed rank, so the
// first pieces read halve, then quarter the plane, and so on.
std::vector<std::uint64_t> spreadOrder(std::uint64_t k) {
    std::vector<std::uint64_t> order(static_cast<std::size_t>(k));
    for (std::uint64_t j = 0; j < k; ++j) order[static_cast<std::size_t>(j)] = j;
    const auto reversed = [](std::uint64_t value) {
        std::uint64_t result = 0;
        for (int bit = 0; bit < 64; ++bit) {
            result = (result << 1) | (value & 1);
            value >>= 1;
        }
        return result;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint64_t a, std::uint64_t b) { return reversed(a) < reversed(b); });
    return order;
}

}  // namespace

PlaneSelection spreadUnits(const PixelSampleLimits& limits, std::uint64_t dataBytes, std::uint64_t planePixels,
                           std::uint64_t pixelBytes, std::uint64_t unitBytes) {
    pixelBytes = std::max<std::uint64_t>(1, pixelBytes);
    const std::uint64_t pixelsPerUnit = std::max<std::uint64_t>(1, unitBytes / pixelBytes);
    const std::uint64_t unit = pixelsPerUnit * pixelBytes;
    // The data's share rounds down to whole units, the pixel cap up: a unit begun for the pixels
    // is read to its end.
    const std::uint64_t pixelCap = pixelCapBytes(limits, pixelBytes);
    const std::uint64_t pixelUnits = pixelCap / unit + (pixelCap % unit != 0 ? 1 : 0);
    const std::uint64_t budgetUnits = std::max<std::uint64_t>(1, std::min(wantedBytes(limits, dataBytes) / unit, pixelUnits));
    PlaneSelection selection;
    selection.budgetBytes = saturatedProduct(budgetUnits, unit);
    if (planePixels == 0) return selection;
    const std::uint64_t planeUnits = planePixels / pixelsPerUnit + (planePixels % pixelsPerUnit != 0 ? 1 : 0);
    const std::uint64_t k = std::min(planeUnits, budgetUnits);
    for (std::uint64_t j = 0; j < k; ++j) {
        const std::uint64_t first = spreadIndex(j, k, planeUnits) * pixelsPerUnit;
        const std::uint64_t count = std::min(pixelsPerUnit, planePixels - first);
        // Neighbouring units become one read.
        if (!selection.pieces.empty() && selection.pieces.back().first + selection.pieces.back().count == first) {
            selection.pieces.back().count += count;
        } else {
            selection.pieces.push_back({first, count});
        }
    }
    return selection;
}

PlaneSelection spreadRows(const PixelSampleLimits& limits, std::uint64_t dataBytes, std::uint64_t width,
                          std::uint64_t rows, std::uint64_t pixelBytes, std::uint64_t leastBudgetBytes) {
    pixelBytes = std::max<std::uint64_t>(1, pixelBytes);
    const std::uint64_t wanted = wantedBytes(limits, dataBytes);
    PlaneSelection selection;
    selection.budgetBytes = std::max(wanted, leastBudgetBytes);
    if (width == 0 || rows == 0) return selection;
    const std::uint64_t budgetPixels =
        std::max<std::uint64_t>(1, std::min(wanted, pixelCapBytes(limits, pixelBytes)) / pixelBytes);
    const std::uint64_t length = std::min(width, budgetPixels);
    const std::uint64_t k = std::min(rows, std::max<std::uint64_t>(1, budgetPixels / length));
    for (const std::uint64_t j : spreadOrder(k)) selection.pieces.push_back({spreadIndex(j, k, rows) * width, length});
    return selection;
}

}  // namespace sqm
