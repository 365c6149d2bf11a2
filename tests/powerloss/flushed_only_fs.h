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
//
// Writes can also be torn: a write no flush has covered yet may reach the disk in any subset of
// its 512-byte sectors (counted from the file's start), and the file's new size may be durable
// while its bytes are not, as on file systems that journal a file's size but not its data. A
// sector that did not make it reads as the file's flushed bytes inside the flushed size and as
// zeros where the file grew. The durability call the power is cut at has not taken effect, so
// the file it was flushing is torn like every other. Folders stay as they were flushed: their
// entries change atomically.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sqm::test {

// Why a file system could not be mounted here (no /dev/fuse, mounting not permitted, ...).
class MountRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which of a file's unflushed sectors reach the disk at a power cut. With `lost` neither they
// nor the file's new size do; with every other choice the new size does, and of the sectors
// that writes since the last flush touched, in file order:
enum class TornWrites {
    lost,              // none, and the size stays the flushed one
    onlyTheSize,       // none
    firstSector,       // the first one
    lastSector,        // the last one
    everyOtherSector,  // the first, third, fifth, ...
    allSectors,        // all of them
};

// The choice as words for the test's report, as "only the last sector".
std::string_view describe(TornWrites pattern);

// Whether, of the count unflushed sectors of a file, the index-th (0 is the first) reaches the
// disk when the power is cut.
bool reachesDisk(TornWrites pattern, std::size_t index, std::size_t count);

// A file a power cut tore: its path from the mount's root, how many sectors writes since its
// last flush had touched within its new size, and how many of them reached the disk.
struct TornFile {
    std::string path;
    std::size_t unflushedSectors = 0;
    std::size_t persistedSectors = 0;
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

    // How every later power cut treats the writes no flush has covered yet; `lost` until set.
    void tearUnflushedWrites(TornWrites pattern);

    // The files the last power cut tore, in the order of their inode numbers: every file that
    // held unflushed writes when the power went, unless the cut loses such writes whole.
    std::vector<TornFile> tornFiles() const;

    // Lets the kernel forget the names and attributes it may still hold from before the last
    // cut. Call once the process that was cut off has ended; cutPowerNow does it itself.
    void forgetCachedState();

    // The state and the FUSE session, defined beside the handlers that serve them.
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace sqm::test
