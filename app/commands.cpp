// The commands beside the preview: apply, undo, the preview export, the help text and the
// licence window.
#include "app/ids.h"
#include "app/jobs.h"
#include "app/window.h"

namespace sqm::ui {

void startApply() {}

void startUndo() {}

void exportPreview() {}

void showHelp() {}

void showLicences() {}

void finishChangeJob(Work&) {
    updateCommandStates();
}

}  // namespace sqm::ui
