// The file API on Linux (glibc). Every failure carries errno and the path; the layers above
// turn them into the system's German messages, so strerror's English text is never asked for.
// Directory entries become durable only through an fsync of the folder that holds them, so
// every call that creates or moves a name flushes that folder before it returns.
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace sqm::os {

namespace {

[[noreturn]] void fail(const std::string& action, const Path& path, int error) {
    throw OsError(action, path, static_cast<std::uint32_t>(error));
}

[[noreturn]] void failErrno(const std::string& action, const Path& path) { fail(action, path, errno); }

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

PathStatus::Kind kindOfMode(mode_t mode) noexcept {
    if (S_ISREG(mode)) return PathStatus::Kind::regular;
    if (S_ISDIR(mode)) return PathStatus::Kind::directory;
    if (S_ISLNK(mode)) return PathStatus::Kind::link;
    return PathStatus::Kind::other;
}

// The folder whose entry names path: "." for a bare name, the parent otherwise.
Path containingFolder(const Path& path) {
    Path named = path;
    if (!named.has_filename() && named.has_parent_path()) named = named.parent_path();
    Path parent = named.parent_path();
    return parent.empty() ? Path(".") : parent;
}

// A call the fault test chose to fail reports its error as the real call would, untouched.
void failIfInjected(DiskCall call, const std::string& action, const Path& path) {
    if (const std::uint32_t error = injectedFault(call); error != 0) fail(action, path, static_cast<int>(error));
}

// Another open file description holds a conflicting lock: the file is in use.
bool lockHeldElsewhere(int error) noexcept { return error == EAGAIN || error == EACCES || error == EWOULDBLOCK; }

// A write lock of this open file description over the whole file, held until it closes. A
// file system without such locks cannot be guarded and is used as before.
int lockForWriting(int fd) noexcept {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int result;
    do {
        result = ::fcntl(fd, F_OFD_SETLK, &lock);
    } while (result < 0 && errno == EINTR);
    return result < 0 && lockHeldElsewhere(errno) ? -1 : 0;
}

// Whether the lock that refused lockForWriting is a durable handle's own: a lock of an open
// file description reports no process (-1), a classic process lock, such as other programs
// take on the documents they show, reports its owner's process id.
bool lockedByDurableHandle(int fd) noexcept {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &lock) < 0) return true;
    return lock.l_type != F_UNLCK && lock.l_pid == -1;
}

// Closes once, never again after EINTR: Linux releases the descriptor even then, and a
// second close could hit a descriptor another thread has just been given.
int closeOnce(int fd) noexcept { return ::close(fd); }

// renameat2 with RENAME_NOREPLACE, through the system call where the C library has no wrapper.
int renameExclusive(const char* from, const char* to) noexcept {
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
    constexpr unsigned int noReplace = 1u;
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, noReplace));
#endif
}

bool attributesUnsupported(int error) noexcept { return error == ENOTSUP || error == ENOSYS; }

// The user's extended attributes (user.*) of original, set on the open replacement. System
// and security attributes belong to the file system and its policy, not to the content.
void copyUserAttributes(const Path& original, int fd) {
    ssize_t listLength = ::listxattr(original.c_str(), nullptr, 0);
    if (listLength < 0) {
        if (attributesUnsupported(errno)) return;
        fail("listxattr", original, errno);
    }
    if (listLength == 0) return;
    std::string names(static_cast<std::size_t>(listLength), '\0');
    listLength = ::listxattr(original.c_str(), names.data(), names.size());
    if (listLength < 0) fail("listxattr", original, errno);
    names.resize(static_cast<std::size_t>(listLength));
    std::string value;
    for (std::size_t start = 0; start < names.size();) {
        const std::string name = names.c_str() + start;
        start += name.size() + 1;
        if (name.rfind("user.", 0) != 0) continue;
        const ssize_t valueLength = ::getxattr(original.c_str(), name.c_str(), nullptr, 0);
        if (valueLength < 0) fail("getxattr", original, errno);
        value.assign(static_cast<std::size_t>(valueLength), '\0');
        const ssize_t got = ::getxattr(original.c_str(), name.c_str(), value.data(), value.size());
        if (got < 0) fail("getxattr", original, errno);
        if (::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) < 0 &&
            !attributesUnsupported(errno)) {
            fail("fsetxattr", original, errno);
        }
    }
}

