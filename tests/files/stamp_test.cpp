/*
 * Pins down what makes two stamps equal: for a file its size, its whole-second modification time
 * and a hash of its first 64 KiB; for a folder something that outlasts renames and changed
 * contents. The file tests take a stamp, change one thing and stamp again, setting the time by
 * hand where the bytes alone should decide. Refusals are compared as complete messages, because
 * missing paths, wrong kinds and symbolic links share one text per stamp function. Tests that need
 * symbolic links or exclusive locks skip themselves where the platform does not offer them.
 */
#include "files/stamp.h"

#include "base/error.h"
#include "base/hash.h"
#include "base/utf8.h"
#include "platform/platform.h"
#include "support/foreign_hold.h"
#include "support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::writeFile;
using ::testing::HasSubstr;

// 2024-06-10 21:07:33 UTC as a file-clock count.
constexpr std::int64_t juneCount = (1718053653 - fileClockEpochOffset) * 1000000000;

// The error_code overloads keep a refused link from throwing; false lets the caller skip its test.
// Folder links need a call of their own because Windows tells the two kinds apart.
bool makeSymlink(const fs::path& target, const fs::path& link, bool toFolder) {
    std::error_code error;
    if (toFolder) {
        fs::create_directory_symlink(target, link, error);
    } else {
        fs::create_symlink(target, link, error);
    }
    return !error;
}

// Takes a plain function pointer, so only functions returning void and lambdas without captures
// fit; whatever the action needs has to come in through path.
std::string messageOf(void (*action)(const fs::path&), const fs::path& path) {
    try {
        action(path);
    } catch (const Error& error) {
        return error.what();
    }
    return "no error";
}

// These wrappers drop the returned stamp and settle on one overload of fileStamp, which gives
// messageOf the signature it takes.
void stampFile(const fs::path& path) { fileStamp(path); }
void stampFolder(const fs::path& path) { folderStamp(path); }

TEST(FileStamp, AnEmptyFileHasSizeZeroAndTheHashBasis) {
    TempFolder folder;
    writeFile(folder / "empty.csv", "");
    setModificationTime(folder / "empty.csv", juneCount);
    const Stamp stamp = fileStamp(folder / "empty.csv");
    EXPECT_EQ(stamp.size, 0u);
    // With no bytes to mix in, the 64-bit FNV-1a hash stays at its start value. It is written out
    // here, so a changed constant in the hash code would be noticed.
    EXPECT_EQ(stamp.contentHash, 14695981039346656037ull);
    EXPECT_EQ(stamp.modified, juneCount);
}

TEST(FileStamp, HashesTheContentAndCountsWholeSecondsOnTheFileClock) {
    TempFolder folder;
    writeFile(folder / "log.csv", "date;time;mpsas\r\n");
    setModificationTime(folder / "log.csv", juneCount);
    const Stamp stamp = fileStamp(folder / "log.csv");
    EXPECT_EQ(stamp.size, 17u);
    EXPECT_EQ(stamp.contentHash, fnv1a("date;time;mpsas\r\n"));
    // Checks the clock offset against a literal instead of the shared constant. For 1718053653 the
    // result is -4719610347 seconds, so present-day counts are negative, yet in nanoseconds they
    // still fit a signed 64-bit integer.
    EXPECT_EQ(stamp.modified, (os::status(folder / "log.csv").modificationTimeSeconds - 6437664000) * 1000000000);
    EXPECT_EQ(stamp.modified % 1000000000, 0);
}

TEST(FileStamp, OnlyTheFirst64KiBAreHashed) {
    TempFolder folder;
    // One byte more than 64 KiB: index 65535 is the last byte that is hashed, index 65536 the
    // first that is not.
    const std::string base(65537, 'x');
    std::string lastByteDiffers = base;
    lastByteDiffers.back() = 'y';
    std::string byte65536Differs = base;
    byte65536Differs[65535] = 'y';
    writeFile(folder / "a.fits", base);
    writeFile(folder / "b.fits", lastByteDiffers);
    writeFile(folder / "c.fits", byte65536Differs);
    // Equal times and equal sizes leave the hash as the only thing that can tell the three files
    // apart.
    for (const char* name : {"a.fits", "b.fits", "c.fits"}) setModificationTime(folder / name, juneCount);

    EXPECT_EQ(fileStamp(folder / "a.fits"), fileStamp(folder / "b.fits"));
    EXPECT_NE(fileStamp(folder / "a.fits"), fileStamp(folder / "c.fits"));
    EXPECT_EQ(fileStamp(folder / "a.fits").contentHash, fnv1a(std::string(65536, 'x')));
}

