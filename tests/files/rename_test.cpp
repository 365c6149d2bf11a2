/*
 * Checks that renameNoReplace moves files and folders to free names and refuses a taken one. The
 * parameterized test builds a source and a target with makeObject, attempts the rename through
 * renameFailure, and then uses objectIntact to see that both are as they were. Refusals arrive as
 * Error, whose text carries the platform's error number.
 */
#include "files/rename.h"

#include "base/error.h"
#include "platform/platform.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempFolder;
using test::writeFile;

std::string renameFailure(const fs::path& from, const fs::path& to) {
    try {
        renameNoReplace(from, to);
    } catch (const Error& error) {
        return error.what();
    }
    return "no error";
}

// A file holds its own name as content; a folder holds one such file.
void makeObject(const fs::path& path, bool folder) {
    if (folder) {
        writeFile(path / "inside.fits", path.filename().string());
    } else {
        writeFile(path, path.filename().string());
    }
}

// Since the content is the original name, an object moved over another is noticed: to holding the
// text "from" would fail here.
bool objectIntact(const fs::path& path, bool folder) {
    return folder ? readFile(path / "inside.fits") == path.filename().string()
                  : fs::is_regular_file(path) && readFile(path) == path.filename().string();
}

TEST(RenameNoReplace, MovesAFolderWithEverythingInIt) {
    TempFolder folder;
    writeFile(folder / "Red" / "Red_0001.fits", "image");
    // Only the folder's own name changes; the file inside is reached under the same name as
    // before.
    renameNoReplace(folder / "Red", folder / "Red_SQM_20.85");
    EXPECT_FALSE(fs::exists(folder / "Red"));
    EXPECT_EQ(readFile(folder / "Red_SQM_20.85" / "Red_0001.fits"), "image");
}

TEST(RenameNoReplace, MovesAFileToAFreeName) {
    TempFolder folder;
    writeFile(folder / "Red_0001.fits", "image");
    renameNoReplace(folder / "Red_0001.fits", folder / "Red_0001_SQM_20.85.fits");
    EXPECT_FALSE(fs::exists(folder / "Red_0001.fits"));
    EXPECT_EQ(readFile(folder / "Red_0001_SQM_20.85.fits"), "image");
}

// The two flags choose what makeObject builds on each side, and name becomes the last part of the
// test name.
struct TakenName {
    const char* name;
    bool sourceIsFolder;
    bool targetIsFolder;
};

class RenameOntoATakenName : public ::testing::TestWithParam<TakenName> {};

// A plain POSIX rename silently replaces an existing target file, so the refusal has to come from
// renameNoReplace.
TEST_P(RenameOntoATakenName, FailsAndLeavesBothUntouched) {
    TempFolder folder;
    const fs::path from = folder / "from";
    const fs::path to = folder / "to";
    makeObject(from, GetParam().sourceIsFolder);
    makeObject(to, GetParam().targetIsFolder);

    const std::string message = renameFailure(from, to);

    EXPECT_EQ(message.rfind("Umbenennen fehlgeschlagen (", 0), 0u) << message;
    EXPECT_TRUE(message.ends_with("). Ziel bleibt geschuetzt.")) << message;
    // Where paths are case-sensitive the number is fixed too: 17 is EEXIST, also when a file meets
    // a folder.
    if (!os::pathsIgnoreCase()) {
        EXPECT_EQ(message, "Umbenennen fehlgeschlagen (errno 17). Ziel bleibt geschuetzt.");
    }
    EXPECT_TRUE(objectIntact(from, GetParam().sourceIsFolder));
    EXPECT_TRUE(objectIntact(to, GetParam().targetIsFolder));
}

INSTANTIATE_TEST_SUITE_P(FilesAndFolders, RenameOntoATakenName,
                         ::testing::Values(TakenName{"FileOntoFile", false, false},
                                           TakenName{"FolderOntoFolder", true, true},
                                           TakenName{"FileOntoFolder", false, true},
                                           TakenName{"FolderOntoFile", true, false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(RenameNoReplace, AMissingSourceFailsWithTheSameProtection) {
    TempFolder folder;
    const std::string message = renameFailure(folder / "missing.fits", folder / "new.fits");
    // The ending is the same although no target exists, and the failed attempt must not create
    // one.
    EXPECT_TRUE(message.ends_with("). Ziel bleibt geschuetzt.")) << message;
    EXPECT_FALSE(fs::exists(folder / "new.fits"));
}

}  // namespace
}  // namespace sqm
