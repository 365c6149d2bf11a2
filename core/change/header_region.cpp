#include "change/header_region.h"

#include <exception>

#include "base/error.h"
#include "base/file_failure.h"
#include "change/protocol_format.h"
#include "files/header_in_place.h"
#include "files/stamp.h"
#include "image/sqm_compose.h"
#include "platform/platform.h"

namespace sqm {
namespace {

constexpr std::size_t cardBytes = 80;

// The image's first `length` bytes, where the header span lies; shorter when the file is.
std::string regionOf(const std::filesystem::path& image, std::size_t length) {
    std::string region(length, '\0');
    try {
        os::File file = os::File::openRead(image);
        region.resize(file.readFully(region.data(), region.size()));
    } catch (const os::OsError& error) {
        throw Error(fileFailure("FITS-Datei nicht vollstaendig lesbar", error));
    }
    return region;
}

bool isChecksumCard(std::string_view card) {
    return card.starts_with("CHECKSUM") || card.starts_with("DATASUM ") || card.starts_with("ZHECKSUM");
}

// Whether the region beyond the stamp's bytes is the header the action wrote: that header again,
// drafted from the old one, card for card, where only the checksum cards may differ (their
// comments carry the time they were written).
bool restIsNewHeader(std::string_view region, const std::string& oldHeader, const PlanItem& headerRow,
                     std::size_t hashed) {
    std::string drafted;
    try {
        drafted = draftImageSqmHeader(oldHeader, headerRow.sqm);
    } catch (const std::exception&) {
        return false;
    }
    if (drafted.size() != region.size()) return false;
    for (std::size_t card = hashed / cardBytes * cardBytes; card + cardBytes <= region.size(); card += cardBytes) {
        const std::string_view now = region.substr(card, cardBytes);
        const std::string_view wanted = std::string_view(drafted).substr(card, cardBytes);
        if (now == wanted) continue;
        if (!(isChecksumCard(now) && now.substr(0, 8) == wanted.substr(0, 8))) return false;
    }
    return true;
}

}  // namespace

bool headerWrittenInPlace(const PlanItem& headerRow) {
    return headerRow.isHeaderRow && headerRow.before.size == headerRow.stamp.size;
}

bool interruptedInPlace(const PlanItem& headerRow, std::string_view latestStatus) {
    return headerWrittenInPlace(headerRow) && (latestStatus == protocolPlanned || latestStatus == protocolUndoPlanned);
}

HeaderRegion headerRegion(const std::filesystem::path& image, const std::string& oldHeader, const PlanItem& headerRow) {
    if (hashFrom(image, oldHeader.size()) != headerRow.payloadHash) return HeaderRegion::dataChanged;
    // The whole span is compared, however long: a header longer than the stamp's bytes can be
    // torn beyond them.
    const std::string region = regionOf(image, oldHeader.size());
    if (region == oldHeader) return HeaderRegion::oldHeader;
    StampedBytes start;
    fileStamp(image, start);
    if (start.hash != headerRow.stamp.contentHash) return HeaderRegion::torn;
    const std::size_t hashed = start.bytes().size();
    if (region.size() <= hashed) return HeaderRegion::newHeader;
    return restIsNewHeader(region, oldHeader, headerRow, hashed) ? HeaderRegion::newHeader : HeaderRegion::torn;
}

std::string tornHeaderRestored(const PlanItem& headerRow) {
    return std::string(imageHeaderName(headerRow)) +
           " war nur teilweise geschrieben; urspruenglicher Header aus der Sicherung wiederhergestellt.";
}

}  // namespace sqm
