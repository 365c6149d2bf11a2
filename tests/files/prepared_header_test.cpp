/*
 * Checks the two-step replacement of a FITS header: writeTemporary puts the new content into a
 * temporary file beside the target, and commit puts that file in the target's place if the target
 * still matches the stamp taken earlier. Between the two steps the target keeps its old content,
 * and some tests change or remove it there to see the refusal. tempPath carries the state: it
 * names the file while one is waiting, and is empty before a temporary file exists and after a
 * successful commit. A waiting file goes away through discard or the destructor.
 */
#include "files/prepared_header.h"

#include "base/error.h"
#include "platform/platform.h"
#include "support/messages.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <stdexcept>
#include <string>

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempFolder;
using test::writeFile;

// A fixed reading in nanoseconds makes the temporary names predictable; its first ten digits are
// the second that juneCount also stands for.
constexpr std::int64_t clockReading = 1718053653123456789;
constexpr std::int64_t juneCount = (1718053653 - fileClockEpochOffset) * 1000000000;

// The content is captured by value, so the writer stays usable after this function has returned.
ContentWriter writing(std::string content) {
    return [content](DurableFile& file) { file.writeAll(content); };
}

// A set makes the comparison independent of the order in which the directory is listed.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// k counts the names tried for one clock reading: k = 1 gives .Velmo-1718053653123456789-1.tmp.
std::string temporaryName(int k) {
    return ".Velmo-" + std::to_string(clockReading) + "-" + std::to_string(k) + ".tmp";
}

// A target image with a fixed modification time, and the stamp the preview took of it.
class PreparedHeaderTest : public ::testing::Test {
protected:
    // The stamp comes last, because writing moves the modification time and setting it changes
    // what the stamp records.
    PreparedHeaderTest() {
        writeFile(target, "old header|data");
        setModificationTime(target, juneCount);
        previewStamp = fileStamp(target);
    }

    std::string commitFailure(PreparedHeader& prepared) {
        try {
            prepared.commit(target, previewStamp);
        } catch (const Error& error) {
            return error.what();
        }
        return "no error";
    }

    // folder stands before target because target is built from it, and members are initialized in
    // declaration order.
    TempFolder folder;
    fs::path target = folder / "Red_0001.fits";
    Stamp previewStamp;
};

TEST_F(PreparedHeaderTest, WritesADurableTemporaryFileBesideTheTargetAndStampsIt) {
    PreparedHeader prepared;
    prepared.writeTemporary(target, writing("new header|data"), clockReading);
    EXPECT_EQ(prepared.tempPath, folder / temporaryName(0));
    EXPECT_EQ(readFile(prepared.tempPath), "new header|data");
    EXPECT_EQ(prepared.tempStamp, fileStamp(prepared.tempPath));
    EXPECT_EQ(readFile(target), "old header|data");
}

TEST_F(PreparedHeaderTest, TheTemporaryNameCarriesTheSystemClockInNanoseconds) {
    PreparedHeader prepared;
    prepared.writeTemporary(target, writing("x"));
    // A nanosecond count of the present time has 19 digits; the 0 is the first number tried in a
    // folder with no other temporary file.
    EXPECT_TRUE(std::regex_match(prepared.tempPath.filename().string(), std::regex(R"(\.Velmo-\d{19}-0\.tmp)")))
        << prepared.tempPath.filename().string();
}

TEST_F(PreparedHeaderTest, ASecondPreparationWithTheSameClockReadingTakesTheNextName) {
    PreparedHeader first;
    PreparedHeader second;
    first.writeTemporary(target, writing("first"), clockReading);
    second.writeTemporary(target, writing("second"), clockReading);
    EXPECT_EQ(second.tempPath, folder / temporaryName(1));
    EXPECT_EQ(readFile(first.tempPath), "first");
    EXPECT_EQ(readFile(second.tempPath), "second");
}

