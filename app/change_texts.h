// The words of the commands that change files (apply and undo) and of the help box, and the
// small rules behind them: which rows the confirmations count and where the input lists point
// after an undo. Plain UTF-8 text and value records, without any Windows header, so that both
// builds test them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plan/plan_records.h"

namespace sqm::ui {

struct ReadyCounts {
    std::size_t files = 0;
    std::size_t folders = 0;
    bool operator==(const ReadyCounts&) const = default;
};

// The Ready rows of a preview, image rows and folder rows apart.
ReadyCounts countReadyRows(const std::vector<PlanItem>& rows);

// The question before an apply, with the counts of Ready image and folder rows.
std::string applyConfirmationText(const ReadyCounts& ready);

// The question before an undo, with the count of reversible entries.
std::string undoConfirmationText(std::size_t readyEntries);

// The information when a protocol holds nothing left to reverse.
std::string undoNothingToDoText();

// The result of a finished apply (kind 1) or undo (kind 2): "<n> Einträge aktualisiert · <m> Fehler".
std::string changeResultText(int kind, std::uint64_t succeeded, std::uint64_t failed);

// The status line after an apply or undo: the result and the protocol it wrote to.
std::string changeStatusText(const std::string& result, const std::filesystem::path& protocol);

// The box after an apply or undo: the result with the protocol, or, when the run stopped early,
// the reason and the assurance that the protocol can already be undone.
std::string changeResultBoxText(const std::string& result, const std::string& stopMessage,
                                const std::filesystem::path& protocol);

struct InputLists {
    std::vector<std::filesystem::path> csvFiles;
    std::vector<std::filesystem::path> objectFolders;
};

// The input lists after an undo: every folder the undo gave its old name back (folder rows with
// status Restored, in row order) takes the paths that lay in or below it along.
InputLists listsAfterUndo(InputLists lists, const std::vector<PlanItem>& undoRows);

// The text of the help box, paragraphs separated by an empty line (CR LF line ends).
std::string helpText();

}  // namespace sqm::ui
