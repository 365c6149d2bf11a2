// The fixture of every test here: a fresh FlushedOnlyFileSystem mounted on a private folder,
// on which every TempFolder of the test is made. Where FUSE cannot be mounted the test is
// skipped with the reason.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "flushed_only_fs.h"
#include "support/temp_folder.h"

namespace sqm::test {

class OnFlushedOnlyFileSystem : public testing::Test {
protected:
    void SetUp() override {
        try {
            disk = std::make_unique<FlushedOnlyFileSystem>(mountPoint.path());
        } catch (const MountRefused& refused) {
            GTEST_SKIP() << refused.what();
        }
        // TempFolder places its folders below TMPDIR.
        if (const char* previous = std::getenv("TMPDIR")) savedTemporaryFolder = previous;
        setenv("TMPDIR", mountPoint.path().c_str(), 1);
    }

    void TearDown() override {
        if (savedTemporaryFolder) {
            setenv("TMPDIR", savedTemporaryFolder->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        disk.reset();
    }

    TempFolder mountPoint;
    std::unique_ptr<FlushedOnlyFileSystem> disk;
    std::optional<std::string> savedTemporaryFolder;
};

}  // namespace sqm::test
