// A header rewrite replaces the image by a new file. Run with more rights than the image's
// owner (as root), the new file must still belong to that owner, with its group, permission
// bits and user extended attributes, or the owner could no longer read their own image.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "files/prepared_header.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

using test::TempFolder;

struct Ownership {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
};

Ownership ownershipOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return Ownership{info.st_uid, info.st_gid, info.st_mode & 07777};
}

void replaceHeader(const std::filesystem::path& image) {
    const Stamp before = fileStamp(image);
    PreparedHeader prepared;
    prepared.writeTemporary(image, [](DurableFile& file) { file.writeAll(std::string("new header|data")); });
    prepared.commit(image, before);
}

TEST(ReplacementMetadata, AsRootTheImageKeepsItsOwnerGroupModeAndUserAttributes) {
    if (::geteuid() != 0) GTEST_SKIP() << "only a privileged process may give a file to another owner";
    TempFolder folder;
    const std::filesystem::path image = folder / "Red_0001.fits";
    test::writeFile(image, "old header|data");
    ASSERT_EQ(::chown(image.c_str(), 4242, 4343), 0);
    ASSERT_EQ(::chmod(image.c_str(), 0600), 0);
    const std::string label = "Orion, first night";
    const bool attributes = ::setxattr(image.c_str(), "user.velmora.label", label.data(), label.size(), 0) == 0;

    replaceHeader(image);

    EXPECT_EQ(test::readFile(image), "new header|data");
    const Ownership now = ownershipOf(image);
    EXPECT_EQ(now.owner, 4242u);
    EXPECT_EQ(now.group, 4343u);
    EXPECT_EQ(now.mode, 0600u);
    if (!attributes) GTEST_SKIP() << "this file system keeps no user extended attributes (errno " << errno << ")";
    std::string kept(64, '\0');
    const ssize_t length = ::getxattr(image.c_str(), "user.velmora.label", kept.data(), kept.size());
    ASSERT_GE(length, 0) << "the user attribute was lost";
    kept.resize(static_cast<std::size_t>(length));
    EXPECT_EQ(kept, label);
}

TEST(ReplacementMetadata, AnOrdinaryUserKeepsTheModeOfTheirOwnImage) {
    TempFolder folder;
    const std::filesystem::path image = folder / "Red_0001.fits";
    test::writeFile(image, "old header|data");
    ASSERT_EQ(::chmod(image.c_str(), 0640), 0);
    const Ownership before = ownershipOf(image);
    replaceHeader(image);
    const Ownership now = ownershipOf(image);
    EXPECT_EQ(now.owner, before.owner);
    EXPECT_EQ(now.group, before.group);
    EXPECT_EQ(now.mode, 0640u);
}

}  // namespace
}  // namespace sqm
