// A scratch folder with device logs and FITS images, and the options that plan it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "plan/paths.h"
#include "plan/plan_records.h"
#include "support/fits_builder.h"
#include "support/temp_folder.h"

namespace sqm::test {

namespace fs = std::filesystem;

// 2024-02-01 20:00:00 UTC.
inline constexpr double eightPm = 1706817600;

// An image whose exposure starts at the given UTC time (ISO text) and whose header carries
// the extra cards.
inline std::string imageAt(const std::string& dateObs, std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), card("DATE-OBS", fitsString(dateObs)));
    return fitsImage(extra);
}

// Creates a symbolic link, or answers false where the platform or the account cannot.
inline bool makeSymlink(const fs::path& target, const fs::path& link, bool toFolder) {
    std::error_code error;
    if (toFolder) {
        fs::create_directory_symlink(target, link, error);
    } else {
        fs::create_symlink(target, link, error);
    }
    return !error;
}

class PreviewFixture : public ::testing::Test {
protected:
    // The scratch folder as the preview spells it (links resolved, canonical).
    fs::path root() const { return canonicalPath(fs::canonical(temp_.path())); }

    fs::path writeLog(const std::string& name, const std::string& rows) {
        const fs::path path = root() / name;
        writeFile(path, "date;time;mpsas\n" + rows);
        return path;
    }

    fs::path writeImage(const fs::path& relative, const std::string& dateObs, std::vector<std::string> extra = {}) {
        const fs::path path = root() / relative;
        writeFile(path, imageAt(dateObs, std::move(extra)));
        return path;
    }

    // Options that read both logs and images as UTC and match the start of the exposure.
    RunOptions options(const std::vector<fs::path>& folders, const std::vector<fs::path>& logs) const {
        RunOptions result;
        result.csvFiles = logs;
        result.objectFolders = folders;
        result.csvTimeBase = TimeBase::Utc;
        result.fitsTimeBase = FitsTimeBase::Utc;
        result.useExposureMid = false;
        return result;
    }

    static const PlanItem& itemFor(const std::vector<PlanItem>& items, const fs::path& source) {
        for (const PlanItem& item : items) {
            if (item.source == source) return item;
        }
        ADD_FAILURE() << "no item for " << source;
        static const PlanItem none;
        return none;
    }

    TempFolder temp_;
};

}  // namespace sqm::test
