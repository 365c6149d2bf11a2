// The one door to the operating system's file API. Everything above this header speaks in
// paths, bytes and sqm::Error; it never includes an OS header and never tests the platform
// with #ifdef. One implementation per platform: platform_posix.cpp and platform_win32.cpp.
//
// Functions here report failures as sqm::os::OsError carrying the platform's error number
// (errno on POSIX, GetLastError() on Windows) and the file it concerns; the layers above turn
// them into the system's German messages (base/file_failure.h builds them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace sqm::os {

using Path = std::filesystem::path;

// A failed platform call. code() is the platform's own error number, path() the file or
// folder the call was about (empty only where there is none). what() names the call, the
// number and the path ("read (errno 5): /night/a.fits") and never a library's English
// description of the number; it is meant for developers, never shown as it is.
class OsError : public std::runtime_error {
public:
    // Why a file could not be opened, where the platform's error number alone does not say.
    enum class Cause {
        other,
        // Another program holds the file open in a way that refuses this access: a sharing
        // violation on Windows, another program's lock on POSIX. Waiting for a Velmora run to
        // end does not help; code() is the platform's error.
        heldByAnotherProgram,
    };
    OsError(const std::string& call, const Path& path, std::uint32_t code, Cause cause = Cause::other);
    std::uint32_t code() const noexcept { return code_; }
    Cause cause() const noexcept { return cause_; }
    const Path& path() const noexcept { return path_; }

private:
    Path path_;
    std::uint32_t code_;
    Cause cause_;
};

// "Windows 5" on Windows, "errno 13" on POSIX: the part inside the parentheses of a message.
std::string errorLabel(std::uint32_t code);
// The same for an error the standard library reports: its generic (C library) errors are
// errno numbers on both platforms, its system errors the platform's own.
std::string errorLabel(const std::error_code& error);

// True where the file system compares names without regard to case (Windows).
bool pathsIgnoreCase() noexcept;

// ---- Files ----------------------------------------------------------------------------------

// An open file handle; move-only, closed on destruction. It keeps the path it was opened
// with, so that a failure of any later call names the file.
class File {
public:
    File() noexcept = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Binary read-only access with full sharing. Throws OsError.
    static File openRead(const Path& path);
    // Write-through access, others may read but neither write nor delete while it is open,
    // positioned at the end so every write appends. createNew fails when the name exists,
    // also when another process created it a moment ago. The file is locked for writing for as
    // long as this handle is open (a write lock of the open file description on POSIX; on
    // Windows the sharing mode, and a lock on one byte far past any end of file that marks the
    // handle as a durable one): a second durable handle, in this process or another, is
    // refused with inUseCode before anything is changed. Any other program that holds the file
    // (a spreadsheet showing it, a scanner, a lock of another kind) is refused with the
    // platform's own error and the cause heldByAnotherProgram. Throws OsError; when the handle
    // opened but the seek to the end failed, the error's code is seekFailedCode.
    static File openDurable(const Path& path, bool createNew);
    static constexpr std::uint32_t seekFailedCode = 0xFFFFFFFFu;
    static constexpr std::uint32_t inUseCode = 0xFFFFFFFEu;

    bool isOpen() const noexcept;
    // One read request; returns the bytes read (0 at end). Throws OsError.
    std::size_t read(void* buffer, std::size_t length);
    // Reads until length bytes arrived or the file ended; returns the bytes read.
    std::size_t readFully(void* buffer, std::size_t length);
    // Moves the read position to an absolute offset. Throws OsError.
    void seek(std::uint64_t offset);
    // One write request; returns the bytes written. Throws OsError.
    std::size_t write(const void* data, std::size_t length);
    // Once this returns, every byte written so far is on stable storage. Throws OsError.
    void flush();
    // The current size of the open file. Throws OsError.
    std::uint64_t size() const;
    // Size and modification time (whole seconds since 1970-01-01 UTC, rounded down, identical on
    // both platforms) of the open file, from one query. Throws OsError.
    struct Status {
        std::uint64_t size = 0;
        std::int64_t modificationTimeSeconds = 0;
    };
    Status status() const;
    // Cuts the file to length bytes and moves the position to the new end (SetFilePointerEx
    // and SetEndOfFile on Windows). Throws OsError.
    void truncate(std::uint64_t length);
    // Gives this file, a replacement being prepared for original, what original carries
    // besides its content: on POSIX the permission bits, and where the process may set them,
    // owner, group and user extended attributes; on Windows the replacement takes its rights
    // from the folder as the original did, so nothing is copied. Called before the flush that
    // makes the replacement durable. Throws OsError.
    void copyMetadataFrom(const Path& original);
    // Sets the modification time to whole seconds since 1970 through this handle, keeping the
    // access time. Throws OsError.
    void setModificationTimeSeconds(std::int64_t seconds);
    void close() noexcept;
    // The path the file was opened with.
    const Path& path() const noexcept { return path_; }

private:
    friend File holdFolder(const Path& folder);
    File(std::intptr_t handle, const Path& path) : handle_(handle), path_(path) {}
    std::intptr_t handle_ = -1;
    Path path_;
};

