// The file system under the power-loss test keeps exactly what a flush covered: a file's
// content, mode and times as its last fsync saw them, a folder's names as its last fsync saw
// them, and every folder's device and inode number; and, when writes are torn, exactly the
// chosen sectors of what no flush covered. Otherwise the power-loss test would prove nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mounted_file_system.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;

using FlushedOnlyFileSystemTest = test::OnFlushedOnlyFileSystem;

void check(bool done, const std::string& what) {
    if (!done) throw std::runtime_error(what + ": " + std::strerror(errno));
}

void flush(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    check(fd >= 0, "open " + path.string());
    check(::fsync(fd) == 0, "fsync " + path.string());
    ::close(fd);
}

struct stat statOf(const fs::path& path) {
    struct stat st {};
    check(::stat(path.c_str(), &st) == 0, "stat " + path.string());
    return st;
}

// Bytes as runs of one character, as {{600, 'o'}, {424, '\0'}}.
std::string runs(const std::vector<std::pair<std::size_t, char>>& pieces) {
    std::string bytes;
    for (const auto& [count, character] : pieces) bytes.append(count, character);
    return bytes;
}

const fs::file_time_type someMorning = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);

TEST_F(FlushedOnlyFileSystemTest, AFileKeepsWhatItsLastFsyncSaw) {
    test::TempFolder night;
    const fs::path image = night / "image.fits";
    test::writeFile(image, "flushed");
    fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write);
    fs::last_write_time(image, someMorning);
    disk->flushEverything();

    test::writeFile(image, "written, never flushed");
    fs::permissions(image, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    fs::last_write_time(image, someMorning + std::chrono::hours(1));
    disk->cutPowerNow();
    EXPECT_EQ(test::readFile(image), "flushed");
    EXPECT_EQ(fs::status(image).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::last_write_time(image), someMorning);

    // Content flushed, then the time set: the time is lost, as with a replacement whose
    // metadata comes after its fsync.
    test::writeFile(image, "new header");
    flush(image);
    const fs::file_time_type flushedTime = fs::last_write_time(image);
    fs::last_write_time(image, someMorning);
    disk->cutPowerNow();
    EXPECT_EQ(test::readFile(image), "new header");
    EXPECT_EQ(fs::last_write_time(image), flushedTime);

    // A new file whose name was flushed but not its content comes back empty.
    const fs::path fresh = night / "fresh.fits";
    test::writeFile(fresh, "never flushed");
    flush(night.path());
    disk->cutPowerNow();
    ASSERT_TRUE(fs::exists(fresh));
    EXPECT_EQ(fs::file_size(fresh), 0u);
}

