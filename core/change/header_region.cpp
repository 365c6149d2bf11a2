/*
 * Sorts an image after a cut-short header write into one of four states, testing the data first
 * because a header verdict means little over changed data.
 */
#include "change/header_region.h"

#include "change/protocol_format.h"
#include "files/header_in_place.h"
#include "files/stamp.h"

namespace sqm {

bool interruptedInPlace(const PlanItem& headerRow, std::string_view latestStatus) {
    return headerRow.isHeaderRow && headerRow.before.size == headerRow.stamp.size &&
           (latestStatus == protocolPlanned || latestStatus == protocolUndoPlanned);
}

HeaderRegion headerRegion(const std::filesystem::path& image, const std::string& oldHeader, const PlanItem& headerRow) {
    if (hashFrom(image, oldHeader.size()) != headerRow.payloadHash) return HeaderRegion::dataChanged;
    StampedBytes start;
    fileStamp(image, start);
    const std::string_view bytes = start.bytes();
    // Both sides are cut to the shorter length, so if start holds fewer bytes than oldHeader, only
    // that common beginning is compared.
    if (bytes.substr(0, oldHeader.size()) == std::string_view(oldHeader).substr(0, bytes.size())) {
        return HeaderRegion::oldHeader;
    }
    if (start.hash == headerRow.stamp.contentHash) return HeaderRegion::newHeader;
    return HeaderRegion::torn;
}

}  // namespace sqm
