// A header written in place needs no room beside the image: apply on a file system with less
// free space than one image still writes every header, where a rewritten copy could not even
// be made. The file system is a small tmpfs mounted for the test, which needs the right to
// mount.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "change/apply.h"
#include "files/stamp.h"
#include "plan/preview.h"
#include "support/fits_builder.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;

// A tmpfs of `bytes` on an empty folder for as long as the object lives.
class SmallDisk {
public:
    explicit SmallDisk(std::uint64_t bytes) {
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("velmora-small-disk", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
            mounted_ = true;
        } else {
            refusal_ = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
        }
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& refusal() const { return refusal_; }
    fs::path root() const { return folder_.path(); }

    std::uint64_t freeBytes() const {
        struct statvfs info {};
        EXPECT_EQ(::statvfs(folder_.path().c_str(), &info), 0);
        return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    }

private:
    test::TempFolder folder_;
    bool mounted_ = false;
    std::string refusal_;
};

TEST(SmallDisk, ApplyWritesHeadersInPlaceWithLessFreeSpaceThanOneImage) {
    SmallDisk disk(1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.refusal();

    const fs::path folder = disk.root() / "M42";
    fs::create_directories(folder);
    test::writeFile(folder / "log.csv", "date;time;mpsas\r\n10.06.2024;21:00:00;20.50\r\n10.06.2024;21:01:00;20.60\r\n");
    // 600 x 600 16-bit values: 720,000 bytes of data behind one header block.
    const fs::path image = folder / "Red_0001.fits";
    test::writeFile(image, test::fitsImage({test::card("DATE-OBS", test::fitsString("2024-06-10T21:01:00")),
                                            test::card("EXPTIME", "0")},
                                           {600, 600}));
    const std::uint64_t imageSize = fs::file_size(image);
    ASSERT_LT(disk.freeBytes(), imageSize) << "the disk must be too small for a copy of the image";

    RunOptions options;
    options.csvFiles = {folder / "log.csv"};
    options.objectFolders = {folder};
    options.csvTimeBase = TimeBase::Utc;
    options.fitsTimeBase = FitsTimeBase::Utc;
    options.renameFiles = false;
    options.renameFolders = false;
    const ApplyResult result = applyPlan(buildPreview(options, {}));

    EXPECT_EQ(result.failed, 0u) << (result.items.empty() ? std::string() : result.items.front().note);
    EXPECT_EQ(result.succeeded, 1u);
    EXPECT_EQ(fs::file_size(image), imageSize);
    EXPECT_NE(test::readFile(image).find("SQM     =                 20.6"), std::string::npos);
}

}  // namespace
}  // namespace sqm
