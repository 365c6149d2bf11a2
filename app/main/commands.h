// The main window's commands beside the preview: apply, undo and the export.
#pragma once

namespace sqm::ui {

void startApply();
void startUndo();
void exportPreview();

}  // namespace sqm::ui
