/*
 * Exercises the operating system layer against real files in temporary folders: path spelling,
 * file identity, durable writing, times, links, replacing and renaming. The tests run on Windows
 * and POSIX alike, with pathsIgnoreCase telling the two apart where the expected result differs.
 * What an account or file system cannot do, such as creating links, leads to a skip instead of a
 * failure. Failed operations are expected to throw OsError, while status queries report a missing
 * path as a result. The last test covers the conversion between UTF-8 and wide text.
 */
#include "platform/platform.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace sqm::os {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempFolder;
using test::writeFile;

// Creates a symbolic link, or answers false where the platform or the account cannot.
bool makeSymlink(const fs::path& target, const fs::path& link, bool toFolder) {
    // The error_code overloads report a refusal without throwing, so the caller can skip its test.
    std::error_code error;
    // Windows distinguishes links to folders from links to files, so the caller has to say which
    // one it wants, even for a target that does not exist.
    if (toFolder) {
        fs::create_directory_symlink(target, link, error);
    } else {
        fs::create_symlink(target, link, error);
    }
    return !error;
}

TEST(ErrorLabel, NamesThePlatformsErrorNumber) {
    // The prefix names the platform, because the same number can mean different errors on each.
    EXPECT_EQ(errorLabel(5), pathsIgnoreCase() ? "Windows 5" : "errno 5");
}

TEST(FullPath, ResolvesRelativePathsAgainstTheCurrentFolderWithoutLookingAtTheDisk) {
    // None of these folders exists, so "." and "b/.." can only be resolved from the text:
    // a/./b/../c.fits becomes a/c.fits.
    const Path relative = Path("no-such-folder") / "a" / "." / "b" / ".." / "c.fits";
    EXPECT_EQ(fullPath(relative), fullPath(fs::current_path() / "no-such-folder" / "a" / "c.fits"));
    EXPECT_TRUE(fullPath(relative).is_absolute());
}

TEST(FullPath, KeepsForwardSlashesOnPosix) {
    if (pathsIgnoreCase()) GTEST_SKIP() << "Windows spells paths with backslashes";
    // The ".." removes "night" and the double slash collapses to one, but the slash at the end
    // stays.
    EXPECT_EQ(fullPath("/data/night/../object//Red/").string(), "/data/object/Red/");
    EXPECT_EQ(fullPath("/").string(), "/");
}

TEST(SameElement, ComparesCaseOnlyWhereTheFileSystemDoes) {
    EXPECT_TRUE(sameElement("Red", "Red"));
    EXPECT_FALSE(sameElement("Red", "Rex"));
    EXPECT_EQ(sameElement("Red", "RED"), pathsIgnoreCase());
}

TEST(SameFile, RecognisesOneFileUnderTwoSpellingsAndTellsTwoFilesApart) {
    TempFolder folder;
    writeFile(folder / "a.csv", "1");
    // Both files hold the same content, so comparing bytes instead of identity would wrongly call
    // them one file.
    writeFile(folder / "b.csv", "1");
    EXPECT_TRUE(sameFile(folder / "a.csv", folder / "." / "a.csv"));
    EXPECT_FALSE(sameFile(folder / "a.csv", folder / "b.csv"));
    // A missing file counts as a different one; the call must not throw.
    EXPECT_FALSE(sameFile(folder / "a.csv", folder / "missing.csv"));
}

TEST(SameFile, RecognisesAHardLink) {
    TempFolder folder;
    writeFile(folder / "a.csv", "1");
    std::error_code error;
    fs::create_hard_link(folder / "a.csv", folder / "link.csv", error);
    if (error) GTEST_SKIP() << "no hard links here: " << error.message();
    EXPECT_TRUE(sameFile(folder / "a.csv", folder / "link.csv"));
}

TEST(OpenDurable, CreateNewRefusesAnExistingNameAndLeavesItAlone) {
    TempFolder folder;
    writeFile(folder / "taken.tmp", "keep");
    // The second argument asks for a new file, so a name already taken is an error, and the old
    // content must survive the attempt.
    EXPECT_THROW(File::openDurable(folder / "taken.tmp", true), OsError);
    EXPECT_EQ(readFile(folder / "taken.tmp"), "keep");
}

TEST(OpenDurable, AnExistingFileIsExtendedAtItsEnd) {
    TempFolder folder;
    writeFile(folder / "log.csv", "head;");
    File file = File::openDurable(folder / "log.csv", false);
    const std::string tail = "tail";
    EXPECT_EQ(file.write(tail.data(), tail.size()), tail.size());
    file.flush();
    // 5 bytes of "head;" plus the 4 just written: the size counts the whole file, not this
    // handle's share.
    EXPECT_EQ(file.size(), 9u);
    file.close();
    EXPECT_EQ(readFile(folder / "log.csv"), "head;tail");
}

TEST(OpenDurable, AMissingFileIsNotCreatedWithoutCreateNew) {
    TempFolder folder;
    EXPECT_THROW(File::openDurable(folder / "missing.csv", false), OsError);
    EXPECT_FALSE(fs::exists(folder / "missing.csv"));
}

