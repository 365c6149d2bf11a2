#include "app/rules/command_states.h"

#include <algorithm>

#include "app/rules/ids.h"

namespace sqm::ui {

std::vector<CommandState> commandStates(const CommandFacts& facts, const std::vector<PlanItem>& planRows) {
    const bool idle = !facts.busy;
    std::vector<CommandState> states;
    for (int id : {idCsvList, idAddCsv, idFolderList, idAddFolder, idCsvTimeBase, idFitsTimeBase,
                   idReferenceInstant, idMaxGap, idClockCorrection, idIncludeSubfolders, idRenameFiles,
                   idRenameFolders, idWriteHeader, idHeaderValues, idUndo, idHelp, idLicences}) {
        states.push_back({id, idle});
    }
    // Only a preview that still matches the inputs may be applied, and only when it changes
    // something.
    const bool anyReady = std::any_of(planRows.begin(), planRows.end(),
                                      [](const PlanItem& item) { return item.status == ItemStatus::Ready; });
    states.push_back({idApply, idle && facts.previewCurrent && anyReady});
    // A stale preview can still be exported: the file records what was shown.
    states.push_back({idExport, idle && !planRows.empty()});
    // The chart draws the held preview; a stale one is shown greyed.
    states.push_back({idNightChart, idle && facts.hasPreview});
    // Images whose capture program wrote the meter's value need no log.
    states.push_back({idPreview, idle && (facts.csvFiles > 0 || facts.headerValues) && facts.objectFolders > 0});
    states.push_back({idRemoveCsv, idle && facts.csvSelected > 0});
    states.push_back({idClearCsv, idle && facts.csvRows > 0});
    states.push_back({idRemoveFolders, idle && facts.folderSelected > 0});
    states.push_back({idClearFolders, idle && facts.folderRows > 0});
    return states;
}

}  // namespace sqm::ui
