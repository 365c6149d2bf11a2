// The preview options as the window's controls hold them, and their translation into the
// RunOptions a preview job receives.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "plan/plan_records.h"

namespace sqm::ui {

// The controls' values, read on the window thread.
struct OptionControls {
    int csvTimeBase = 0;        // selection of combo 105, the TimeBase value
    int fitsTimeBase = 0;       // selection of combo 106
    int referenceInstant = 0;   // selection of combo 107: 0 middle, 1 start of the exposure
    bool includeSubfolders = true;
    bool renameFiles = true;
    bool renameFolders = true;
    bool writeHeader = true;
    bool headerValues = false;
    std::string maxGapText;           // edit 108, UTF-8
    std::string clockCorrectionText;  // edit 109, UTF-8
    std::vector<std::filesystem::path> csvFiles;
    std::vector<std::filesystem::path> objectFolders;
};

// The job's options. Throws sqm::Error ("Ungueltige Zahl: ...") for an edit that holds no
// number; the maximum gap is parsed before the clock correction, so its error wins.
RunOptions runOptionsFrom(const OptionControls& controls);

}  // namespace sqm::ui
