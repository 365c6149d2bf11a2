// The records that carry a preview through the system: what the window collects (RunOptions),
// the result of one preview (Plan), one planned change (PlanItem) and its state (ItemStatus).
// Plain values that own their strings, paths and lists; copied and moved freely.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/packed_bytes.h"
#include "csv/measurement.h"
#include "files/stamp.h"
#include "plan/stored_path.h"
#include "time/time_base.h"

namespace sqm {

// What the window collects for one preview.
struct RunOptions {
    std::filesystem::path csvPath;       // single log, used only when csvFiles is empty
    std::filesystem::path objectFolder;  // single folder, used only when objectFolders is empty
    TimeBase csvTimeBase = TimeBase::Local;
    std::vector<std::filesystem::path> csvFiles;
    FitsTimeBase fitsTimeBase = FitsTimeBase::Automatic;
    bool useExposureMid = true;  // reference point: start + EXPTIME/2 rather than the start
    bool includeSubfolders = true;
    bool renameFiles = true;
    bool renameFolders = true;
    bool writeHeader = true;
    double maxGapSeconds = 1000;
    double clockCorrectionMinutes = 0;
    std::vector<std::filesystem::path> objectFolders;
    // An image without a log reading within the maximum gap takes the sky value its capture
    // program wrote into its header (MPSAS, else AOCSKYQU); the log list may then be empty.
    bool useHeaderValues = false;
};

// The logs a run reads, as the options name them: csvFiles, or csvPath alone when csvFiles is
// empty; not yet normalised.
std::vector<std::filesystem::path> chosenLogs(const RunOptions& options);

// The state of one item. Stored as its number in protocols, so the values are fixed.
enum class ItemStatus : std::int32_t {
    Ready = 0,
    AlreadyFine = 1,
    Skipped = 2,
    Failed = 3,
    Updated = 4,
    Restored = 5,
};

// The text shown in lists and exports ("Bereit", ...); empty for a value outside 0..5, which
// can only come from a damaged record.
std::string_view statusText(ItemStatus status) noexcept;

// Whether a reading this far from the exposure counts as matched. A gap this close beyond the
// maximum still counts, so that 1000.0000005 s computed from whole-second logs is not refused
// by rounding noise. The plan, the folder means and the chart all ask here, so they never
// disagree about an image.
bool withinMaxGap(double gapSeconds, double maxGapSeconds) noexcept;

// One planned change for one image or folder.
// Its paths are held as text: a large preview holds one item per image.
struct PlanItem {
    StoredPath source;
    StoredPath target;  // empty when no target was decided
    ItemStatus status = ItemStatus::Skipped;
    Stamp stamp;
    double exposureTime = 0;
    double readingTime = 0;
    double sqm = 0;  // images: the matched reading; folders: the mean
    double gap = 0;
    bool hasReading = false;
    bool isFolder = false;
    bool includesSubfolders = false;
    std::uint64_t validCount = 0;
    std::uint64_t invalidCount = 0;
    StoredPath currentPath;  // where the item is or will be after the plan's renames
    StoredPath csvFile;
    std::string timeKeyword;        // images: where the reference instant came from, e.g. "DATE-OBS (HDU 0)"
    std::string folderExplanation;  // folders: how the folder's mean is formed
    std::string note;        // UTF-8
    bool headerNeedsUpdate = false;
    bool headerWritten = false;
    bool renameDone = false;
    bool isHeaderRow = false;
    Stamp before;
    std::uint64_t backupOffset = 0;
    std::uint64_t payloadHash = 0;
    // Raw primary header bytes read at preview time, for apply's header backup; held packed,
    // since a large preview holds one per image.
    PackedBytes header;
    std::optional<std::uint64_t> actionId;  // undo entries only: the protocol's id of the action they reverse
    // Undo entries of a header written in place whose write was interrupted: the image shows
    // neither the stamp before nor the one after, but its data is intact behind the header.
    bool headerInterrupted = false;
    // ... and its header region is neither the old header nor the new one: a torn write.
    bool headerTorn = false;
    // The matched reading came from a community-standard log: its instant is that log's UTC
    // column, whatever CSV time base was chosen.
    bool readingFromCommunityLog = false;
    // Images: the observing-site cards of the primary header (SITELAT/SITELONG, OBSGEO-B/
    // OBSGEO-L, LAT-OBS/LONG-OBS) as keyword and value text, in header order, for the night
    // chart, which reads them; empty when the header names no site.
    std::vector<std::pair<std::string, std::string>> siteCards;
    // Images: the sky brightness the capture program recorded from the meter as it took the
    // image (MPSAS, else AOCSKYQU; plan/sky_cards.h), for the clock check, as the reading when
    // options.useHeaderValues lets it stand in for the log, and beside a log reading as a check
    // (plan/header_values.h); absent when no card counts.
    std::optional<double> headerSkyValue;
    std::string headerSkyKeyword;  // the card the value came from; empty without a value
    std::string headerSkyNote;     // German: a card found but not used, and why; empty when none
    // Images: the exposure's duration in seconds from the header that gave the reference
    // instant (EXPTIME, else EXPOSURE, else EXP); absent when it names none. With the reference instant
    // and options.useExposureMid it places the exposure's start, middle and end.
    std::optional<double> exposureSeconds;
    // Images: sqm is the image's own header value (headerSkyValue, from headerSkyKeyword), taken
    // because options.useHeaderValues was on and no log reading lay within the maximum gap. Its
    // readingTime is the reference instant and its gap 0; no other image is matched to it.
    bool readingFromHeader = false;
    // Images: the header span is no plain FITS primary header (a tile-compressed image's, which
    // holds the primary header and the compressed table's, or an XISF header), so apply journals
    // in the protocol version that says so.
    bool notPlainFits = false;
    // Images: the file holds an XISF image (told by its name or its first bytes), whose header
    // the texts name as such; every other image is FITS, plain or tile-compressed.
    bool isXisf = false;
};

// Whether an item is an image with a reference instant, which the chart places on its time axis
// and the clock check measures.
bool hasReferenceInstant(const PlanItem& item) noexcept;

// Whether an item is an XISF image: as the preview read it, or for a row rebuilt from a protocol,
// by its name.
bool isXisfItem(const PlanItem& item);

// Which image formats some images hold, for the texts that name their headers: texts about FITS
// images alone read as they always did.
struct ImageFormats {
    bool fits = false;
    bool xisf = false;
};

// Adds one row: images (and undo's header rows) count by their format, folders not at all.
void addImageFormat(ImageFormats& formats, const PlanItem& item);
ImageFormats imageFormatsOf(const std::vector<PlanItem>& items);

// The formats as the first part of a compound: "FITS", "XISF", or for both "FITS- oder XISF"
// (with the conjunction given), so that "-Header" or "-Aufnahme" completes it. FITS when there
// are none, as for the plain-FITS texts.
std::string formatsCompound(ImageFormats formats, std::string_view conjunction);
// "FITS-Header" or "XISF-Header" for one image.
std::string_view imageHeaderName(const PlanItem& item);
// A refusal in the words of the item's own format: the layers that write and check files know
// no format and speak of "FITS-Datei" and "FITS-Header", which an XISF image's row names as
// "XISF-Datei" and "XISF-Header". Other items' texts are returned as they are.
std::string inImageTerms(const PlanItem& item, std::string text);

// Where an item's time came from, for details and the export's "FITS_Zeitquelle": the id of the
// action an undo entry reverses, a folder's explanation, or an image's time keyword.
std::string timeSourceText(const PlanItem& item);

// An item's note for the list's hint column and the export's "Hinweis": the header value's
// remark first (a warning, or where the reading came from; plan/header_values.h), so that a
// cut-off column still shows it, then the note.
std::string noteWithRemark(const PlanItem& item);

// The result of one preview.
struct Plan {
    RunOptions options;
    MeasurementSet measurements;
    std::vector<Stamp> csvStamps;  // one per options.csvFiles entry, same order
    std::vector<PlanItem> items;
    // Image files in the object folders that this program cannot change (camera raw, TIFF,
    // whole-file gzip), by lower-case extension: they get no rows and count in no mean, and
    // the summary names them so that none is passed over in silence.
    std::map<std::string, std::uint64_t> unsupportedImages;
};

}  // namespace sqm