TEST(FileStamp, HandsBackExactlyTheBytesItHashed) {
    TempFolder folder;
    std::string large(70000, 'x');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26);
    writeFile(folder / "large.fits", large);
    writeFile(folder / "small.fits", "SIMPLE");
    writeFile(folder / "empty.fits", "");

    // One buffer through all three: a shorter file must not show bytes of a longer one.
    StampedBytes hashed;
    const Stamp largeStamp = fileStamp(folder / "large.fits", hashed);
    EXPECT_EQ(hashed.bytes(), std::string_view(large).substr(0, 65536));
    // Asking for the bytes must not change the stamp itself.
    EXPECT_EQ(largeStamp, fileStamp(folder / "large.fits"));
    fileStamp(folder / "small.fits", hashed);
    EXPECT_EQ(hashed.bytes(), "SIMPLE");
    fileStamp(folder / "empty.fits", hashed);
    EXPECT_EQ(hashed.bytes(), "");
    // A stamp that fails must not leave bytes in the buffer that a caller could take for the
    // file's.
    EXPECT_THROW(fileStamp(folder / "missing.fits", hashed), Error);
    EXPECT_EQ(hashed.bytes(), "");
}

// A re-stamp compares with the earlier bytes instead of hashing them again; whatever happened
// to the file in between, it must give exactly the stamp a fresh stamp gives.
TEST(FileStamp, RestampEqualsAFreshStampWhateverChanged) {
    std::string original(70000, 'x');
    for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>('a' + i % 26);
    struct Case {
        const char* change;
        // The content that replaces the original before the re-stamp; sameStamp says whether the
        // stamp should still equal the earlier one.
        std::string content;
        bool sameStamp;
    };
    // '#' does not occur in the a to z pattern, so the byte really changes at whatever position is
    // chosen.
    auto flipped = [&](std::size_t at) {
        std::string changed = original;
        changed[at] = '#';
        return changed;
    };
    // The positions sit on both sides of the limit: 65535 still counts, while 65536 lies behind it
    // and leaves the stamp equal, since size and time stay the same too. The last two cases also
    // change the size and offer fewer bytes than the earlier stamp kept.
    const std::vector<Case> cases = {
        {"unchanged", original, true},
        {"first byte", flipped(0), false},
        {"last stamped byte", flipped(65535), false},
        {"first byte past the stamp", flipped(65536), true},
        {"shrunk below 64 KiB", original.substr(0, 1000), false},
        {"emptied", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        TempFolder folder;
        const fs::path image = folder / "image.fits";
        writeFile(image, original);
        setModificationTime(image, juneCount);
        StampedBytes earlierBytes;
        const Stamp earlier = fileStamp(image, earlierBytes);

        writeFile(image, c.content);
        setModificationTime(image, juneCount);  // only the bytes tell the change
        const Stamp again = restampFile(image, earlierBytes);
        // The fresh stamp serves as the reference; the line after it makes sure the case really
        // had the effect its sameStamp claims, so the two cannot merely agree on a wrong answer.
        EXPECT_EQ(again, fileStamp(image));
        EXPECT_EQ(again == earlier, c.sameStamp);
    }
}

// Both files are 100 bytes long, so a re-stamp that compared only lengths would hand back the hash
// of a.fits for b.fits.
TEST(FileStamp, RestampOfAnotherFileHashesItsOwnBytes) {
    TempFolder folder;
    writeFile(folder / "a.fits", std::string(100, 'a'));
    writeFile(folder / "b.fits", std::string(100, 'b'));
    StampedBytes aBytes;
    fileStamp(folder / "a.fits", aBytes);
    EXPECT_EQ(restampFile(folder / "b.fits", aBytes).contentHash, fnv1a(std::string(100, 'b')));
    // Empty earlier bytes are allowed, and a missing file is refused with the same text as in a
    // first stamp.
    EXPECT_EQ(messageOf([](const fs::path& path) { restampFile(path, StampedBytes{}); }, folder / "missing.fits"),
              "Keine regulaere Datei oder symbolischer Link.");
}

TEST(FileStamp, RefusesWhatIsNotARegularFile) {
    TempFolder folder;
    fs::create_directory(folder / "Red");
    const std::string message = "Keine regulaere Datei oder symbolischer Link.";
    EXPECT_EQ(messageOf(stampFile, folder / "missing.fits"), message);
    EXPECT_EQ(messageOf(stampFile, folder / "Red"), message);
}

TEST(FileStamp, RefusesASymbolicLinkToAFile) {
    TempFolder folder;
    // The target is a regular file that could be stamped, so the refusal has to come from looking
    // at the link itself instead of following it.
    writeFile(folder / "real.fits", "x");
    if (!makeSymlink(folder / "real.fits", folder / "link.fits", false)) {
        GTEST_SKIP() << "symbolic links cannot be created here";
    }
    EXPECT_EQ(messageOf(stampFile, folder / "link.fits"), "Keine regulaere Datei oder symbolischer Link.");
}

TEST(FileStamp, SurvivesARename) {
    TempFolder folder;
    // Longer than the 64 KiB that are hashed; neither the name nor the rename may enter the stamp.
    writeFile(folder / "Red_0001.fits", std::string(70000, 'h'));
    const Stamp before = fileStamp(folder / "Red_0001.fits");
    fs::rename(folder / "Red_0001.fits", folder / "Red_0001_SQM_20.85.fits");
    EXPECT_EQ(fileStamp(folder / "Red_0001_SQM_20.85.fits"), before);
}

TEST(FileStamp, ChangesWhenAnIdenticalCopyWithAnotherTimeTakesThePlace) {
    TempFolder folder;
    writeFile(folder / "image.fits", "SIMPLE  =                    T");
    setModificationTime(folder / "image.fits", juneCount);
    const Stamp before = fileStamp(folder / "image.fits");
    writeFile(folder / "copy.fits", "SIMPLE  =                    T");
    // 1000000000 counts are one second, the smallest step a stamp can show, as fractions are
    // dropped. Size and bytes match the original, so the time alone must reveal the exchange.
    setModificationTime(folder / "copy.fits", juneCount + 1000000000);
    fs::remove(folder / "image.fits");
    fs::rename(folder / "copy.fits", folder / "image.fits");
    EXPECT_NE(fileStamp(folder / "image.fits"), before);
}

TEST(FileStamp, ChangesWithTheContentEvenWhenSizeAndTimeAreKept) {
    TempFolder folder;
    writeFile(folder / "image.fits", "OBJECT  = 'M31'");
    setModificationTime(folder / "image.fits", juneCount);
    const Stamp before = fileStamp(folder / "image.fits");
    // M33 is as long as M31 and the old time is put back below, which leaves one changed byte for
    // the hash to find.
    writeFile(folder / "image.fits", "OBJECT  = 'M33'");
    setModificationTime(folder / "image.fits", juneCount);
    EXPECT_NE(fileStamp(folder / "image.fits"), before);
}

TEST(SetModificationTime, AStampGivesBackTheCountThatWasSet) {
    TempFolder folder;
    writeFile(folder / "image.fits", "x");
    const Stamp original = fileStamp(folder / "image.fits");
    setModificationTime(folder / "image.fits", juneCount);
    // Proves that the first change took hold; without it, a setter that did nothing would pass the
    // comparison at the end.
    ASSERT_EQ(fileStamp(folder / "image.fits").modified, juneCount);
    setModificationTime(folder / "image.fits", original.modified);
    EXPECT_EQ(fileStamp(folder / "image.fits"), original);
}

TEST(SetModificationTime, DropsAFractionOfASecond) {
    TempFolder folder;
    writeFile(folder / "image.fits", "x");
    // The fraction must be dropped towards the earlier second. Because the count is negative,
    // plain integer division would cut towards zero: -4719610346.000000001 seconds would become
    // -4719610346, which is 1718053654 and one second too late.
    setModificationTime(folder / "image.fits", juneCount + 999999999);
    EXPECT_EQ(os::status(folder / "image.fits").modificationTimeSeconds, 1718053653);
}

TEST(SetModificationTime, AMissingFileIsRefusedWithItsPathAndThePlatformError) {
    TempFolder folder;
    try {
        setModificationTime(folder / "missing.fits", juneCount);
        FAIL() << "no error for a missing file";
    } catch (const Error& error) {
        // Number 2 means "file not found" on Windows and POSIX alike, so no choice by platform is
        // needed here.
        EXPECT_EQ(error.what(), "Aenderungszeit konnte nicht gesetzt werden (" + os::errorLabel(2) +
                                    "): " + toUtf8(folder / "missing.fits"));
    }
}

TEST(FolderStamp, SurvivesARenameAndAChangeOfItsContents) {
    if (test::runningUnderWine()) GTEST_SKIP() << "Wine reports a folder's change time as its creation time";
    TempFolder folder;
    writeFile(folder / "Red" / "Red_0001.fits", "x");
    const Stamp before = folderStamp(folder / "Red");
    // Adding, renaming and removing entries normally moves a folder's own modification time, so a
    // stamp that stays equal through these steps cannot depend on it.
    writeFile(folder / "Red" / "Red_0002.fits", "y");
    fs::rename(folder / "Red" / "Red_0001.fits", folder / "Red" / "Red_0001_SQM_20.85.fits");
    fs::remove(folder / "Red" / "Red_0002.fits");
    fs::rename(folder / "Red", folder / "Red_SQM_20.85");
    EXPECT_EQ(folderStamp(folder / "Red_SQM_20.85"), before);
}

TEST(FolderStamp, DiffersForAnotherFolderThatTookTheName) {
    TempFolder folder;
    fs::create_directory(folder / "Red");
    const Stamp before = folderStamp(folder / "Red");
    // The old folder is moved aside instead of deleted. While it exists, the platform cannot give
    // its identity to the new folder, so the two are certain to be different folders.
    fs::rename(folder / "Red", folder / "Red_old");
    fs::create_directory(folder / "Red");
    EXPECT_NE(folderStamp(folder / "Red"), before);
}

TEST(FolderStamp, RefusesWhatIsNotAFolder) {
    TempFolder folder;
    writeFile(folder / "image.fits", "x");
    const std::string message = "Kein regulaerer Ordner oder symbolischer Link.";
    EXPECT_EQ(messageOf(stampFolder, folder / "missing"), message);
    EXPECT_EQ(messageOf(stampFolder, folder / "image.fits"), message);
}

// The link leads to a real folder, so following it would wrongly give a stamp; the text is the one
// used for a missing folder.
TEST(FolderStamp, RefusesASymbolicLinkToAFolder) {
    TempFolder folder;
    fs::create_directory(folder / "real");
    if (!makeSymlink(folder / "real", folder / "link", true)) GTEST_SKIP() << "symbolic links cannot be created here";
    EXPECT_EQ(messageOf(stampFolder, folder / "link"), "Kein regulaerer Ordner oder symbolischer Link.");
}

// An image another program holds without sharing cannot be stamped; the message names that
// program as the cause, which the user can mend by closing it.
TEST(FileStamp, AFileHeldByAnotherProgramNamesThatCause) {
    if (!test::ExclusiveHold::available()) GTEST_SKIP() << "no lock refuses readers on this platform";
    TempFolder folder;
    const fs::path image = folder / "Red_0001.fits";
    writeFile(image, std::string(2880, ' '));
    // Has to stay alive until messageOf has returned, since the refusal lasts only as long as the
    // hold. Error number 32 below is the Windows sharing violation.
    test::ExclusiveHold hold(image);
    EXPECT_EQ(messageOf([](const fs::path& path) { fileStamp(path); }, image),
              "Datei ist in einem anderen Programm geoeffnet und kann nicht gelesen werden (" + os::errorLabel(32) +
                  "): " + toUtf8(image));
}

}  // namespace
}  // namespace sqm
