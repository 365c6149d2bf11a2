/*
 * Builds the German UTF-8 wording for plan rows, summaries, questions and run reports. The
 * functions keep no changing state; each derives its result from its arguments. Longer texts are
 * put together from shorter ones: jobStatusText and jobResultMessageText start from jobResultText,
 * and the clock texts go through correctionMinutesText, so a change to an inner text shows in the
 * outer ones. Non-ASCII characters are written as hex escapes, and a literal is split where the
 * next letter is a hex digit ("\xC3\xBC" "ber"), because the escape would otherwise take that
 * letter in.
 */
#include "plan/preview_texts.h"

#include <cmath>

#include "base/utf8.h"
#include "plan/header_values.h"
#include "plan/naming.h"
#include "time/instant.h"

namespace sqm {

namespace {

// The exposure column shows the list's time base; without a preview (after an undo), the
// Central European rule.
TimeBase listTimeBase(const Plan* preview) {
    return preview != nullptr ? preview->options.csvTimeBase : TimeBase::Local;
}

// Compares the paths as spelt, without asking the file system, so item.source has to carry the
// same spelling as the entry in options.objectFolders. Without a preview the answer is false and
// every folder is labelled "[Ordner] ".
bool isObjectFolder(const PlanItem& item, const Plan* preview) {
    if (preview == nullptr) return false;
    for (const auto& folder : preview->options.objectFolders) {
        if (item.source == folder) return true;
    }
    return false;
}

std::string namePrefix(const PlanItem& item, const Plan* preview) {
    if (item.isFolder) return isObjectFolder(item, preview) ? "[Objekt] " : "[Ordner] ";
    return item.isHeaderRow ? "[Header] " : "";
}

}  // namespace

// The order of the titles is the cell order of previewRowTexts (row[0] to row[6]); move a column
// in both places. The array is static, so the returned reference stays valid.
const std::array<std::string_view, previewColumnCount>& previewColumnTitles() noexcept {
    static constexpr std::array<std::string_view, previewColumnCount> titles{
        "Status", "Originaldatei / Ordner", "Aufnahme / Mittelwert", "SQM", "Abstand s", "Neuer Name",
        "Hinweis / FITS-Zeitquelle"};
    return titles;
}

// There is no default case, so a compiler that warns about unhandled enumerators points here when
// a status is added. The return after the switch takes numbers that match no enumerator.
RowColour statusColour(ItemStatus status) noexcept {
    switch (status) {
        case ItemStatus::Ready:
        case ItemStatus::Updated:
        case ItemStatus::Restored: return {26, 99, 61};
        case ItemStatus::AlreadyFine: return {70, 76, 83};
        case ItemStatus::Skipped: return {130, 92, 29};
        case ItemStatus::Failed: return {165, 38, 38};
    }
    return {70, 76, 83};
}

// The mark is worked out from the text of headerValueWarning on each call, so an empty text is
// what "no warning" means here.
bool rowHasWarning(const PlanItem& item) {
    return !headerValueWarning(item).empty();
}

// Cells that are not assigned below stay empty strings; that is how a row shows that a time,
// value, gap or new name is missing.
PreviewRow previewRowTexts(const PlanItem& item, const Plan* preview) {
    PreviewRow row;
    row[0] = std::string(statusText(item.status));
    row[1] = namePrefix(item, preview) + toUtf8(item.source.filename());
    // A folder without valid images still says "Ø aus 0 Aufnahmen" here, while its SQM cell stays
    // empty.
    if (item.isFolder) {
        row[2] = "\xC3\x98 aus " + std::to_string(item.validCount) + " Aufnahmen";
    } else if (item.hasReading) {
        row[2] = wallClockText(item.exposureTime, listTimeBase(preview));
    }
    // The validCount test keeps a folder without valid images from showing a mean that was never
    // formed. Header rows show their value even when hasReading is false. Two decimals apply to
    // folders as well, where the CSV export prints three.
    if (item.hasReading || item.isHeaderRow || (item.isFolder && item.validCount > 0)) {
        row[3] = formatFixed(item.sqm, 2);
    }
    if (item.hasReading) row[4] = formatFixed(item.gap, 1);
    if (!item.target.empty()) row[5] = toUtf8(item.target.filename());
    // The note is replaced by the outcome once applied; the remark stays with the row.
    row[6] = noteWithRemark(item);
    return row;
}

// Works on the numbers behind ItemStatus: 3 is failed and anything above it is done. An enumerator
// added after 3 would therefore count as a success, and renumbering breaks both this and
// planSummaryText.
RunCounts runCounts(const std::vector<PlanItem>& items) {
    RunCounts counts;
    for (const auto& item : items) {
        const auto status = static_cast<std::int32_t>(item.status);
        if (status == 3) ++counts.failed;
        if (status > 3) ++counts.succeeded;
    }
    return counts;
}

std::string planSummaryText(const std::vector<PlanItem>& items) {
    std::uint64_t folders = 0, xisf = 0, ready = 0, skipped = 0, alreadyFine = 0;
    for (const auto& item : items) {
        if (item.isFolder) ++folders;
        if (isXisfItem(item)) ++xisf;
        const auto status = static_cast<std::int32_t>(item.status);
        if (status == 0) ++ready;
        if (status == 1) ++alreadyFine;
        if (status == 2) ++skipped;
    }
    const RunCounts run = runCounts(items);
    const std::uint64_t failed = run.failed;
    const std::uint64_t done = run.succeeded;
    // FITS is what remains: 16 items with 4 folders and 4 XISF images give 8. This relies on no
    // item counting as both folder and XISF, since it would be subtracted twice from an unsigned
    // number.
    const std::uint64_t fits = items.size() - folders - xisf;
    const std::string dot = "  \xC2\xB7  ";
    // A night of FITS alone reads as it always did; XISF images are counted by name.
    std::string images = std::to_string(fits) + " FITS";
    // Without XISF the text stays "n FITS", even for 0; with XISF alone the FITS part is dropped,
    // so 12 XISF images read "12 XISF" and not "0 FITS + 12 XISF".
    if (xisf > 0) images = fits > 0 ? images + " + " + std::to_string(xisf) + " XISF" : std::to_string(xisf) + " XISF";
    std::string text = images + " / " + std::to_string(folders) + " Ordner" + dot +
                       std::to_string(ready) + " bereit" + dot + std::to_string(skipped) +
                       " \xC3\xBC" "bersprungen" + dot + std::to_string(failed) + " Fehler";
    // Ready, skipped and failed are shown even at 0; these last two counts appear only when there
    // is something to count.
    if (alreadyFine > 0) text += dot + std::to_string(alreadyFine) + " bereits passend";
    if (done > 0) text += dot + std::to_string(done) + " erledigt";
    return text;
}

// The total is summed first, so an empty map and a map holding only zero counts both give an empty
// text. The extensions come out in the map's sorted order.
std::string unsupportedImagesText(const std::map<std::string, std::uint64_t>& unsupported) {
    std::uint64_t files = 0;
    for (const auto& [extension, count] : unsupported) files += count;
    if (files == 0) return {};
    std::string kinds;
    for (const auto& [extension, count] : unsupported) {
        if (!kinds.empty()) kinds += ", ";
        // With a single extension the total already says how many, so {.cr2: 2} gives "(.cr2)";
        // {.cr2: 2, .tif: 1} gives "(2 × .cr2, 1 × .tif)" after a total of 3.
        kinds += unsupported.size() == 1 ? extension : std::to_string(count) + " \xC3\x97 " + extension;
    }
    return "  \xC2\xB7  " + std::to_string(files) + (files == 1 ? " Bilddatei" : " Bilddateien") +
           " nicht unterst\xC3\xBCtzt (" + kinds + ")";
}

std::string csvSummaryText(const Plan& plan) {
    const MeasurementSet& set = plan.measurements;
    std::uint64_t fromHeaders = 0;
    // Collects the formats of just those images whose value came from a header, so the text does
    // not name a format that supplied none.
    ImageFormats headerFormats;
    for (const auto& item : plan.items) {
        if (!item.readingFromHeader) continue;
        ++fromHeaders;
        addImageFormat(headerFormats, item);
    }
    const std::string headers = formatsCompound(headerFormats, "und") + "-Headern";
    // Returns early: duplicates, rows without a reading, the clock correction and the header
    // option are not mentioned in this case.
    if (set.sources.empty()) {
        // Only header values were read: there is no log to summarise.
        return "Keine CSV-Datei \xC2\xB7 alle Messwerte aus den " + headers + ": " + std::to_string(fromHeaders) +
               " Aufnahme(n)";
    }
    const TimeBase base = plan.options.csvTimeBase;
    std::string text = std::to_string(set.sources.size()) + " CSV-Datei(en) \xC2\xB7 " +
                       std::to_string(set.readings.size()) + " Messzeitpunkte \xC2\xB7 ";
    // A plan without readings only comes from a damaged record; show the counts without a range.
    if (!set.readings.empty()) {
        // front() and back() are the first and last reading only while readings is sorted by utc,
        // an order nearestReading needs too.
        text += formatInTimeBase(set.readings.front().utc, base) + " bis " +
                formatInTimeBase(set.readings.back().utc, base);
    }
    if (set.identicalDuplicates > 0) {
        text += " \xC2\xB7 " + std::to_string(set.identicalDuplicates) + " identisches Duplikat entfernt";
    }
    if (set.rowsWithoutReading > 0) {
        text += " \xC2\xB7 " + std::to_string(set.rowsWithoutReading) +
                " Zeilen ohne Messwert (Tag, S\xC3\xA4ttigung oder Platzhalter)";
    }
    if (fromHeaders > 0) {
        text += " \xC2\xB7 " + std::to_string(fromHeaders) + " Messwert(e) aus den " + headers;
    }
    // Settings kept from an earlier night change every value; they must show wherever the
    // values do, not only in their fields.
    if (const std::string correction = clockCorrectionSummary(plan.options.clockCorrectionMinutes); !correction.empty()) {
        text += " \xC2\xB7 " + correction;
    }
    // Reports the option, not its use: it appears even when fromHeaders is 0.
    if (plan.options.useHeaderValues) text += " \xC2\xB7 Messwerte aus FITS-Header erlaubt";
    return text;
}

// Rounds to whole tenths of the absolute value first, so the quotient and remainder carry no sign:
// −7.5 becomes 75, then "−7,5". The sign depends on the rounded tenths, so −0.04 gives "0" and not
// "−0".
std::string correctionMinutesText(double minutes) {
    const long long tenths = std::llround(std::abs(minutes) * 10);
    std::string text = minutes < 0 && tenths != 0 ? "\xE2\x88\x92" : "";
    text += std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        text += ',';
        text += std::to_string(tenths % 10);
    }
    return text;
}

