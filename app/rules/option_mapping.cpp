/*
 * Builds a job's RunOptions from the control state: combo indexes are cast to enums and the two
 * edit texts are parsed as numbers.
 */
#include "app/rules/option_mapping.h"

#include "base/text.h"

namespace sqm::ui {

RunOptions runOptionsFrom(const SettingsValues& controls) {
    RunOptions options;
    // The cast checks nothing, so the combo's item order must match the enumerator values.
    options.csvTimeBase = static_cast<TimeBase>(controls.csvTimeBase);
    options.csvFiles = controls.csvFiles;
    options.fitsTimeBase = static_cast<FitsTimeBase>(controls.fitsTimeBase);
    // Only index 0 selects the exposure's middle; index 1 clears the flag.
    options.useExposureMid = controls.referenceInstant == 0;
    options.includeSubfolders = controls.includeSubfolders;
    options.renameFiles = controls.renameFiles;
    options.renameFolders = controls.renameFolders;
    options.writeHeader = controls.writeHeader;
    options.useHeaderValues = controls.headerValues;
    std::string maxGap = controls.maxGap;
    options.maxGapSeconds = parseNumber(maxGap);
    std::string clockCorrection = controls.clockCorrection;
    options.clockCorrectionMinutes = parseNumber(clockCorrection);
    options.objectFolders = controls.objectFolders;
    return options;
}

}  // namespace sqm::ui
