/*
 * Derives display texts and yes/no answers from plan records without changing any item. The image
 * format is decided in isXisfItem alone, and the format flags, the header name and the reworded
 * refusals all ask it, so they agree about an image. Rows are folded into ImageFormats first,
 * which formatsCompound then puts into words.
 */
#include "plan/plan_records.h"

#include "base/utf8.h"
#include "image/image_names.h"
#include "plan/header_values.h"

namespace sqm {

std::vector<std::filesystem::path> chosenLogs(const RunOptions& options) {
    // A filled csvFiles wins even when csvPath is set too; with both empty the result is an empty
    // list.
    if (options.csvFiles.empty() && !options.csvPath.empty()) return {options.csvPath};
    return options.csvFiles;
}

std::string_view statusText(ItemStatus status) noexcept {
    switch (status) {
        case ItemStatus::Ready: return "Bereit";
        case ItemStatus::AlreadyFine: return "Schon passend";
        case ItemStatus::Skipped: return "Uebersprungen";
        case ItemStatus::Failed: return "Fehler";
        case ItemStatus::Updated: return "Aktualisiert";
        case ItemStatus::Restored: return "Wiederhergestellt";
    }
    return {};
}

bool withinMaxGap(double gapSeconds, double maxGapSeconds) noexcept {
    constexpr double tolerance = 1e-6;
    // With a maximum of 1000, a gap of 1000.0000005 passes and 1000.000002 does not. A NaN gap
    // compares false and so never matches.
    return gapSeconds <= maxGapSeconds + tolerance;
}

bool hasReferenceInstant(const PlanItem& item) noexcept {
    // An exposureTime of 0 stands for no instant unless the item has a reading, which proves that
    // there was one.
    return !item.isFolder && !item.isHeaderRow && (item.hasReading || item.exposureTime != 0);
}

bool isXisfItem(const PlanItem& item) {
    if (item.isFolder) return false;
    if (item.isXisf) return true;
    return asciiLower(imageExtension(toUtf8(item.source.filename()))) == ".xisf";
}

void addImageFormat(ImageFormats& formats, const PlanItem& item) {
    if (item.isFolder) return;
    (isXisfItem(item) ? formats.xisf : formats.fits) = true;
}

ImageFormats imageFormatsOf(const std::vector<PlanItem>& items) {
    ImageFormats formats;
    for (const PlanItem& item : items) addImageFormat(formats, item);
    return formats;
}

std::string formatsCompound(ImageFormats formats, std::string_view conjunction) {
    // Testing xisf first makes a value with neither flag set come out as "FITS".
    if (!formats.xisf) return "FITS";
    if (!formats.fits) return "XISF";
    return "FITS- " + std::string(conjunction) + " XISF";
}

std::string_view imageHeaderName(const PlanItem& item) { return isXisfItem(item) ? "XISF-Header" : "FITS-Header"; }

std::string inImageTerms(const PlanItem& item, std::string text) {
    if (!isXisfItem(item)) return text;
    for (const std::string_view word : {std::string_view("FITS-Datei"), std::string_view("FITS-Header")}) {
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) {
            // Only the four letters of the format change and the length stays the same, so the
            // search resumes right behind the word. "FITS" without one of the two endings is left
            // alone.
            text.replace(at, 4, "XISF");
        }
    }
    return text;
}

std::string timeSourceText(const PlanItem& item) {
    // The id goes first because an undo entry can be a folder too, which the next test would
    // catch.
    if (item.actionId) return std::to_string(*item.actionId);
    if (item.isFolder) return item.folderExplanation;
    return item.timeKeyword;
}

std::string noteWithRemark(const PlanItem& item) {
    const std::string remark = headerValueRemark(item);
    if (remark.empty()) return item.note;
    if (item.note.empty()) return remark;
    return remark + std::string(headerRemarkSeparator) + item.note;
}

}  // namespace sqm
