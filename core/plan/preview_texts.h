// What the preview list shows for a plan: the seven cells of a row, the text colour of a
// status, the row counts of the info line and the summary of the logs read. Plain UTF-8 text,
// shared by the window and the command line so both show the same words.
#pragma once

#include <array>
#include <cstdint>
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

// The seven cells of one row. `preview` is the plan the rows belong to, or null when there is
// none (after an undo without a preview): it decides which folders are object folders and the
// time base of the exposure column. Throws sqm::Error when an exposure time cannot be shown.
PreviewRow previewRowTexts(const PlanItem& item, const Plan* preview);

// The info line: images, folders and the count of each status, for example
// "12 FITS / 4 Ordner  ·  10 bereit  ·  2 übersprungen  ·  0 Fehler".
std::string planSummaryText(const std::vector<PlanItem>& items);

// The status line after a preview: number of logs, readings, first and last reading in the
// logs' time base and, when there were any, the identical duplicates that were dropped.
std::string csvSummaryText(const Plan& plan);

// The status line while a job runs: a prefix by job kind (0 preview, 1 apply, 2 undo) and the count.
std::string progressText(int kind, std::uint64_t count);

}  // namespace sqm
