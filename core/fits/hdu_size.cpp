/*
 * Computes how many data bytes follow an HDU's header, which the HDU walk uses to find the next
 * HDU. Counts must be whole and bounded, and sums and products are checked for overflow, so a bad
 * header throws instead of yielding a wrapped size.
 */
#include "fits/fits_header.h"

#include "base/error.h"

#include <cmath>
#include <limits>
#include <string>

namespace sqm {

namespace {

constexpr double maxStructureValue = 1e16;
constexpr std::uint64_t maxNaxis = 999;

}  // namespace

std::uint64_t structureValue(const FitsHeader& header, const std::string& keyword, double fallback) {
    const double x = numberValue(header, keyword).value_or(fallback);
    // Written so that NaN fails every comparison and is refused.
    if (!(x >= 0.0) || !(std::floor(x) == x) || !(x <= maxStructureValue)) {
        throw Error("FITS-Struktur ungueltig: " + keyword);
    }
    // The checks above must come first: converting a double outside the target's range is
    // undefined behaviour.
    return static_cast<std::uint64_t>(x);
}

std::uint64_t checkedMultiply(std::uint64_t a, std::uint64_t b) {
    if (b == 0) return 0;
    // Tested by division before multiplying, because a wrapped product could look valid; the zero
    // check above keeps the division defined.
    if (a > std::numeric_limits<std::uint64_t>::max() / b) throw Error("FITS-Datengroesse ist ungueltig.");
    return a * b;
}

std::uint64_t hduDataSize(const FitsHeader& header) {
    const std::uint64_t axes = structureValue(header, "NAXIS", 0);
    if (axes > maxNaxis) throw Error("FITS NAXIS ist ungueltig.");

    std::uint64_t bytesPerValue = 1;
    if (const auto bitpix = numberValue(header, "BITPIX")) {
        // The sign only marks floating-point data, so -32 and 32 both mean 4 bytes.
        const double width = std::fabs(*bitpix);
        if (width != 8 && width != 16 && width != 32 && width != 64) {
            throw Error("FITS BITPIX wird nicht unterstuetzt.");
        }
        bytesPerValue = static_cast<std::uint64_t>(width) / 8;
    }

    // Without axes the product must be 0, not the empty product 1.
    std::uint64_t product = axes >= 1 ? 1 : 0;
    for (std::uint64_t i = 1; i <= axes; ++i) {
        product = checkedMultiply(product, structureValue(header, "NAXIS" + std::to_string(i), 0));
    }
    const std::uint64_t pcount = structureValue(header, "PCOUNT", 0);
    const std::uint64_t gcount = structureValue(header, "GCOUNT", 1);
    if (pcount > std::numeric_limits<std::uint64_t>::max() - product) throw Error("FITS-Datengroesse ungueltig.");
    // With BITPIX 16, axes 100 and 50, PCOUNT 0 and GCOUNT 1 this gives 5000 * 1 * 2 = 10000
    // bytes.
    return checkedMultiply(checkedMultiply(product + pcount, gcount), bytesPerValue);
}

}  // namespace sqm
