// What an interrupted header write left on an image, decided from the disk alone. A header
// written over the old one in place is not written atomically: a crash or a power cut can leave
// the old header, the new one, or a mix of both sectors, always over the same data.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "plan/plan_records.h"

namespace sqm {

// Whether a journalled header action wrote its header over the old one in place: the image kept
// its size, so only the header bytes differ. Otherwise the data moved, and the image was
// replaced by a copy.
bool headerWrittenInPlace(const PlanItem& headerRow);

// Whether a journalled header action is one whose write may have been cut short in place: the
// image kept its size (the header went over the old one) and the action's latest status says
// a write, apply's or undo's, began and never reported back.
bool interruptedInPlace(const PlanItem& headerRow, std::string_view latestStatus);

enum class HeaderRegion {
    dataChanged,  // the bytes behind the header no longer hash to the payload hash
    oldHeader,    // the backed-up header is in place
    newHeader,    // the header the action wrote is in place, whatever the time says
    torn,         // neither: part old, part new
};

// Reads the image once: the bytes behind oldHeader's length against the row's payload hash,
// the header region against oldHeader and against the new stamp's hash. Throws sqm::Error when
// the image cannot be read.
HeaderRegion headerRegion(const std::filesystem::path& image, const std::string& oldHeader, const PlanItem& headerRow);

// The note and warning for a torn header put back from the backup.
// The note of a torn header put back from the backup ("FITS-Header war nur teilweise geschrieben; …").
std::string tornHeaderRestored(const PlanItem& headerRow);

}  // namespace sqm