// What a path names, and for a regular file its size and modification time (as File::status
// gives it), from one query. A final link is not followed and reports
// link: a symbolic link on POSIX; on Windows a reparse point that stands for another name (a
// symbolic link, a junction, a mount point), while other reparse points (cloud placeholders,
// deduplicated files) are the files they hold and report what they are. Any failure of the
// query, "not found" included, reports missing.
struct PathStatus {
    enum class Kind { missing, regular, directory, link, other };
    Kind kind = Kind::missing;
    std::uint64_t size = 0;
    std::int64_t modificationTimeSeconds = 0;
    // The names this object has (hard links); 1 for an ordinary file.
    std::uint32_t linkCount = 1;
    // The user protected it against writing: no write bit at all (POSIX), the read-only
    // attribute (Windows).
    bool writeProtected = false;
};
PathStatus linkStatus(const Path& path) noexcept;
// The same for the object the path finally names, every link followed; a dangling link
// reports missing.
PathStatus status(const Path& path) noexcept;

// One name in a folder and what the entry itself is: a link (a POSIX symbolic link, a Windows
// reparse point such as a junction) is reported as link, never followed.
struct FolderEntry {
    Path name;
    PathStatus::Kind kind = PathStatus::Kind::other;
};
// The entries of a folder, "." and ".." left out, in no particular order. Throws OsError.
std::vector<FolderEntry> folderEntries(const Path& folder);

// Whether anything has this name, a link or a dangling link included. Only a clear "nothing
// there" from the file system counts as free: a name it cannot answer for is taken.
bool nameTaken(const Path& path) noexcept;

// Size of a regular file, links followed. Anything else (a folder) fails. Throws OsError.
std::uint64_t fileSize(const Path& path);

// Sets the modification time to whole seconds since 1970, keeping the access time.
// Throws OsError.
void setModificationTimeSeconds(const Path& path, std::int64_t seconds);

// ---- Folder identity ------------------------------------------------------------------------

// What names a folder object itself: survives a rename within its volume, ignores changes of
// the folder's contents, and differs for another folder that has taken the same name.
// Windows: volume serial, file index, creation time. POSIX: device, inode, birth time (0 where
// the file system records none).
struct FolderIdentity {
    enum class Outcome { ok, openFailed, queryFailed, reparsePoint };
    Outcome outcome = Outcome::openFailed;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::int64_t created = 0;
};
FolderIdentity folderIdentity(const Path& path) noexcept;

// True when both paths exist and name the same file-system object; false on any error.
bool sameFile(const Path& a, const Path& b) noexcept;

// ---- Paths ----------------------------------------------------------------------------------

// Absolute and lexically normalised, in the platform's canonical spelling: backslashes and
// GetFullPathNameW semantics on Windows, "/" on POSIX. Nothing is looked up on disk.
Path fullPath(const Path& path);

// Equality of two path elements: case-insensitive ordinal on Windows, exact on POSIX.
bool sameElement(const Path& a, const Path& b) noexcept;

// ---- Changing names -------------------------------------------------------------------------

// Replaces target by source in one atomic step; durable when it returns (the containing
// folder is flushed on POSIX). A replaced file's permission bits are kept on POSIX. Moves that
// fail because a scanner holds a file open are retried a few times with a growing delay.
// Throws OsError.
void replaceFile(const Path& source, const Path& target);

// Renames a file or folder; fails with OsError, leaving both names untouched, when target
// exists. The existence check and the rename are one atomic step; durable when it returns.
void renameNoReplace(const Path& source, const Path& target);

// Deletes a file, ignoring every error.
void removeFileQuietly(const Path& path) noexcept;

// Deletes a regular file that no open durable handle holds (see File::openDurable); true when
// it was deleted. A file being written by a running process is left alone.
bool removeUnlessHeld(const Path& path) noexcept;

// Holds a folder for one process's changes until the returned handle closes: a second
// holder, in this process or another, is refused with OsError code File::inUseCode. The hold
// follows the folder through renames. Throws OsError.
File holdFolder(const Path& folder);

// Makes a new directory entry in this folder durable (an fsync of the folder on POSIX;
// nothing to do on Windows, where write-through covers it). Throws OsError.
void flushFolder(const Path& folder);

// ---- Fault points (replaced in test programs) -----------------------------------------------

// Called after every durable step (a flushed write, a replace, a rename). The product's
// definition (fault_point.cpp) does nothing; the crash test links one that ends the process
// at the step it chose.
void durableStepDone() noexcept;

// The calls that change what is on disk, each asked about just before it is made.
enum class DiskCall { write, flush, flushFolder, rename, replace, setTimes, truncate };
// 0 lets the call go ahead; any other number makes it fail with that platform error number
// without touching the disk. The product's definition (fault_injection.cpp) always answers 0;
// the fault test links one that fails the call it chose. A folder flush that fails this way
// after a rename or replace leaves an outcome the caller cannot know from the error alone,
// as a failing disk would.
std::uint32_t injectedFault(DiskCall call) noexcept;

// ---- Text -----------------------------------------------------------------------------------

// UTF-8 and the platform's wide text (UTF-16 on Windows, where the window and the system's
// wide calls need it), the one converter between them; a sequence that is not valid UTF-8 or
// UTF-16 becomes U+FFFD.
std::wstring toWide(std::string_view utf8);
std::string fromWide(std::wstring_view wide);
// A path as UTF-8 text for a message; never fails, whatever units the name holds.
std::string pathText(const Path& path);

// ---- Console (command line only) -----------------------------------------------------------

// Whether standard input (0), standard output (1) or standard error (2) is a terminal.
bool isTerminal(int stream) noexcept;
// Lets the console show UTF-8 text and colour sequences where the system needs that (Windows),
// and makes standard output and error binary: the text is UTF-8 already, its line ends our own.
void prepareConsole() noexcept;
// The process arguments as UTF-8 texts (argv[0] included), whatever the platform's encoding.
std::vector<std::string> commandLineUtf8(int argc, char** argv);

}  // namespace sqm::os
