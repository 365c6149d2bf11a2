// One shape for every message about a failed platform call: what could not be done, the
// platform's error number as "(errno N)" or "(Windows N)", and the file: "Schreiben
// fehlgeschlagen (errno 28): /night/Red_0001.fits". Texts fixed without a file keep their words
// and carry the number alone. No library's English description of the number reaches them.
// The calls that change the disk are failed by this program's fault point; the others fail
// for real.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/text.h"
#include "base/utf8.h"
#include "files/durable_file.h"
#include "files/header_in_place.h"
#include "files/rename.h"
#include "files/stamp.h"
#include "fits/pixel_sample.h"
#include "injected_fault.h"
#include "platform/platform.h"
#include "support/messages.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t injectedCode = 28;

struct FailureCase {
    const char* name;
    // Makes the call fail on the file `file` of folder.
    std::function<void(const fs::path& folder)> fail;
    std::string deed;
    // The file the message names, below the folder; empty for a text that names none, which
    // then reads deed + " (errno N)" + rest.
    std::string file;
    std::uint32_t posixCode;
    std::uint32_t windowsCode;
    std::string rest;
};

std::string expectedMessage(const FailureCase& c, const fs::path& folder) {
    const std::uint32_t code = os::pathsIgnoreCase() ? c.windowsCode : c.posixCode;
    const std::string numbered = c.deed + " (" + os::errorLabel(code) + ")";
    return c.file.empty() ? numbered + c.rest : numbered + ": " + toUtf8(folder / c.file);
}

// A new durable file whose next call that changes the disk fails.
DurableFile& failingNextCall(std::optional<DurableFile>& file, const fs::path& path) {
    file.emplace(path, true);
    test::injectFaultAt(1, injectedCode);
    return *file;
}

const FailureCase failureCases[] = {
    {"Open", [](const fs::path& folder) { samplePixels(folder / "missing.fits"); },
     "FITS-Datei nicht lesbar", "missing.fits", 2, 2, ""},
    {"OpenForWriting", [](const fs::path& folder) { DurableFile file(folder / "missing" / "log.csv", true); },
     "Datei kann nicht sicher geschrieben werden", "", 2, 3, "."},
    {"Size", [](const fs::path& folder) { readWholeFile(folder / "missing.csv", 1024); },
     "Datei nicht lesbar", "missing.csv", 2, 2, ""},
    // A folder opens for reading on POSIX and refuses the read; Windows refuses the open.
    {"Read",
     [](const fs::path& folder) {
         fs::create_directory(folder / "Red");
         hashFrom(folder / "Red", 0);
     },
     "FITS-Datei nicht vollstaendig lesbar", "Red", 21, 5, ""},
    {"Write",
     [](const fs::path& folder) {
         std::optional<DurableFile> file;
         failingNextCall(file, folder / "image.fits").writeAll("SIMPLE");
     },
     "Schreiben fehlgeschlagen", "image.fits", injectedCode, injectedCode, ""},
    {"Flush",
     [](const fs::path& folder) {
         std::optional<DurableFile> file;
         failingNextCall(file, folder / "image.fits").flush();
     },
     "Datei konnte nicht dauerhaft gesichert werden", "image.fits", injectedCode, injectedCode, ""},
    {"TimeOfAnOpenFile",
     [](const fs::path& folder) {
         std::optional<DurableFile> file;
         setModificationTime(failingNextCall(file, folder / "image.fits").file(), 0);
     },
     "Aenderungszeit konnte nicht gesetzt werden", "image.fits", injectedCode, injectedCode, ""},
    {"Rename",
     [](const fs::path& folder) {
         test::writeFile(folder / "Red_0001.fits", "x");
         test::injectFaultAt(1, injectedCode);
         renameNoReplace(folder / "Red_0001.fits", folder / "Red_0001_SQM_20.85.fits");
     },
     "Umbenennen fehlgeschlagen", "", injectedCode, injectedCode, ". Ziel bleibt geschuetzt."},
};

class FailureMessage : public ::testing::TestWithParam<FailureCase> {
protected:
    void TearDown() override { test::injectFaultAt(0); }
    test::TempFolder folder;
};

TEST_P(FailureMessage, NamesTheDeedThePlatformsNumberAndTheFile) {
    const FailureCase& c = GetParam();
    EXPECT_EQ(test::messageOf([&] { c.fail(folder.path()); }), expectedMessage(c, folder.path()));
}

INSTANTIATE_TEST_SUITE_P(Calls, FailureMessage, ::testing::ValuesIn(failureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every call on an open file names that file, also long after the open: a failure deep in a
// write loop says which of many files it was.
TEST(OpenFile, EveryLaterCallKeepsItsPath) {
    test::TempFolder folder;
    const fs::path path = folder / "image.fits";
    os::File file = os::File::openDurable(path, true);
    const auto failureOf = [&](const std::function<void()>& call) -> os::OsError {
        test::injectFaultAt(1, injectedCode);
        try {
            call();
        } catch (const os::OsError& error) {
            test::injectFaultAt(0);
            return error;
        }
        test::injectFaultAt(0);
        ADD_FAILURE() << "the call did not fail";
        return os::OsError("", {}, 0);
    };
    char byte = 0;
    const os::OsError errors[] = {
        failureOf([&] { file.write("x", 1); }),
        failureOf([&] { file.flush(); }),
        failureOf([&] { file.truncate(0); }),
        failureOf([&] { file.setModificationTimeSeconds(0); }),
        // A handle opened for writing refuses reading, for real on both platforms.
        failureOf([&] { file.read(&byte, 1); }),
    };
    for (const os::OsError& error : errors) {
        EXPECT_EQ(error.path(), path) << error.what();
        // The call, the number and the path; nothing a library says about the number.
        const std::string text = error.what();
        EXPECT_TRUE(text.ends_with(" (" + os::errorLabel(error.code()) + "): " + toUtf8(path))) << text;
        // Nothing but the call's name comes before the number: no "...: No space left on device".
        EXPECT_EQ(text.find(':'), text.size() - toUtf8(path).size() - 2) << text;
    }
    EXPECT_EQ(file.path(), path);
}

}  // namespace
}  // namespace sqm