bool flagUnsupported(int error) noexcept {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

}  // namespace

std::string errorLabel(std::uint32_t code) { return "errno " + std::to_string(code); }

std::string errorLabel(const std::error_code& error) { return "errno " + std::to_string(error.value()); }

bool pathsIgnoreCase() noexcept { return false; }

// ---- File -----------------------------------------------------------------------------------

File File::openRead(const Path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) failErrno("open", path);
    return File(fd, path);
}

File File::openDurable(const Path& path, bool createNew) {
    const int flags = O_WRONLY | O_CLOEXEC | (createNew ? O_CREAT | O_EXCL : 0);
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) failErrno("open", path);
    File file(fd, path);
    if (lockForWriting(fd) < 0) {
        const bool durable = lockedByDurableHandle(fd);
        file.close();
        if (durable) throw OsError("lock, in use", path, File::inUseCode);
        throw OsError("lock, held by another program", path, EAGAIN, OsError::Cause::heldByAnotherProgram);
    }
    if (::lseek(fd, 0, SEEK_END) < 0) {
        file.close();
        throw OsError("seek to end", path, seekFailedCode);
    }
    if (createNew) {
        // The new name must survive a crash just like the bytes written into it later. If
        // that cannot be promised, the file is taken back: the caller sees a failed open.
        try {
            flushFolder(containingFolder(path));
        } catch (...) {
            file.close();
            ::unlink(path.c_str());
            throw;
        }
    }
    return file;
}

bool File::isOpen() const noexcept { return handle_ >= 0; }

std::size_t File::read(void* buffer, std::size_t length) {
    for (;;) {
        const ssize_t got = ::read(descriptor(handle_), buffer, length);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) fail("read", path_, errno);
    }
}

void File::seek(std::uint64_t offset) {
    if (::lseek(descriptor(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) fail("seek", path_, errno);
}

std::size_t File::write(const void* data, std::size_t length) {
    failIfInjected(DiskCall::write, "write", path_);
    for (;;) {
        const ssize_t put = ::write(descriptor(handle_), data, length);
        if (put >= 0) return static_cast<std::size_t>(put);
        if (errno != EINTR) fail("write", path_, errno);
    }
}

void File::flush() {
    failIfInjected(DiskCall::flush, "fsync", path_);
    int result;
    do {
        result = ::fsync(descriptor(handle_));
    } while (result < 0 && errno == EINTR);
    if (result < 0) fail("fsync", path_, errno);
}

std::uint64_t File::size() const {
    struct stat info {};
    if (::fstat(descriptor(handle_), &info) < 0) fail("fstat", path_, errno);
    return static_cast<std::uint64_t>(info.st_size);
}

File::Status File::status() const {
    struct stat info {};
    if (::fstat(descriptor(handle_), &info) < 0) fail("fstat", path_, errno);
    return Status{static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec)};
}

void File::truncate(std::uint64_t length) {
    failIfInjected(DiskCall::truncate, "ftruncate", path_);
    int result;
    do {
        result = ::ftruncate(descriptor(handle_), static_cast<off_t>(length));
    } while (result < 0 && errno == EINTR);
    if (result < 0) fail("ftruncate", path_, errno);
    seek(length);
}

void File::copyMetadataFrom(const Path& original) {
    const int fd = descriptor(handle_);
    struct stat old {};
    if (::stat(original.c_str(), &old) < 0) failErrno("stat", original);
    // Owner first: changing it clears set-user-id bits, which the mode then puts back. Only a
    // privileged process may give a file away; for any other the replacement is already its
    // own and, where it may, keeps the group.
    if (::fchown(fd, old.st_uid, old.st_gid) < 0) {
        if (errno != EPERM) failErrno("fchown", original);
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) < 0 && errno != EPERM) failErrno("fchown", original);
    }
    if (::fchmod(fd, old.st_mode & 07777) < 0) failErrno("fchmod", original);
    copyUserAttributes(original, fd);
}

void File::setModificationTimeSeconds(std::int64_t seconds) {
    failIfInjected(DiskCall::setTimes, "futimens", path_);
    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = 0;
    if (::futimens(descriptor(handle_), times) < 0) fail("futimens", path_, errno);
}

void File::close() noexcept {
    if (handle_ >= 0) {
        closeOnce(descriptor(handle_));
        handle_ = -1;
    }
}