TEST(OpenRead, ReadsFromAnyOffsetAndReportsTheEnd) {
    TempFolder folder;
    writeFile(folder / "data.bin", "0123456789");
    File file = File::openRead(folder / "data.bin");
    EXPECT_EQ(file.size(), 10u);
    file.seek(4);
    char buffer[16] = {};
    // From offset 4 only 6 of the 10 bytes remain, so the 16-byte request comes back short instead
    // of failing.
    EXPECT_EQ(file.readFully(buffer, sizeof buffer), 6u);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    // At the end, read answers 0 and does not throw, which is how a reading loop knows when to
    // stop.
    EXPECT_EQ(file.read(buffer, sizeof buffer), 0u);
}

TEST(OpenRead, AMissingFileFails) {
    TempFolder folder;
    EXPECT_THROW(File::openRead(folder / "missing.bin"), OsError);
}

TEST(ModificationTime, RoundTripsWholeSeconds) {
    TempFolder folder;
    writeFile(folder / "a.fits", "x");
    // 10 June 2024, 21:07:33 UTC, in seconds since 1970.
    constexpr std::int64_t june2024 = 1718053653;
    setModificationTimeSeconds(folder / "a.fits", june2024);
    EXPECT_EQ(os::status(folder / "a.fits").modificationTimeSeconds, june2024);
    // The time read through an open handle must agree with the one read by path.
    EXPECT_EQ(File::openRead(folder / "a.fits").status().modificationTimeSeconds, june2024);
    EXPECT_EQ(fileSize(folder / "a.fits"), 1u);
}

TEST(ModificationTime, AMissingFileFails) {
    TempFolder folder;
    // Status reports a missing path as a kind, while the two calls below throw for it.
    EXPECT_EQ(os::status(folder / "missing").kind, PathStatus::Kind::missing);
    EXPECT_THROW(setModificationTimeSeconds(folder / "missing", 1718053653), OsError);
    EXPECT_THROW(fileSize(folder / "missing"), OsError);
}

TEST(FolderIdentity, SurvivesARenameAndDiffersForAnotherFolderOfTheSameName) {
    if (test::runningUnderWine()) GTEST_SKIP() << "Wine reports a folder's change time as its creation time";
    TempFolder folder;
    fs::create_directory(folder / "Red");
    const FolderIdentity before = folderIdentity(folder / "Red");
    ASSERT_EQ(before.outcome, FolderIdentity::Outcome::ok);

    // The rename comes first to free the name "Red" for a second folder, while the first one still
    // exists under its new name.
    fs::rename(folder / "Red", folder / "Red_SQM_20.85");
    const FolderIdentity renamed = folderIdentity(folder / "Red_SQM_20.85");
    fs::create_directory(folder / "Red");
    const FolderIdentity newcomer = folderIdentity(folder / "Red");

    ASSERT_EQ(renamed.outcome, FolderIdentity::Outcome::ok);
    EXPECT_EQ(renamed.volume, before.volume);
    EXPECT_EQ(renamed.index, before.index);
    EXPECT_EQ(renamed.created, before.created);
    ASSERT_EQ(newcomer.outcome, FolderIdentity::Outcome::ok);
    // Only the three values together identify a folder. Single ones may well agree, as the volume
    // does for two folders side by side, so the test asks for a difference in at least one.
    EXPECT_FALSE(newcomer.volume == before.volume && newcomer.index == before.index &&
                 newcomer.created == before.created);
}

TEST(FolderIdentity, AMissingFolderCannotBeOpened) {
    TempFolder folder;
    EXPECT_EQ(folderIdentity(folder / "missing").outcome, FolderIdentity::Outcome::openFailed);
}

TEST(FolderIdentity, ASymbolicLinkIsRefusedAsAReference) {
    TempFolder folder;
    fs::create_directory(folder / "real");
    if (!makeSymlink(folder / "real", folder / "link", true)) GTEST_SKIP() << "symbolic links cannot be created here";
    // The link itself is refused, although it leads to a real folder that could be identified.
    EXPECT_EQ(folderIdentity(folder / "link").outcome, FolderIdentity::Outcome::reparsePoint);
}

TEST(PathStatus, ALinkIsALinkToLinkStatusAndWhatItNamesToStatus) {
    TempFolder folder;
    fs::create_directory(folder / "Red");
    writeFile(folder / "a.fits", "12345");
    const struct {
        const char* link;
        fs::path target;
        bool isFolder;
        PathStatus::Kind followed;
    } cases[] = {
        {"folder link", folder / "Red", true, PathStatus::Kind::directory},
        {"file link", folder / "a.fits", false, PathStatus::Kind::regular},
        {"dangling link", folder / "gone", false, PathStatus::Kind::missing},
    };
    // For each link, linkStatus must describe the link and status its target. The target is no
    // link itself, so linkStatus on it gives the same kind as following the link does, including
    // missing for the dangling one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const fs::path link = folder / c.link;
        if (!makeSymlink(c.target, link, c.isFolder)) GTEST_SKIP() << "symbolic links cannot be created here";
        EXPECT_EQ(linkStatus(link).kind, PathStatus::Kind::link);
        EXPECT_EQ(os::status(link).kind, c.followed);
        EXPECT_EQ(linkStatus(c.target).kind, c.followed);
    }
    EXPECT_EQ(os::status(folder / "a.fits").size, 5u);
}

