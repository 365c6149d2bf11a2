/*
 * Bounds-checks the index, so a set without origins is never read past its end.
 */
#include "csv/measurement.h"

namespace sqm {

LogFormat formatOf(const MeasurementSet& set, std::uint64_t index) noexcept {
    return index < set.origins.size() ? set.origins[index].format : LogFormat::DeviceCsv;
}

}  // namespace sqm
