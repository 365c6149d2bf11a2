// What the preview list shows for a plan: the seven cells of a row, the text colour of a
// status, the row counts of the info line and the summary of the logs read. Plain UTF-8 text,
// shared by the window and the command line so both show the same words.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "plan/plan_records.h"

namespace sqm {

inline constexpr std::size_t previewColumnCount = 7;
using PreviewRow = std::array<std::string, previewColumnCount>;

// "Status", "Originaldatei / Ordner", "Aufnahme / Mittelwert", "SQM", "Abstand s",
// "Neuer Name", "Hinweis / FITS-Zeitquelle".
const std::array<std::string_view, previewColumnCount>& previewColumnTitles() noexcept;

struct RowColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const RowColour&, const RowColour&) = default;
};

// The text colour of a row with this status; grey for a value outside 0..5.
RowColour statusColour(ItemStatus status) noexcept;

// Whether a row carries a warning (its header value disagrees with the log's reading). Such a
// row keeps its status, but its status cell is marked with warningMarkColour, so that a
// "Bereit" that needs a look does not pass for a good one.
bool rowHasWarning(const PlanItem& item);
inline constexpr RowColour warningMarkColour{255, 224, 138};

// The seven cells of one row. `preview` is the plan the rows belong to, or null when there is
// none (after an undo without a preview): it decides which folders are object folders and the
// time base of the exposure column. An exposure the time base cannot show (before 1996 under
// the Central European rule) is shown in UTC with " UTC", so every row can be built.
PreviewRow previewRowTexts(const PlanItem& item, const Plan* preview);

// The info line: images, folders and the count of each status, for example
// "12 FITS / 4 Ordner  ·  10 bereit  ·  2 übersprungen  ·  0 Fehler"; XISF images are counted
// apart ("8 FITS + 4 XISF / 4 Ordner", "12 XISF / 4 Ordner").
std::string planSummaryText(const std::vector<PlanItem>& items);

// What follows the info line when the object folders hold image files this program cannot
// change: "  ·  2 Bilddateien nicht unterstützt (.cr2)", with the count of each extension when
// there are several ("(2 × .cr2, 1 × .tif)"); empty when there are none.
std::string unsupportedImagesText(const std::map<std::string, std::uint64_t>& unsupported);

// The status line after a preview: number of logs, readings, first and last reading in the
// logs' time base and, when there were any, the identical duplicates that were dropped and the
// readings taken from the images' headers. Without a log, that every value came from a header.
// A clock correction other than 0 and allowed header values follow at the end
// (" · Uhrkorrektur −60 min", " · Messwerte aus FITS-Header erlaubt"): they change the values.
std::string csvSummaryText(const Plan& plan);

// Minutes of a clock correction as the user reads them: German decimal comma, at most one
// decimal, a real minus sign ("−60", "7,5", "0").
std::string correctionMinutesText(double minutes);

// "Uhrkorrektur −60 min" or "Uhrkorrektur +30 min"; empty for a correction that rounds to 0.
std::string clockCorrectionSummary(double minutes);

// The clock check's words when it disagrees with a correction the user set: "Die eingestellte
// CSV-Uhrkorrektur von −60 Minuten passt nicht zu dieser Nacht; die Prüfung schlägt 0 Minuten vor."
std::string correctionMismatchText(double minutesInUse, double suggestedMinutes);

// What a job does. The window carries it as this number in its progress messages.
enum class JobKind : int { Preview = 0, Apply = 1, Undo = 2 };

// The status line while a job runs: a prefix by job kind and the count.
std::string progressText(JobKind kind, std::uint64_t count);

// The status line after a job that ended with this message: a preview says that it failed
// ("Vorschau fehlgeschlagen: "), apply and undo that they ended ("Vorgang beendet: ").
std::string failedJobStatusText(JobKind kind, const std::string& message);

// ---- Apply and undo: the questions before and the report after a run -----------------------
// Multi-line texts use "\r\n" as the window's message boxes do; a terminal shows them with "\n".

// Rows with status Ready, counted separately for images and folders.
struct ReadyCounts {
    std::uint64_t files = 0;
    std::uint64_t folders = 0;
};
ReadyCounts readyCounts(const std::vector<PlanItem>& items);

// "5 Dateien und 2 Ordner wie in der Vorschau aktualisieren?" and what applying does; the
// headers are named as the rows' images' formats are (FITS when left out).
std::string applyConfirmationText(const ReadyCounts& counts, ImageFormats formats = {});

// "3 Änderungen an Namen und FITS-Headern rückgängig machen?" and what undo protects, with the
// formats of the entries' images (FITS when left out).
std::string undoConfirmationText(std::uint64_t readyEntries, ImageFormats formats = {});

// Why an undo plan came back empty.
std::string undoNothingToDoText();

// What undo tells when it has nothing it can run: which protocol, and why (the plan was empty,
// or every entry failed its check; the first reasons are listed with their files).
std::string undoNothingRunnableText(const std::filesystem::path& protocolPath, const std::vector<PlanItem>& entries);

// What a run adds below its result: changes done despite a reported error, and the temporary
// files of interrupted runs it removed. Empty when there is nothing to add; lines end in CR LF.
std::string runRemarksText(const std::vector<std::string>& warnings, std::uint64_t leftoversRemoved);

// The status line while a job (apply or undo) changes files, naming the headers of the images'
// formats (FITS when left out).
std::string jobRunningText(JobKind kind, ImageFormats formats = {});

// The rows a run left done (status Updated or Restored) and failed (Failed), counted as the
// info line counts them, so that the result and the summary never tell two numbers: a row that
// failed already in the preview is a failure after the run as well, and an image whose header
// was written but whose rename failed is one failure, not also one success.
struct RunCounts {
    std::uint64_t succeeded = 0;
    std::uint64_t failed = 0;
};
RunCounts runCounts(const std::vector<PlanItem>& items);

// The result of an apply or undo: "12 Einträge aktualisiert · 0 Fehler".
std::string jobResultText(JobKind kind, std::uint64_t succeeded, std::uint64_t failed);

// The status line after a run: the result, then " · Protokoll: " and the protocol.
std::string jobStatusText(JobKind kind, std::uint64_t succeeded, std::uint64_t failed,
                          const std::filesystem::path& protocolPath);

// What follows a stop message: the protocol holds what was done so far and can be undone.
std::string stopExplanationText();

// The message after a run: the result and the protocol on its own line, or, when the run was
// stopped, the result, the stop message and the explanation.
std::string jobResultMessageText(JobKind kind, std::uint64_t succeeded, std::uint64_t failed,
                                 const std::filesystem::path& protocolPath, const std::string& stopMessage);

}  // namespace sqm