// Uses the same rounding as correctionMinutesText, so a correction that would print as 0 gives no
// text: 0.04 is left out, 0.06 reads "+0,1 min". Only the plus is added here; the minus comes with
// the number.
std::string clockCorrectionSummary(double minutes) {
    if (std::llround(std::abs(minutes) * 10) == 0) return {};
    return "Uhrkorrektur " + std::string(minutes > 0 ? "+" : "") + correctionMinutesText(minutes) + " min";
}

std::string correctionMismatchText(double minutesInUse, double suggestedMinutes) {
    return "Die eingestellte CSV-Uhrkorrektur von " + correctionMinutesText(minutesInUse) +
           " Minuten passt nicht zu dieser Nacht; die Pr\xC3\xBC" "fung schl\xC3\xA4gt " +
           correctionMinutesText(suggestedMinutes) + " Minuten vor.";
}

std::string progressText(JobKind kind, std::uint64_t count) {
    const char* prefix = kind == JobKind::Apply  ? "Eintr\xC3\xA4ge aktualisiert: "
                         : kind == JobKind::Undo ? "\xC3\x84nderungen wiederhergestellt: "
                                                 : "FITS- oder XISF-Header gelesen: ";
    return prefix + std::to_string(count);
}

std::string failedJobStatusText(JobKind kind, const std::string& message) {
    // A preview that failed changed nothing; a stopped apply or undo may have changed some.
    return (kind == JobKind::Preview ? "Vorschau fehlgeschlagen: " : "Vorgang beendet: ") + message;
}