TEST_F(FlushedOnlyFileSystemTest, AFolderKeepsTheNamesItsLastFsyncSawAndItsInodeNumber) {
    test::TempFolder night;
    const fs::path object = night / "M42";
    test::writeFile(object / "Red_0001.fits", "image");
    disk->flushEverything();
    const struct stat before = statOf(object);

    fs::rename(object / "Red_0001.fits", object / "Red_0001_SQM_20.60.fits");
    fs::rename(object, night / "M42_SQM_20.60");
    flush(night.path());
    disk->cutPowerNow();
    // The folder's own rename was flushed, the image's rename inside it was not.
    EXPECT_FALSE(fs::exists(object));
    EXPECT_TRUE(fs::exists(night / "M42_SQM_20.60" / "Red_0001.fits"));
    EXPECT_FALSE(fs::exists(night / "M42_SQM_20.60" / "Red_0001_SQM_20.60.fits"));

    fs::rename(night / "M42_SQM_20.60", object);
    disk->cutPowerNow();
    ASSERT_FALSE(fs::exists(object));
    const struct stat after = statOf(night / "M42_SQM_20.60");
    EXPECT_EQ(after.st_dev, before.st_dev);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(FlushedOnlyFileSystemTest, APowerCutAtADurabilityCallKillsTheCallerBeforeTheCallTakesEffect) {
    test::TempFolder night;
    const fs::path log = night / "log.csv";
    test::writeFile(log, "");
    disk->flushEverything();

    disk->cutPowerAtDurabilityCall(2);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        const bool ok = fd >= 0 && ::write(fd, "row 1\n", 6) == 6 && ::fsync(fd) == 0 &&
                        ::write(fd, "row 2\n", 6) == 6 && ::fsync(fd) == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(disk->powerWasCut());
    EXPECT_EQ(disk->durabilityCalls(), 2u);
    disk->cutPowerAtDurabilityCall(0);
    disk->forgetCachedState();
    EXPECT_EQ(test::readFile(log), "row 1\n");
}

// 700 flushed bytes, then 1000 unflushed ones written from offset 600: the write touches the
// sectors 1 to 3 and grows the file to 1600 bytes. A sector that did not reach the disk reads
// as the flushed bytes inside the old size and as zeros beyond it.
TEST_F(FlushedOnlyFileSystemTest, APowerCutTearsUnflushedWritesIntoTheChosenSectors) {
    using test::TornWrites;
    struct Case {
        TornWrites pattern;
        std::vector<std::pair<std::size_t, char>> onDisk;
        std::size_t persistedSectors;
    };
    const Case cases[] = {
        {TornWrites::lost, {{700, 'o'}}, 0},
        {TornWrites::onlyTheSize, {{700, 'o'}, {900, '\0'}}, 0},
        {TornWrites::firstSector, {{600, 'o'}, {424, 'n'}, {576, '\0'}}, 1},
        {TornWrites::lastSector, {{700, 'o'}, {836, '\0'}, {64, 'n'}}, 1},
        {TornWrites::everyOtherSector, {{600, 'o'}, {424, 'n'}, {512, '\0'}, {64, 'n'}}, 2},
        {TornWrites::allSectors, {{600, 'o'}, {1000, 'n'}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(test::describe(c.pattern)));
        test::TempFolder night;
        const fs::path log = night / "log.csv";
        test::writeFile(log, std::string(700, 'o'));
        disk->flushEverything();

        const int fd = ::open(log.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string written(1000, 'n');
        ASSERT_EQ(::pwrite(fd, written.data(), written.size(), 600), 1000);
        ::close(fd);
        disk->tearUnflushedWrites(c.pattern);
        disk->cutPowerNow();
        EXPECT_EQ(test::readFile(log), runs(c.onDisk));

        const std::vector<test::TornFile> torn = disk->tornFiles();
        if (c.pattern == TornWrites::lost) {
            EXPECT_TRUE(torn.empty());
        } else {
            ASSERT_EQ(torn.size(), 1u);
            EXPECT_EQ(torn[0].path, fs::relative(log, mountPoint.path()).generic_string());
            EXPECT_EQ(torn[0].unflushedSectors, 3u);
            EXPECT_EQ(torn[0].persistedSectors, c.persistedSectors);
        }
    }
}

// The call the power is cut at never took effect, so the file it was flushing is torn too: a
// row appended across a sector boundary can reach the disk as zeros that end in its line end.
TEST_F(FlushedOnlyFileSystemTest, TheFileWhoseFlushThePowerCutInterruptsIsTornToo) {
    test::TempFolder night;
    const fs::path log = night / "log.csv";
    test::writeFile(log, "");
    disk->flushEverything();
    const std::string secondRow = std::string(598, 'x') + "\r\n";

    disk->tearUnflushedWrites(test::TornWrites::lastSector);
    disk->cutPowerAtDurabilityCall(2);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        const bool ok = fd >= 0 && ::write(fd, "row 1\n", 6) == 6 && ::fsync(fd) == 0 &&
                        ::write(fd, secondRow.data(), secondRow.size()) == 600 && ::fsync(fd) == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    disk->cutPowerAtDurabilityCall(0);
    disk->forgetCachedState();
    EXPECT_EQ(test::readFile(log), "row 1\n" + std::string(506, '\0') + secondRow.substr(506));
    ASSERT_EQ(disk->tornFiles().size(), 1u);
    EXPECT_EQ(disk->tornFiles()[0].unflushedSectors, 2u);
}

}  // namespace
}  // namespace sqm
