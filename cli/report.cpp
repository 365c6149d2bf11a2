/*
 * Turns plans and run results into the texts, exit status and paths the commands need. A preview
 * takes one route, writePreviewText, whether it is wanted whole or in pieces, and tableOf fills
 * the table for every kind of row. Window texts pass through terminalLines before they reach a
 * prompt or report. checkedExportPath also asks the file system about the chosen name.
 */
#include "report.h"

#include "base/error.h"
#include "base/utf8.h"
#include "image/image_names.h"
#include "plan/paths.h"
#include "plan/preview_export.h"
#include "plan/preview_texts.h"
#include "table.h"

#include <optional>
#include <system_error>
#include <utility>

namespace sqm::cli {

namespace {

TableBuilder tableOf(const std::vector<PlanItem>& items, const Plan* preview, bool colour) {
    TableBuilder table;
    for (const auto& item : items) {
        // Without a colour the table writes no escape sequences for the row, which keeps
        // redirected output plain.
        table.add(previewRowTexts(item, preview), colour ? std::optional(statusColour(item.status)) : std::nullopt);
    }
    return table;
}

}  // namespace

std::string rowsText(const std::vector<PlanItem>& items, const Plan* preview, bool colour) {
    const TableBuilder table = tableOf(items, preview, colour);
    return table.text(planSummaryText(items) + "\n");
}

std::string previewText(const Plan& plan, bool colour) {
    std::string text;
    writePreviewText(plan, colour, [&text](std::string_view piece) { text += piece; });
    return text;
}

void writePreviewText(const Plan& plan, bool colour, const std::function<void(std::string_view)>& write) {
    const TableBuilder table = tableOf(plan.items, &plan, colour);
    // The tail is complete before writing starts, because the table appends it behind its last
    // row. An empty plan therefore still shows the column titles and the summaries, then the hint.
    std::string tail =
        planSummaryText(plan.items) + unsupportedImagesText(plan.unsupportedImages) + "\n" + csvSummaryText(plan) + "\n";
    if (plan.items.empty()) {
        tail += noImagesFoundText;
        tail += '\n';
    }
    table.write(write, tail);
}

std::string terminalLines(std::string_view windowText) {
    std::string text;
    text.reserve(windowText.size());
    for (std::size_t i = 0; i < windowText.size(); ++i) {
        // Only a CR directly before an LF is dropped: "a\r\nb" becomes "a\nb", while a lone CR or
        // one at the very end stays.
        if (windowText[i] == '\r' && i + 1 < windowText.size() && windowText[i + 1] == '\n') continue;
        text += windowText[i];
    }
    return text;
}

std::string questionText(std::string_view windowQuestion) { return terminalLines(windowQuestion) + " [j/N] "; }

// The comparison is exact, without trimming or case folding, so "JA", " j" and an empty answer all
// count as no.
bool isYes(std::string_view answer) { return answer == "j" || answer == "J" || answer == "ja" || answer == "Ja"; }

std::string runReportText(JobKind kind, const ApplyResult& result) {
    const RunCounts counts = runCounts(result.items);
    return jobResultText(kind, counts.succeeded, counts.failed) + "\nProtokoll: " + toUtf8(result.protocolPath) + "\n" +
           terminalLines(runRemarksText(result.warnings, result.leftoversRemoved));
}

std::string stopReportText(const std::string& stopMessage) {
    return stopMessage + "\n" + stopExplanationText() + "\n";
}

int runExitStatus(const ApplyResult& result) {
    // A stop message alone gives exitIncomplete, even when no item failed.
    return result.failed == 0 && result.stopMessage.empty() ? exitDone : exitIncomplete;
}

std::filesystem::path pathAfterRun(std::filesystem::path path, JobKind kind, const std::vector<PlanItem>& items) {
    const ItemStatus done = kind == JobKind::Undo ? ItemStatus::Restored : ItemStatus::Updated;
    for (const auto& item : items) {
        if (!item.isFolder || item.status != done) continue;
        // Each rename works on the path the previous one left, so the order of the items matters
        // when renamed folders lie inside each other.
        path = kind == JobKind::Undo ? remapPath(path, item.target, item.source) : remapPath(path, item.source, item.target);
    }
    return path;
}

std::filesystem::path checkedExportPath(const std::filesystem::path& chosen,
                                        const std::vector<std::filesystem::path>& protectedCsvFiles) {
    const std::filesystem::path path = checkPreviewExportPath(chosen, protectedCsvFiles);
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    // symlink_status looks at a link itself, so a link whose target is gone still counts as
    // existing. A name that is not taken yet passes without the content check.
    if (!error && std::filesystem::exists(status) && !isPreviewExportFile(path)) {
        throw Error("Die Datei gibt es schon und sie ist kein Vorschau-Export; sie wird nicht ersetzt: " +
                    toUtf8(path));
    }
    return path;
}

}  // namespace sqm::cli