ReadyCounts readyCounts(const std::vector<PlanItem>& items) {
    ReadyCounts counts;
    for (const auto& item : items) {
        if (item.status != ItemStatus::Ready) continue;
        if (item.isFolder) ++counts.folders;
        else ++counts.files;
    }
    return counts;
}

// Only the counts and the format names vary. The other sentences describe in fixed words what
// apply does, so a change to the folder means, the decimals or the place of the protocol has to be
// carried over here by hand.
std::string applyConfirmationText(const ReadyCounts& counts, ImageFormats formats) {
    return std::to_string(counts.files) + " Dateien und " + std::to_string(counts.folders) +
           " Ordner wie in der Vorschau aktualisieren?\r\n\r\n"
           "Filterordner: jeweiliger Mittelwert. Jeder Objektordner erh\xC3\xA4lt sein eigenes Gesamtmittel "
           "\xC3\xBC" "ber alle Filter. Zwei Nachkommastellen.\r\n\r\n"
           "Bei aktivierter Header-Option wird SQM je Aufnahme in den " + formatsCompound(formats, "oder") +
           "-Header geschrieben "
           "(mag/arcsec\xC2\xB2). Die Bilddaten bleiben erhalten.\r\n\r\n"
           "F\xC3\xBCr den gesamten Vorgang wird ein R\xC3\xBC" "ckg\xC3\xA4ngig-Protokoll erstellt. Das Protokoll "
           "liegt beim ersten Objektordner, bei dessen Umbenennung im \xC3\xBC" "bergeordneten Ordner.";
}