TEST(ReplaceFile, PutsTheSourceInPlaceOfTheTarget) {
    TempFolder folder;
    writeFile(folder / "new.tmp", "new");
    writeFile(folder / "image.fits", "old");
    replaceFile(folder / "new.tmp", folder / "image.fits");
    EXPECT_EQ(readFile(folder / "image.fits"), "new");
    // The source is moved, not copied, so its old name is gone afterwards.
    EXPECT_FALSE(fs::exists(folder / "new.tmp"));
}

TEST(ReplaceFile, AReplacementGivenTheOldFilesMetadataKeepsItsPermissionBits) {
    if (pathsIgnoreCase()) GTEST_SKIP() << "permission bits are a POSIX matter";
    TempFolder folder;
    writeFile(folder / "image.fits", "old");
    // Read and write for the owner, read for the group: 0640, unlike the common default of 0644,
    // so a replacement left with default bits would usually be noticed.
    const auto kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(folder / "image.fits", kept);
    {
        // The inner block ends this File's lifetime before replaceFile moves new.tmp over the
        // image.
        File replacement = File::openDurable(folder / "new.tmp", true);
        replacement.write("new", 3);
        // Copied before the flush, so that the flush comes after both the content and the
        // metadata.
        replacement.copyMetadataFrom(folder / "image.fits");
        replacement.flush();
    }
    replaceFile(folder / "new.tmp", folder / "image.fits");
    EXPECT_EQ(readFile(folder / "image.fits"), "new");
    EXPECT_EQ(fs::status(folder / "image.fits").permissions(), kept);
}

TEST(RenameNoReplace, MovesAFileToAFreeName) {
    TempFolder folder;
    writeFile(folder / "a.fits", "a");
    renameNoReplace(folder / "a.fits", folder / "b.fits");
    EXPECT_FALSE(fs::exists(folder / "a.fits"));
    EXPECT_EQ(readFile(folder / "b.fits"), "a");
}

TEST(RenameNoReplace, RefusesAnExistingNameWithTheOperatingSystemsError) {
    TempFolder folder;
    writeFile(folder / "a.fits", "a");
    writeFile(folder / "b.fits", "b");
    // Caught by hand instead of with EXPECT_THROW, because the error's code is inspected too.
    try {
        renameNoReplace(folder / "a.fits", folder / "b.fits");
        FAIL() << "the rename replaced an existing file";
    } catch (const OsError& error) {
        EXPECT_NE(error.code(), 0u);
    }
    // A refused rename must leave both files as they were, under their own names.
    EXPECT_EQ(readFile(folder / "a.fits"), "a");
    EXPECT_EQ(readFile(folder / "b.fits"), "b");
}

TEST(FlushFolder, SucceedsOnAFolderAndFailsOnAMissingOneWhereItHasWorkToDo) {
    TempFolder folder;
    EXPECT_NO_THROW(flushFolder(folder.path()));
    // The skip comes after the first check, so Windows still proves that flushing an existing
    // folder does not throw.
    if (pathsIgnoreCase()) GTEST_SKIP() << "write-through leaves nothing to flush on Windows";
    EXPECT_THROW(flushFolder(folder / "missing"), OsError);
}

}  // namespace
}  // namespace sqm::os

namespace sqm {
namespace {

// The one converter between UTF-8 and wide text: whole code points survive the round trip,
// and broken sequences on either side become U+FFFD instead of vanishing or crashing.
TEST(WideText, ConvertsBothWaysAndReplacesBrokenSequences) {
    struct Case {
        const char* name;
        std::string utf8;
        std::wstring wide;
    };
    // The umlaut literal is split before "e" because a hex escape takes in every hex digit that
    // follows. The last row needs four bytes in UTF-8; in wide text it is one unit where wchar_t
    // has 32 bits and a surrogate pair where it has 16.
    const Case cases[] = {
        {"empty", "", L""},
        {"ascii", "Red_0001.fits", L"Red_0001.fits"},
        {"umlauts", "Gr\xC3\xBC\xC3\x9F" "e", L"Gr\u00FC\u00DFe"},
        {"outside the basic plane", "M\xF0\x9F\x8C\x99", L"M\U0001F319"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::toWide(c.utf8), c.wide) << c.name;
        EXPECT_EQ(os::fromWide(c.wide), c.utf8) << c.name;
    }
    // 0xFF can't occur in UTF-8: it alone is replaced, and the letters on both sides stay.
    EXPECT_EQ(os::toWide("a\xFF" "b"), L"a\uFFFDb");
    // 0xC3 opens a two-byte sequence that the text ends before completing; the cut-off start gives
    // one replacement character.
    EXPECT_EQ(os::toWide("a\xC3"), L"a\uFFFD");
}

}  // namespace
}  // namespace sqm