TEST_F(PreparedHeaderTest, FailsWhenAllTemporaryNamesAreTakenAndCreatesNothing) {
    // Takes k = 0 to 9999, the full range the search goes through before it gives up.
    for (int k = 0; k < 10000; ++k) writeFile(folder / temporaryName(k), "");
    const std::set<std::string> before = namesIn(folder.path());
    PreparedHeader prepared;
    try {
        prepared.writeTemporary(target, writing("x"), clockReading);
        FAIL() << "a temporary file was prepared";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Keine freie temporaere Datei gefunden.");
    }
    EXPECT_TRUE(prepared.tempPath.empty());
    EXPECT_EQ(namesIn(folder.path()), before);
}

TEST_F(PreparedHeaderTest, AFailingWriterLeavesTheTemporaryFileToDiscard) {
    PreparedHeader prepared;
    // Writes part of the content and then throws, which leaves a file that exists but is
    // unfinished.
    const ContentWriter failing = [](DurableFile& file) {
        file.writeAll("half");
        throw Error("Header kann nicht geschrieben werden.");
    };
    EXPECT_THROW(prepared.writeTemporary(target, failing, clockReading), Error);
    // The path must be known although the writer threw, or discard could not find the half-written
    // file.
    ASSERT_EQ(prepared.tempPath, folder / temporaryName(0));
    prepared.discard();
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"Red_0001.fits"});
}

TEST_F(PreparedHeaderTest, CommitPutsTheNewContentInPlaceAndLeavesNoTemporaryFile) {
    PreparedHeader prepared;
    prepared.writeTemporary(target, writing("new header|data"), clockReading);
    prepared.commit(target, previewStamp);
    EXPECT_TRUE(prepared.tempPath.empty());
    // With tempPath empty this must do nothing; the new target has to survive it.
    prepared.discard();
    EXPECT_EQ(readFile(target), "new header|data");
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"Red_0001.fits"});
}

TEST_F(PreparedHeaderTest, CommitKeepsThePermissionBitsOfTheTarget) {
    if (os::pathsIgnoreCase()) GTEST_SKIP() << "permission bits are a POSIX matter";
    const auto readOnlyForOthers = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
    fs::permissions(target, readOnlyForOthers);
    // Stamped again so that commit compares with the file as it is after the permission change.
    previewStamp = fileStamp(target);
    PreparedHeader prepared;
    prepared.writeTemporary(target, writing("new"), clockReading);
    prepared.commit(target, previewStamp);
    EXPECT_EQ(fs::status(target).permissions(), readOnlyForOthers);
}

// What a replace may not touch: the user's write protection, and the other names of a file
// with several hard links, which would keep the old content.
TEST_F(PreparedHeaderTest, AProtectedOrMultiplyLinkedTargetIsRefusedBeforeAnythingIsCreated) {
    struct Case {
        const char* what;
        void (*protect)(const fs::path&);
        const char* message;
    };
    const Case cases[] = {
        {"write-protected", [](const fs::path& file) { fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove); },
         "Datei ist schreibgeschuetzt; FITS-Header bleibt unveraendert."},
        {"linked twice", [](const fs::path& file) { fs::create_hard_link(file, file.parent_path() / "second name.fits"); },
         "Datei hat 2 feste Links; ein neuer Header wuerde die anderen Namen beim alten Inhalt lassen. "
         "FITS-Header bleibt unveraendert."},
    };
    for (const Case& c : cases) {
        TempFolder here;
        const fs::path image = here / "Red_0001.fits";
        writeFile(image, "old header|data");
        c.protect(image);
        // Taken after protect, since the second case adds a name of its own to the folder.
        const std::set<std::string> before = namesIn(here.path());
        PreparedHeader prepared;
        EXPECT_EQ(test::messageOf([&] { prepared.writeTemporary(image, writing("new"), clockReading); }), c.message)
            << c.what;
        EXPECT_TRUE(prepared.tempPath.empty()) << c.what;
        EXPECT_EQ(namesIn(here.path()), before) << c.what;
        EXPECT_EQ(readFile(image), "old header|data") << c.what;
        // Windows does not delete a read-only file, so the write bit returns before the folder is
        // cleaned up.
        fs::permissions(image, fs::perms::owner_write, fs::perm_options::add);
    }
}

