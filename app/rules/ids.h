// The control ids of the main window. The settings file names controls by these numbers, so
// they are fixed.
#pragma once

namespace sqm::ui {

enum ControlId : int {
    idCsvList = 101,
    idAddCsv = 102,
    idFolderList = 103,
    idAddFolder = 104,
    idCsvTimeBase = 105,
    idFitsTimeBase = 106,
    idReferenceInstant = 107,
    idMaxGap = 108,
    idClockCorrection = 109,
    idIncludeSubfolders = 110,
    idPreview = 111,
    idApply = 112,
    idUndo = 113,
    idExport = 114,
    idHelp = 115,
    idPreviewList = 116,
    idDetails = 117,
    idRenameFiles = 118,
    idRenameFolders = 119,
    idLicences = 120,
    idWriteHeader = 121,
    idClearCsv = 122,
    idRemoveCsv = 123,
    idRemoveFolders = 124,
    idClearFolders = 125,
    idNightChart = 126,
    idHeaderValues = 127,
};

}  // namespace sqm::ui
