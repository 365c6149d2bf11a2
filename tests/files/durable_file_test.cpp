/*
 * Checks against real files how a DurableFile opens, appends, refuses and reports. A test works in
 * its own temporary folder, prepares a file there, and afterwards reads it back to compare the
 * bytes. Refused opens go through one helper that turns the thrown Error into its message, so the
 * exact wording is part of what is tested. Written files are read back only after the
 * DurableFile's block has ended.
 */
#include "files/durable_file.h"

#include "base/error.h"
#include "base/utf8.h"
#include "platform/platform.h"
#include "support/foreign_hold.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempFolder;
using test::writeFile;

// The file opened here is closed again before the return, so a successful call holds nothing; with
// createNew it leaves the new file behind.
std::string openFailure(const fs::path& path, bool createNew) {
    try {
        DurableFile file(path, createNew);
    } catch (const Error& error) {
        return error.what();
    }
    return "no error";
}

// The error number of a create-new on a taken name: ERROR_FILE_EXISTS on Windows, EEXIST here.
std::string existsLabel() { return os::errorLabel(os::pathsIgnoreCase() ? 80 : 17); }

TEST(DurableFile, CreateNewRefusesAnExistingNameAndKeepsItsContent) {
    TempFolder folder;
    writeFile(folder / "Velmora_2024-06-10-21-07-33.csv", "journal");
    EXPECT_EQ(openFailure(folder / "Velmora_2024-06-10-21-07-33.csv", true),
              "Datei kann nicht sicher geschrieben werden (" + existsLabel() + ").");
    EXPECT_EQ(readFile(folder / "Velmora_2024-06-10-21-07-33.csv"), "journal");
}

TEST(DurableFile, OpeningAMissingFileToExtendItFails) {
    TempFolder folder;
    // rfind with position 0 matches only at the start, so this compares the prefix and leaves the
    // platform's error number open.
    EXPECT_EQ(openFailure(folder / "missing.csv", false).rfind("Datei kann nicht sicher geschrieben werden (", 0), 0u);
    // A failed open to extend must not create the file as a side effect.
    EXPECT_FALSE(fs::exists(folder / "missing.csv"));
}

TEST(DurableFile, AFileHeldByAnotherWriterIsRefusedWithAMessageThatSaysWhoHoldsIt) {
    TempFolder folder;
    const fs::path path = folder / "backup.headers";
    writeFile(path, "kept");
    {
        // Stays open through the next line, so the second open meets a hold by this same program,
        // which has a message of its own.
        DurableFile velmora(path, false);
        EXPECT_EQ(openFailure(path, false), fileInUseMessage(path));
    }
    std::string message;
    {
        // The block ends this hold before the content is read back below.
        test::ForeignHold spreadsheet(path);
        message = openFailure(path, false);
    }
    EXPECT_EQ(message, fileHeldMessage(path, os::errorLabel(test::ForeignHold::refusal())));
    EXPECT_EQ(readFile(path), "kept");
}

TEST(DurableFile, WritesOnlyAtTheEndOfAnExistingFile) {
    TempFolder folder;
    writeFile(folder / "journal.csv", "line 1\r\n");
    {
        DurableFile file(folder / "journal.csv", false);
        file.writeAll("line 2\r\n");
        file.flush();
    }
    EXPECT_EQ(readFile(folder / "journal.csv"), "line 1\r\nline 2\r\n");
}

TEST(DurableFile, WritesContentLargerThanOnePieceCompletelyAndInOrder) {
    TempFolder folder;
    std::string content(2500000, '\0');
    // The pattern repeats every 251 bytes (i = 36 gives 252 % 251 = 1). No power of two is a
    // multiple of 251, so swapping two neighbouring pieces of such a size would show in the
    // comparison.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
    {
        DurableFile file(folder / "image.fits", true);
        file.writeAll(content.data(), content.size());
        // A write of zero bytes must succeed and add nothing.
        file.writeAll(content.data(), 0);
        file.flush();
    }
    EXPECT_EQ(readFile(folder / "image.fits"), content);
}

TEST(DurableFile, WritingToAClosedFileFails) {
    TempFolder folder;
    DurableFile file(folder / "image.fits", true);
    file.close();
    try {
        file.writeAll("x");
        FAIL() << "a write to a closed file succeeded";
    } catch (const Error& error) {
        // The file and the platform's error number, so a full disk or a lost share can be told.
        const std::string message = error.what();
        EXPECT_TRUE(message.starts_with("Schreiben fehlgeschlagen (")) << message;
        // The path has to outlive close(), because the message still ends with it.
        EXPECT_TRUE(message.ends_with("): " + toUtf8(folder / "image.fits"))) << message;
    }
}

}  // namespace
}  // namespace sqm
