// The main window's preview list, its summary line and the details pane.
#pragma once

#include <windows.h>
#include <commctrl.h>

namespace sqm::ui {

void fillPreviewList();
void showPlanSummary();
void showDetails(int row);
LRESULT onPreviewListNotify(const NMHDR& header);

}  // namespace sqm::ui