std::string undoConfirmationText(std::uint64_t readyEntries, ImageFormats formats) {
    const std::string kind = formatsCompound(formats, "und");
    return std::to_string(readyEntries) + " \xC3\x84nderungen an Namen und " + kind +
           "-Headern r\xC3\xBC" "ckg\xC3\xA4ngig machen?\r\n\r\n"
           "Bestehende Namen werden gesch\xC3\xBCtzt. Seitdem ver\xC3\xA4nderte " + kind + "-Dateien werden "
           "\xC3\xBC" "bersprungen.";
}

std::string undoNothingToDoText() {
    return "Keine \xC3\x84nderungen zum Wiederherstellen gefunden. Dateien wurden bereits wiederhergestellt, "
           "fehlen oder wurden ver\xC3\xA4ndert. F\xC3\xBCr Header muss auch die zugeh\xC3\xB6rige "
           ".headers-Datei vorhanden sein.";
}

// Does not look at the status of the entries: the wording claims that all of them failed their
// check, so call it only when none can be run.
std::string undoNothingRunnableText(const std::filesystem::path& protocolPath, const std::vector<PlanItem>& entries) {
    if (entries.empty()) return undoNothingToDoText() + "\r\n\r\nProtokoll: " + toUtf8(protocolPath);
    std::string text = "Im Protokoll " + toUtf8(protocolPath) + " kann nichts r\xC3\xBC" "ckg\xC3\xA4ngig gemacht werden: " +
                       std::to_string(entries.size()) + " \xC3\x84nderung(en) bestehen die Pr\xC3\xBC" "fung nicht.";
    // The count above covers all entries, the list at most five: 7 entries give five lines and
    // then "…", exactly 5 give no ellipsis.
    constexpr std::size_t listed = 5;
    for (std::size_t i = 0; i < entries.size() && i < listed; ++i) {
        text += "\r\n" + toUtf8(entries[i].target) + ": " + entries[i].note;
    }
    if (entries.size() > listed) text += "\r\n\xE2\x80\xA6";
    return text;
}

std::string runRemarksText(const std::vector<std::string>& warnings, std::uint64_t leftoversRemoved) {
    std::string text;
    for (const std::string& warning : warnings) text += "Warnung: " + warning + "\r\n";
    if (leftoversRemoved > 0) {
        text += std::to_string(leftoversRemoved) +
                " \xC3\xBC" "brig gebliebene tempor\xC3\xA4re Datei(en) unterbrochener L\xC3\xA4ufe entfernt.\r\n";
    }
    return text;
}

// Only Undo is tested for, here and in jobResultText; a Preview would get the wording of apply.
std::string jobRunningText(JobKind kind, ImageFormats formats) {
    const std::string headers = formatsCompound(formats, "und") + "-Header";
    return kind == JobKind::Undo ? "Stelle Namen und " + headers + " wieder her \xE2\x80\xA6"
                                 : "Aktualisiere Namen und " + headers + " \xE2\x80\xA6";
}

std::string jobResultText(JobKind kind, std::uint64_t succeeded, std::uint64_t failed) {
    const char* done = kind == JobKind::Undo ? " \xC3\x84nderungen wiederhergestellt" : " Eintr\xC3\xA4ge aktualisiert";
    return std::to_string(succeeded) + done + " \xC2\xB7 " + std::to_string(failed) + " Fehler";
}

std::string jobStatusText(JobKind kind, std::uint64_t succeeded, std::uint64_t failed,
                          const std::filesystem::path& protocolPath) {
    return jobResultText(kind, succeeded, failed) + " \xC2\xB7 Protokoll: " + toUtf8(protocolPath);
}

std::string stopExplanationText() {
    return "Das Protokoll enth\xC3\xA4lt bereits gesicherte Zuordnungen und kann mit R\xC3\xBC" "ckg\xC3\xA4ngig "
           "ge\xC3\xB6" "ffnet werden.";
}

// An empty stopMessage means that the run was not stopped. The protocol path appears only in that
// case; a stopped run gets the explanation in its place.
std::string jobResultMessageText(JobKind kind, std::uint64_t succeeded, std::uint64_t failed,
                                 const std::filesystem::path& protocolPath, const std::string& stopMessage) {
    const std::string result = jobResultText(kind, succeeded, failed);
    if (!stopMessage.empty()) return result + "\r\n\r\n" + stopMessage + "\r\n\r\n" + stopExplanationText();
    return result + ".\r\n\r\nProtokoll:\r\n" + toUtf8(protocolPath);
}

}  // namespace sqm
