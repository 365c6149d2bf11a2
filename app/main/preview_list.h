// The main window's preview list, its summary line and the details pane.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <optional>

namespace sqm::ui {

void fillPreviewList();
// The list's selected row; absent when none is.
std::optional<std::size_t> selectedPreviewRow();
// Selects row `row` and scrolls it into view, as a click on it would; nothing beyond the rows.
void selectPreviewRow(std::size_t row);
void showPlanSummary();
void showDetails(int row);
LRESULT onPreviewListNotify(const NMHDR& header);

}  // namespace sqm::ui
