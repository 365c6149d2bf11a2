#include "plan/image_plan.h"

#include <exception>
#include <string>

#include "base/error.h"
#include "base/utf8.h"
#include "image/image_format.h"
#include "image/image_header.h"
#include "image/image_time.h"
#include "image/sqm_compose.h"
#include "plan/naming.h"
#include "plan/reading_match.h"
#include "plan/site_cards.h"
#include "plan/sky_cards.h"
#include "platform/platform.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;

void checkUnchanged(const fs::path& image, const Stamp& first, const StampedBytes& firstBytes) {
    if (restampFile(image, firstBytes) != first) throw Error("Datei wurde beim Lesen veraendert.");
}

}  // namespace

PlannedImage planImage(const Plan& plan, const fs::path& image, FolderHeader& folderHeader, bool firstOfFolder) {
    const RunOptions& options = plan.options;
    PlannedImage planned;
    PlanItem& item = planned.item;
    item.source = image;
    try {
        // The header reads take the start of the file from the first stamp's bytes; each
        // following stamp confirms that the file still holds exactly those bytes.
        StampedBytes hashed;
        const Stamp first = fileStamp(image, hashed);
        item.stamp = first;
        const KnownStart start{hashed.bytes(), first.size};
        item.isXisf = isXisfImage(image, start);
        const ReferenceTime reference =
            readImageExposureTime(image, ExposureOptions{options.fitsTimeBase, options.useExposureMid}, start);
        checkUnchanged(image, first, hashed);
        item.exposureTime = reference.instant;
        // A format without HDUs (XISF) names its source alone.
        item.timeKeyword = reference.sourceText;
        if (reference.hdu >= 0) item.timeKeyword += " (HDU " + std::to_string(reference.hdu) + ")";
        item.exposureSeconds = reference.exposureSeconds;
        // Read once for the night chart's site cards, the clock check's sky value and, below,
        // apply's header backup. A header that gave the instant but cannot be read whole costs
        // the chart a site and the check a value here; the backup reads it again and fails the
        // row with its own message.
        std::optional<std::string> primaryHeader;
        try {
            primaryHeader = readImageHeader(image, start);
            if (firstOfFolder && options.writeHeader) folderHeader.emplace(*primaryHeader);
            // A compressed image's cards stand in its table's header, over the primary's; an XISF
            // image's in its FITSKeyword elements.
            item.notPlainFits = !isPlainFitsSpan(*primaryHeader);
            const std::string merged = item.notPlainFits ? imageCardsOf(*primaryHeader) : std::string();
            const std::string_view cards = merged.empty() ? std::string_view(*primaryHeader) : merged;
            item.siteCards = siteCards(cards);
            HeaderSkyValue sky = headerSkyValue(cards);
            item.headerSkyValue = sky.value;
            item.headerSkyKeyword = std::move(sky.keyword);
            item.headerSkyNote = std::move(sky.note);
        } catch (const std::exception&) {
        }

        if (!plan.measurements.readings.empty()) matchLogReading(item, plan);
        const bool logReadingCounts = item.hasReading && withinMaxGap(item.gap, options.maxGapSeconds);
        if (!logReadingCounts && options.useHeaderValues && item.headerSkyValue) {
            takeHeaderValue(item);
        } else if (!logReadingCounts) {
            item.note = item.hasReading ? "Messwert zu weit entfernt: " + formatFixed(item.gap, 1) + " s (Maximum " +
                                              formatFixed(options.maxGapSeconds, 1) + " s)."
                                        : "Kein Messwert: keine Messdatei und kein gueltiger Wert MPSAS oder "
                                          "AOCSKYQU im " + std::string(imageHeaderName(item)) + ".";
            // Why the header's own value could not stand in for the log's.
            if (options.useHeaderValues && !item.headerSkyNote.empty()) item.note += " " + item.headerSkyNote;
            return planned;
        }
        item.target = options.renameFiles ? fileTargetPath(image, item.sqm) : image;
        if (options.writeHeader) {
            const bool readAbove = primaryHeader.has_value();
            const std::string header = readAbove ? std::move(*primaryHeader) : readImageHeader(image, start);
            if (!readAbove) item.notPlainFits = !isPlainFitsSpan(header);
            item.headerNeedsUpdate = !imageHeaderHasSqm(header, item.sqm);
            // An XISF header that cannot take the keyword (one whose blocks cannot move) fails
            // here with apply's reason, rather than as "Bereit" that apply then refuses. Drafting
            // it is a text edit, cheap enough for every image.
            if (item.headerNeedsUpdate && isXisfSpan(header)) draftImageSqmHeader(header, item.sqm);
            item.header = folderHeader ? PackedBytes(header, *folderHeader) : PackedBytes(header);
            checkUnchanged(image, first, hashed);
        }
        if (item.target != item.source) {
            if (os::nameTaken(item.target)) {
                item.status = ItemStatus::Failed;
                item.note = "Zieldatei existiert bereits; kein Ueberschreiben.";
            } else {
                item.status = ItemStatus::Ready;
                item.note = item.timeKeyword;
            }
        } else {
            item.status = item.headerNeedsUpdate ? ItemStatus::Ready : ItemStatus::AlreadyFine;
            item.note = options.renameFiles ? "SQM-Anhang bereits korrekt." : "Dateiname bleibt erhalten.";
        }
        if (options.writeHeader) {
            item.note += " " + std::string(imageHeaderName(item)) +
                         (item.headerNeedsUpdate ? ": SQM schreiben/aktualisieren." : ": SQM bereits korrekt.");
        }
        planned.named = true;
    } catch (const std::exception& failure) {
        item.status = ItemStatus::Failed;
        item.note = failure.what();
    }
    return planned;
}

}  // namespace sqm
