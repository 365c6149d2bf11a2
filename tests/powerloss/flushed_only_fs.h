// A file system in memory, mounted through FUSE, that keeps across a power cut only what was
// flushed: a file's content, size, mode, owner, times and extended attributes once the file
// itself was fsync'd (its content and size alone after fdatasync), and a folder's entries
// (names to inodes, so every create, unlink and rename in it) once the folder was fsync'd.
// Everything else is lost when the power goes, as on a disk whose cache dies with the machine.
//
// The power is cut at a chosen durability call (an fsync or fdatasync of a file or folder):
// the caller is killed before the call takes effect, and every inode falls back to its flushed
// state while the file system stays mounted, so each folder keeps its device and inode number
// (the undo protocol and the folder stamps rely on them). Inode numbers are the file system's
// own and are never reused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace sqm::test {

// Why a file system could not be mounted here (no /dev/fuse, mounting not permitted, ...).
class MountRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FlushedOnlyFileSystem {
public:
    // Mounts an empty file system on the empty folder mountPoint and serves it on a thread of
    // this process until destruction. Throws MountRefused with the reason.
    explicit FlushedOnlyFileSystem(const std::filesystem::path& mountPoint);
    ~FlushedOnlyFileSystem();
    FlushedOnlyFileSystem(const FlushedOnlyFileSystem&) = delete;
    FlushedOnlyFileSystem& operator=(const FlushedOnlyFileSystem&) = delete;

    // As if the system wrote back everything it holds: the present state becomes the flushed
    // one. Also forgets files nobody can reach any more.
    void flushEverything();

    // Counts durability calls from 0 again and cuts the power at call `call` (1 is the first):
    // the calling process is killed, the call does not take effect and everything unflushed is
    // lost. 0 never cuts. Calls of this test process itself are counted but never cut.
    void cutPowerAtDurabilityCall(std::uint64_t call);

    // Whether the cut chosen above has happened; the durability calls made since it was chosen.
    bool powerWasCut() const;
    std::uint64_t durabilityCalls() const;

    // The call the power was cut at, as "fsync of folder M42/Blue" or "fsync of M42/log.csv"
    // (paths from the mount's root); empty before the cut.
    std::string cutCall() const;

    // Cuts the power now, from the test itself (nothing may be running on the mount).
    void cutPowerNow();

    // Lets the kernel forget the names and attributes it may still hold from before the last
    // cut. Call once the process that was cut off has ended; cutPowerNow does it itself.
    void forgetCachedState();

    // The state and the FUSE session, defined beside the handlers that serve them.
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace sqm::test