namespace {

PathStatus statusOf(const struct stat& info) noexcept {
    PathStatus status;
    status.kind = kindOfMode(info.st_mode);
    status.size = static_cast<std::uint64_t>(info.st_size);
    // tv_nsec is never negative, so tv_sec is already the time rounded down to whole seconds.
    status.modificationTimeSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    status.linkCount = static_cast<std::uint32_t>(info.st_nlink);
    status.writeProtected = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return status;
}

}  // namespace

PathStatus linkStatus(const Path& path) noexcept {
    struct stat info {};
    if (::lstat(path.c_str(), &info) < 0) return PathStatus{};
    return statusOf(info);
}

PathStatus status(const Path& path) noexcept {
    struct stat info {};
    if (::stat(path.c_str(), &info) < 0) return PathStatus{};
    return statusOf(info);
}

namespace {

// The kind the folder listing reports; file systems that do not report it are asked.
PathStatus::Kind kindOfEntry(DIR* directory, const dirent& entry) noexcept {
    switch (entry.d_type) {
        case DT_REG: return PathStatus::Kind::regular;
        case DT_DIR: return PathStatus::Kind::directory;
        case DT_LNK: return PathStatus::Kind::link;
        case DT_UNKNOWN: break;
        default: return PathStatus::Kind::other;
    }
    struct stat info {};
    if (::fstatat(::dirfd(directory), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) < 0) return PathStatus::Kind::missing;
    return kindOfMode(info.st_mode);
}

}  // namespace

std::vector<FolderEntry> folderEntries(const Path& folder) {
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) failErrno("opendir", folder);
    std::vector<FolderEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") entries.push_back(FolderEntry{Path(entry->d_name), kindOfEntry(directory, *entry)});
    }
    const int error = errno;
    ::closedir(directory);
    if (error != 0) fail("readdir", folder, error);
    return entries;
}

bool nameTaken(const Path& path) noexcept {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
}

std::uint64_t fileSize(const Path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) < 0) failErrno("stat", path);
    if (S_ISDIR(info.st_mode)) throw OsError("size of a folder", path, EISDIR);
    if (!S_ISREG(info.st_mode)) throw OsError("size of no regular file", path, EINVAL);
    return static_cast<std::uint64_t>(info.st_size);
}

void setModificationTimeSeconds(const Path& path, std::int64_t seconds) {
    failIfInjected(DiskCall::setTimes, "utimensat", path);
    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) < 0) failErrno("utimensat", path);
}

// ---- Folder identity ------------------------------------------------------------------------

FolderIdentity folderIdentity(const Path& path) noexcept {
    FolderIdentity identity;
    struct statx info {};
    // The link itself is examined, never its target: a symbolic link is not the folder.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) < 0) {
        identity.outcome = FolderIdentity::Outcome::openFailed;
        return identity;
    }
    if (S_ISLNK(info.stx_mode)) {
        identity.outcome = FolderIdentity::Outcome::reparsePoint;
        return identity;
    }
    if (!S_ISDIR(info.stx_mode)) {
        identity.outcome = FolderIdentity::Outcome::queryFailed;
        return identity;
    }
    identity.outcome = FolderIdentity::Outcome::ok;
    identity.volume = static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor));
    identity.index = static_cast<std::uint64_t>(info.stx_ino);
    if ((info.stx_mask & STATX_BTIME) != 0) {
        // Counted like a Windows creation time (100 ns since 1601), which keeps the value
        // positive and representable for every date a file system can record.
        constexpr std::int64_t secondsFrom1601To1970 = 11644473600;
        identity.created = (static_cast<std::int64_t>(info.stx_btime.tv_sec) + secondsFrom1601To1970) * 10000000 +
                           static_cast<std::int64_t>(info.stx_btime.tv_nsec / 100);
    }
    return identity;
}

bool sameFile(const Path& a, const Path& b) noexcept {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) < 0 || ::stat(b.c_str(), &second) < 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// ---- Paths ----------------------------------------------------------------------------------

Path fullPath(const Path& path) {
    std::error_code error;
    Path absolute = std::filesystem::absolute(path, error);
    if (error) fail("full path", path, error.value());
    return absolute.lexically_normal();
}

bool sameElement(const Path& a, const Path& b) noexcept { return a.native() == b.native(); }