TEST_F(PreparedHeaderTest, LeftoverTemporaryFilesAreRemovedUnlessARunningPreparationHoldsThem) {
    // Two names that fit the pattern and have no holder, followed by two that miss it: one has no
    // numbers, the other no leading dot.
    writeFile(folder / ".Velmo-1718053653000000000-0.tmp", "left by a kill");
    writeFile(folder / ".Velmo-1718053653000000000-1.tmp", "left by a kill");
    writeFile(folder / ".Velmo-notes.tmp", "not of our pattern");
    writeFile(folder / "Velmo-1-0.tmp", "not hidden, not ours");
    PreparedHeader running;
    running.writeTemporary(target, writing("being prepared"), clockReading);

    EXPECT_EQ(removeLeftoverTemporaries(folder.path()), 2u);
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"Red_0001.fits", temporaryName(0), ".Velmo-notes.tmp",
                                                             "Velmo-1-0.tmp"}));
    // The commit works only if the clean-up spared the temporary file that running still holds.
    running.commit(target, previewStamp);
    EXPECT_EQ(readFile(target), "being prepared");
}

TEST_F(PreparedHeaderTest, DestructionDeletesAnUncommittedTemporaryFile) {
    {
        PreparedHeader prepared;
        prepared.writeTemporary(target, writing("new"), clockReading);
    }
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"Red_0001.fits"});
}

// One way to alter the target between preparation and commit; name becomes part of the test name,
// so it holds letters only.
struct TargetChange {
    const char* name;
    void (*change)(const fs::path& target);
};

class CommitAfterAChange : public PreparedHeaderTest, public ::testing::WithParamInterface<TargetChange> {};

TEST_P(CommitAfterAChange, IsRefusedAndLeavesTheTargetAsItWas) {
    PreparedHeader prepared;
    prepared.writeTemporary(target, writing("new header|data"), clockReading);
    GetParam().change(target);
    // Recorded after the change, so the checks below show that the refused commit altered nothing
    // further.
    const Stamp changed = fileStamp(target);
    const std::string changedContent = readFile(target);

    EXPECT_EQ(commitFailure(prepared), "FITS-Datei wurde inzwischen veraendert; keine Header-Aktualisierung.");

    EXPECT_EQ(readFile(target), changedContent);
    EXPECT_EQ(fileStamp(target), changed);
    ASSERT_EQ(prepared.tempPath, folder / temporaryName(0));
    prepared.discard();
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"Red_0001.fits"});
}

// The first two cases set the old time again after writing, so the time cannot give the change
// away: one grows from 15 to 16 bytes, the other keeps 15 with different letters. The third moves
// the time by one full second, as setModificationTime drops fractions.
INSTANTIATE_TEST_SUITE_P(
    SizeContentOrTime, CommitAfterAChange,
    ::testing::Values(
        TargetChange{"Size",
                     [](const fs::path& target) {
                         writeFile(target, "old header|data+");
                         setModificationTime(target, juneCount);
                     }},
        TargetChange{"ContentOfTheSameSizeAndTime",
                     [](const fs::path& target) {
                         writeFile(target, "OLD header|data");
                         setModificationTime(target, juneCount);
                     }},
        TargetChange{"ModificationTime",
                     [](const fs::path& target) { setModificationTime(target, juneCount + 1000000000); }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(PreparedHeaderTest, CommitOnAMissingTargetFailsWithTheStampsMessage) {
    PreparedHeader prepared;
    prepared.writeTemporary(target, writing("new"), clockReading);
    fs::remove(target);
    EXPECT_EQ(commitFailure(prepared), "Keine regulaere Datei oder symbolischer Link.");
    EXPECT_FALSE(fs::exists(target));
    // The temporary file stays registered after the failure and is deleted when prepared goes out
    // of scope.
    EXPECT_EQ(prepared.tempPath, folder / temporaryName(0));
}

}  // namespace
}  // namespace sqm