// ---- Changing names -------------------------------------------------------------------------

void replaceFile(const Path& source, const Path& target) {
    // The replacement already carries the old file's mode, owner and times, made durable with
    // its content (File::copyMetadataFrom): a change made here would not be flushed with it.
    failIfInjected(DiskCall::replace, "rename", source);
    if (::rename(source.c_str(), target.c_str()) < 0) failErrno("rename", source);
    const Path sourceFolder = containingFolder(source);
    const Path targetFolder = containingFolder(target);
    flushFolder(targetFolder);
    if (!sameFile(sourceFolder, targetFolder)) flushFolder(sourceFolder);
}

void renameNoReplace(const Path& source, const Path& target) {
    const auto injected = static_cast<int>(injectedFault(DiskCall::rename));
    if (injected != 0 || renameExclusive(source.c_str(), target.c_str()) < 0) {
        const int error = injected != 0 ? injected : errno;
        if (!flagUnsupported(error)) fail("rename", source, error);
        // This file system cannot rename without replacing. A regular file can still be moved
        // safely: link() refuses an existing name atomically, and the old name goes only once
        // the new one exists. A folder has no such path, and a replace is never risked.
        struct stat info {};
        if (::lstat(source.c_str(), &info) < 0) failErrno("lstat", source);
        if (!S_ISREG(info.st_mode)) fail("rename", source, error);
        if (::link(source.c_str(), target.c_str()) < 0) failErrno("link", target);
        if (::unlink(source.c_str()) < 0) {
            const int unlinkError = errno;
            ::unlink(target.c_str());
            fail("unlink", source, unlinkError);
        }
    }
    const Path sourceFolder = containingFolder(source);
    const Path targetFolder = containingFolder(target);
    flushFolder(targetFolder);
    if (!sameFile(sourceFolder, targetFolder)) flushFolder(sourceFolder);
}

void removeFileQuietly(const Path& path) noexcept { ::unlink(path.c_str()); }

bool removeUnlessHeld(const Path& path) noexcept {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {};
    struct stat named {};
    // The lock proves no durable handle holds it; the identity check that the name still
    // leads to the file that was locked.
    const bool removable = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && lockForWriting(fd) == 0 &&
                           ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
                           named.st_ino == opened.st_ino && ::unlink(path.c_str()) == 0;
    closeOnce(fd);
    return removable;
}

File holdFolder(const Path& folder) {
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) failErrno("open folder", folder);
    File hold(fd, folder);
    // flock belongs to the open file description, like the protocol's lock, and works on
    // folders; a file system that has no such locks is used unguarded.
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result < 0 && errno == EINTR);
    if (result < 0 && errno == EWOULDBLOCK) throw OsError("hold folder, in use", folder, File::inUseCode);
    return hold;
}

void flushFolder(const Path& folder) {
    failIfInjected(DiskCall::flushFolder, "fsync folder", folder);
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) failErrno("open folder", folder);
    int result;
    do {
        result = ::fsync(fd);
    } while (result < 0 && errno == EINTR);
    const int error = errno;
    closeOnce(fd);
    if (result < 0) fail("fsync folder", folder, error);
}

// ---- Console --------------------------------------------------------------------------------

bool isTerminal(int stream) noexcept { return ::isatty(stream) == 1; }

void prepareConsole() noexcept {}

std::vector<std::string> commandLineUtf8(int argc, char** argv) {
    std::vector<std::string> arguments;
    arguments.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
    for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    return arguments;
}

// wchar_t holds whole code points here (UTF-32); nothing on this platform needs wide text but
// the seam offers the same pair everywhere.
std::wstring toWide(std::string_view utf8) {
    std::wstring wide;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
        bool valid = length != 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3Fu);
        }
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && point >= smallest[length] && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
        wide.push_back(static_cast<wchar_t>(valid ? point : 0xFFFD));
        i += valid ? length : 1;
    }
    return wide;
}

std::string pathText(const Path& path) { return path.native(); }

std::string fromWide(std::wstring_view wide) {
    std::string utf8;
    for (const wchar_t unit : wide) {
        auto point = static_cast<char32_t>(unit);
        if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) point = 0xFFFD;
        if (point < 0x80) {
            utf8.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (point >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | (point >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | (point >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }
    return utf8;
}

}  // namespace sqm::os
