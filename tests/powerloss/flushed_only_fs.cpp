/*
 * Serves a FUSE file system from memory in which an inode has two states: the present one that
 * callers read and change, and the flushed one that fsync copies it to. Kernel requests arrive on
 * a loop thread and change the shared Impl under its mutex, which the public methods take too. A
 * power cut, at a chosen fsync or on demand, puts every inode back to its flushed state, after
 * letting some unflushed sectors through if a torn pattern is set. Inodes without a name stay
 * until flushEverything, because a flushed folder entry may still lead back to them.
 */
#include "flushed_only_fs.h"

// Selects the libfuse interface the header declares, so it has to stand before the include of
// fuse_lowlevel.h.
#define FUSE_USE_VERSION 35
#include <fuse_lowlevel.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace sqm::test {

// The views point to string literals, so a caller may keep them as long as it likes.
std::string_view describe(TornWrites pattern) {
    switch (pattern) {
        case TornWrites::lost: return "unflushed writes lost";
        case TornWrites::onlyTheSize: return "only the new size";
        case TornWrites::firstSector: return "only the first sector";
        case TornWrites::lastSector: return "only the last sector";
        case TornWrites::everyOtherSector: return "every other sector";
        case TornWrites::allSectors: return "all sectors";
    }
    // Reached only by a value outside the enumerators above.
    return "?";
}

// The index is a position among the unflushed sectors of one file, not a sector number. With
// sectors 3, 4 and 7 unflushed, count is 3 and everyOtherSector lets positions 0 and 2 through,
// that is sectors 3 and 7. The new size is not decided here: onlyTheSize gives the same answer as
// lost, and loseUnflushed tells them apart by calling tear for one and not the other.
bool reachesDisk(TornWrites pattern, std::size_t index, std::size_t count) {
    switch (pattern) {
        case TornWrites::lost:
        case TornWrites::onlyTheSize: return false;
        case TornWrites::firstSector: return index == 0;
        case TornWrites::lastSector: return index + 1 == count;
        case TornWrites::everyOtherSector: return index % 2 == 0;
        case TornWrites::allSectors: return true;
    }
    return false;
}

namespace {

// What one inode holds. Folders use entries; files use bytes.
struct State {
    // The length of this string is the file's size, so flushing the bytes flushes the size with
    // them.
    std::string bytes;
    // Holds the type bits as well as the permissions; isFolder depends on them, so a change of
    // mode must keep them.
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    timespec atime{};
    timespec mtime{};
    timespec ctime{};
    // Values are raw bytes and may contain zeros.
    std::map<std::string, std::string> xattrs;
    // A hard link is a second entry with the same inode number. Every number here must exist in
    // Impl::inodes, since the walks look it up with at(), which throws on a missing one.
    std::map<std::string, fuse_ino_t> entries;
};

// The unit in which a disk persists a write, counted from the file's start.
constexpr std::size_t sectorSize = 512;

// Handlers change only the present state of an existing inode; the flushed one moves forward in
// fsync, fsyncdir and flushEverything, and in tear when a cut lets sectors through. lookups and
// openHandles belong to the running kernel, not to the disk, so a power cut leaves them alone.
struct Inode {
    State present;  // what every caller sees
    State flushed;  // what survives a power cut
    std::uint64_t lookups = 0;      // kernel references, released by forget
    std::uint64_t openHandles = 0;  // open files and folders
    // The sectors of a file that writes and size changes touched since its bytes were last
    // flushed: the ones a power cut may tear.
    std::set<std::size_t> unflushedSectors;
    bool isFolder() const { return S_ISDIR(present.mode); }

    // Bytes [from, to) of the file were written or changed size.
    void touchBytes(std::size_t from, std::size_t to) {
        // An empty range touches nothing, and leaving here also keeps to - 1 from wrapping around
        // when to is 0.
        if (from >= to) return;
        // The last sector comes from the last byte inside the range: bytes [500, 1030) give 500 /
        // 512 = 0 to 1029 / 512 = 2, so sectors 0, 1 and 2. A range ending exactly at 1024 stops
        // at sector 1.
        for (std::size_t sector = from / sectorSize; sector <= (to - 1) / sectorSize; ++sector) {
            unflushedSectors.insert(sector);
        }
    }

    // What fdatasync promises: bytes and size become durable, while mode, owner, times and
    // attributes stay as they were last flushed. The sector set has to be emptied with the copy,
    // or a later cut would tear data that is already durable.
    void flushBytes() {
        flushed.bytes = present.bytes;
        unflushedSectors.clear();
    }
};

timespec clockNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// A folder's listing as it was when it was opened, so that reading it in pieces stays stable.
struct Listing {
    std::vector<std::pair<std::string, struct stat>> entries;
};

}  // namespace

// The mutex guards the members that change once the loop runs. The methods here take no lock
// themselves and expect the caller to hold it; std::mutex is not recursive, so locking again
// inside them would deadlock.
struct FlushedOnlyFileSystem::Impl {
    std::mutex mutex;
    // A std::map keeps its elements in place when others are added, so the pointers and references
    // the handlers hold stay valid across create.
    std::map<fuse_ino_t, Inode> inodes;
    // Only grows, also across power cuts, so a number the kernel still remembers never comes to
    // mean another file.
    fuse_ino_t nextInode = FUSE_ROOT_ID + 1;
    std::uint64_t calls = 0;
    // The number of the durability call to cut at, counted from 1; 0 means no cut is armed.
    std::uint64_t cutAt = 0;
    bool cut = false;
    std::string cutCall;
    // Stays in force for later cuts until tearUnflushedWrites changes it.
    TornWrites tornWrites = TornWrites::lost;
    std::vector<TornFile> torn;  // what the last cut tore
    // Names and inodes the kernel may still cache from before the last cut.
    std::set<std::pair<fuse_ino_t, std::string>> staleNames;
    // Both sets are filled by loseUnflushed and emptied by forgetCachedState, so they gather the
    // names and inodes of several cuts if nothing is invalidated in between.
    std::set<fuse_ino_t> staleInodes;
    fuse_session* session = nullptr;
    std::thread loop;

    Inode* find(fuse_ino_t ino) {
        const auto found = inodes.find(ino);
        return found == inodes.end() ? nullptr : &found->second;
    }

    // Null for an unknown inode as well as for a file, so callers answer ENOTDIR in both cases.
    Inode* folder(fuse_ino_t ino) {
        Inode* inode = find(ino);
        return inode != nullptr && inode->isFolder() ? inode : nullptr;
    }

    // A file counts the names that lead to it; a folder its own two and one per subfolder.
    nlink_t linkCount(fuse_ino_t ino, const Inode& inode) const {
        nlink_t count = 0;
        if (inode.isFolder()) {
            count = 2;
            for (const auto& [name, child] : inode.present.entries) count += inodes.at(child).isFolder() ? 1 : 0;
            return count;
        }
        // Searches every folder's present entries, so the count follows link, unlink, rename and a
        // power cut without being stored. A file unlinked while open gets 0. The cost grows with
        // the number of all entries, which is paid on each attribute reply.
        for (const auto& [number, other] : inodes) {
            for (const auto& [name, child] : other.present.entries) count += child == ino ? 1 : 0;
        }
        return count;
    }

    struct stat attributes(fuse_ino_t ino, const Inode& inode) const {
        struct stat st {};
        st.st_ino = ino;
        st.st_mode = inode.present.mode;
        st.st_nlink = linkCount(ino, inode);
        st.st_uid = inode.present.uid;
        st.st_gid = inode.present.gid;
        // Folders keep no bytes, so their size is 0.
        st.st_size = static_cast<off_t>(inode.present.bytes.size());
        st.st_blksize = 4096;
        // Counts 512-byte blocks, rounded up: 1000 bytes give (1000 + 511) / 512 = 2.
        st.st_blocks = static_cast<blkcnt_t>((inode.present.bytes.size() + 511) / 512);
        st.st_atim = inode.present.atime;
        st.st_mtim = inode.present.mtime;
        st.st_ctim = inode.present.ctime;
        return st;
    }

    // Every lookup the kernel is told about is one reference it will give back by forget.
    void replyEntry(fuse_req_t req, fuse_ino_t ino) {
        Inode& inode = inodes.at(ino);
        fuse_entry_param entry{};
        entry.ino = ino;
        entry.attr = attributes(ino, inode);
        // Names and attributes can change behind the kernel's back (a power cut), so it may
        // keep neither.
        entry.attr_timeout = 0;
        entry.entry_timeout = 0;
        // onForget subtracts these again. Leaving one out would let forgetUnreachable drop an
        // inode the kernel can still ask about.
        ++inode.lookups;
        fuse_reply_entry(req, &entry);
    }

    // Counts a durability call; true when the power is cut at it. The caller dies before the
    // call takes effect, and the reply it never sees is an error.
    bool cutsPower(fuse_req_t req, fuse_ino_t ino) {
        // Counts also when nothing is armed or the cut is already done, so durabilityCalls can
        // tell how many points a run offers.
        ++calls;
        // With cutAt 3, two calls go through and the third cuts. Once cut is set, later calls are
        // only counted until cutPowerAtDurabilityCall arms it anew.
        if (cut || cutAt == 0 || calls != cutAt) return false;
        const pid_t caller = fuse_req_ctx(req)->pid;
        // A request without a known process, or one from the process that serves this file system,
        // must not be answered with a kill. The count has then passed cutAt, so that arming no
        // longer fires.
        if (caller <= 0 || caller == getpid()) return false;
        kill(caller, SIGKILL);
        const bool ofFolder = inodes.count(ino) != 0 && inodes.at(ino).isFolder();
        // The path has to be read before loseUnflushed, which may take away the very name that
        // leads to this inode.
        cutCall = (ofFolder ? "fsync of folder " : "fsync of ") + pathOf(ino);
        loseUnflushed();
        cut = true;
        return true;
    }

    // The first name that leads to ino from the root, "/"-separated; "?" for an inode no name
    // reaches.
    std::string pathOf(fuse_ino_t ino) const {
        if (ino == FUSE_ROOT_ID) return ".";
        // A depth-first walk over the present names. The root's path is empty, so its children get
        // bare names such as "a" and deeper ones "a/b".
        std::vector<std::pair<fuse_ino_t, std::string>> pending = {{FUSE_ROOT_ID, ""}};
        std::set<fuse_ino_t> seen;
        while (!pending.empty()) {
            const auto [folder, path] = pending.back();
            pending.pop_back();
            // An inode can be reached by more than one name, by hard links or after a cut that
            // kept both the old and the new name of a moved folder; each is expanded once.
            if (!seen.insert(folder).second) continue;
            for (const auto& [name, child] : inodes.at(folder).present.entries) {
                const std::string childPath = path.empty() ? name : path + "/" + name;
                if (child == ino) return childPath;
                pending.emplace_back(child, childPath);
            }
        }
        return "?";
    }

    // The bytes of a file whose new size reaches the disk with some of its unflushed sectors:
    // the rest read as the flushed bytes inside the flushed size and as zeros beyond it.
    void tear(fuse_ino_t ino, Inode& inode) {
        // Example: 600 flushed bytes grow to 1500, which marks sectors 1 and 2. With firstSector,
        // bytes 512 to 1023 come from the new data, bytes 0 to 511 stay as flushed, and 1024 to
        // 1499 read as zeros in a file of 1500 bytes.
        const std::string& written = inode.present.bytes;
        const std::string& flushed = inode.flushed.bytes;
        std::string onDisk(written.size(), '\0');
        std::copy_n(flushed.begin(), std::min(flushed.size(), written.size()), onDisk.begin());
        std::vector<std::size_t> sectors;
        for (const std::size_t sector : inode.unflushedSectors) {
            // A file that shrank has marked sectors beyond its new end. They hold nothing that
            // could be written, and they must not count, or lastSector would choose one of them.
            if (sector * sectorSize < written.size()) sectors.push_back(sector);
        }
        TornFile file{pathOf(ino), sectors.size(), 0};
        for (std::size_t index = 0; index < sectors.size(); ++index) {
            if (!reachesDisk(tornWrites, index, sectors.size())) continue;
            const std::size_t start = sectors[index] * sectorSize;
            // The last sector may be partial: in a file of 1500 bytes, sector 2 starts at 1024 and
            // has 476 bytes.
            const std::size_t length = std::min(sectorSize, written.size() - start);
            onDisk.replace(start, length, written, start, length);
            ++file.persistedSectors;
        }
        // The torn bytes become the flushed ones, and loseUnflushed then copies them to the
        // present state. The written and flushed references point into this inode, so onDisk is
        // built apart and moved in last.
        inode.flushed.bytes = std::move(onDisk);
        torn.push_back(std::move(file));
    }

    void loseUnflushed() {
        // Files are torn while every folder still shows its present names, which name them.
        torn.clear();
        // With lost, no file is torn, so even a new size is dropped and the list of torn files
        // stays empty.
        if (tornWrites != TornWrites::lost) {
            for (auto& [ino, inode] : inodes) {
                if (!inode.isFolder() && !inode.unflushedSectors.empty()) tear(ino, inode);
            }
        }
        for (auto& [ino, inode] : inodes) {
            // Both listings are needed, and before the present one is overwritten: a name only in
            // the present state vanishes with the cut, and a name only in the flushed state comes
            // back, although the kernel may remember it as missing.
            for (const auto& [name, child] : inode.present.entries) staleNames.emplace(ino, name);
            for (const auto& [name, child] : inode.flushed.entries) staleNames.emplace(ino, name);
            staleInodes.insert(ino);
            inode.unflushedSectors.clear();
            // Names, bytes, modes and attributes all go back together. Flushed entries still find
            // their inodes, as unlinking never removes an inode from the map.
            inode.present = inode.flushed;
        }
    }

    // Files and folders that no name reaches and nobody holds are gone for good; a folder the
    // kernel still holds keeps nothing below it, so no entry names a forgotten inode.
    void forgetUnreachable() {
        // Walks only the present names, which is enough because flushEverything has just made the
        // flushed state equal to it. Called at another time, this would drop files that a cut
        // could still bring back.
        std::set<fuse_ino_t> reachable;
        std::vector<fuse_ino_t> pending = {FUSE_ROOT_ID};
        while (!pending.empty()) {
            const fuse_ino_t ino = pending.back();
            pending.pop_back();
            if (!reachable.insert(ino).second) continue;
            for (const auto& [name, child] : inodes.at(ino).present.entries) pending.push_back(child);
        }
        std::erase_if(inodes, [&](const auto& item) {
            const auto& [ino, inode] = item;
            return reachable.count(ino) == 0 && inode.lookups == 0 && inode.openHandles == 0;
        });
        // The erase above may have removed children of a folder that is itself only kept for the
        // kernel. Their entries have to go too, or at() in linkCount and pathOf would throw on
        // them.
        for (auto& [ino, inode] : inodes) {
            if (reachable.count(ino) != 0) continue;
            inode.present.entries.clear();
            inode.flushed.entries.clear();
        }
    }

    void touch(State& state) { state.mtime = state.ctime = clockNow(); }

    // A new file or folder named name in parent; its flushed state is the empty one it starts
    // with, so a name made durable without its content leaves an empty file behind.
    int create(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, fuse_ino_t& made) {
        Inode* folder = this->folder(parent);
        if (folder == nullptr) return ENOTDIR;
        if (folder->present.entries.count(name) != 0) return EEXIST;
        const fuse_ctx* context = fuse_req_ctx(req);
        State state;
        state.mode = mode;
        state.uid = context->uid;
        state.gid = context->gid;
        state.atime = state.mtime = state.ctime = clockNow();
        made = nextInode++;
        // Present and flushed start out equal, with owner and mode already set. The parent's
        // flushed entries are not changed, so the new name itself is lost in a cut unless the
        // parent is fsynced.
        inodes[made] = Inode{state, state, 0, 0, {}};
        folder->present.entries[name] = made;
        touch(folder->present);
        return 0;
    }
};

namespace {

using Impl = FlushedOnlyFileSystem::Impl;

// The pointer handed to fuse_session_new comes back with each request.
Impl& fileSystem(fuse_req_t req) { return *static_cast<Impl*>(fuse_req_userdata(req)); }

// Every handler replies exactly once; an exception (out of memory) becomes an I/O error.
template <typename Handler>
void serve(fuse_req_t req, Handler handler) {
    // A handler that returns 0 has sent its own reply under the lock; a nonzero errno is sent here
    // once the lock is released. A handler that returned 0 without replying would leave the
    // calling process waiting.
    Impl& fs = fileSystem(req);
    int error = 0;
    try {
        std::lock_guard lock(fs.mutex);
        error = handler(fs);
    } catch (...) {
        error = EIO;
    }
    if (error != 0) fuse_reply_err(req, error);
}

void onLookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    serve(req, [&](Impl& fs) {
        Inode* folder = fs.folder(parent);
        if (folder == nullptr) return ENOTDIR;
        const auto found = folder->present.entries.find(name);
        if (found == folder->present.entries.end()) return ENOENT;
        fs.replyEntry(req, found->second);
        return 0;
    });
}

void forget(Impl& fs, fuse_ino_t ino, std::uint64_t count) {
    std::lock_guard lock(fs.mutex);
    // Clamped at 0, as the counter is unsigned and would wrap to a huge number that keeps the
    // inode forever. The inode is not erased here, even at 0, because a flushed name may still
    // lead to it.
    if (Inode* inode = fs.find(ino)) inode->lookups -= std::min(inode->lookups, count);
}

void onForget(fuse_req_t req, fuse_ino_t ino, std::uint64_t count) {
    forget(fileSystem(req), ino, count);
    // Forget requests expect no answer; this call only releases the request.
    fuse_reply_none(req);
}

void onForgetMulti(fuse_req_t req, size_t count, fuse_forget_data* forgets) {
    for (size_t i = 0; i < count; ++i) forget(fileSystem(req), forgets[i].ino, forgets[i].nlookup);
    fuse_reply_none(req);
}

void onGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    serve(req, [&](Impl& fs) {
        Inode* inode = fs.find(ino);
        if (inode == nullptr) return ENOENT;
        const struct stat st = fs.attributes(ino, *inode);
        // A timeout of 0 makes the kernel ask again each time, so it cannot show attributes from
        // before a power cut.
        fuse_reply_attr(req, &st, 0);
        return 0;
    });
}

void onSetattr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int toSet, fuse_file_info*) {
    serve(req, [&](Impl& fs) {
        Inode* inode = fs.find(ino);
        if (inode == nullptr) return ENOENT;
        State& state = inode->present;
        const timespec now = clockNow();
        // Takes only the permission bits from the caller and keeps the stored type bits.
        if ((toSet & FUSE_SET_ATTR_MODE) != 0) state.mode = (state.mode & S_IFMT) | (attr->st_mode & 07777);
        if ((toSet & FUSE_SET_ATTR_UID) != 0) state.uid = attr->st_uid;
        if ((toSet & FUSE_SET_ATTR_GID) != 0) state.gid = attr->st_gid;
        if ((toSet & FUSE_SET_ATTR_SIZE) != 0) {
            if (inode->isFolder()) return EISDIR;
            const std::size_t size = static_cast<std::size_t>(attr->st_size);
            // Growing and shrinking both mark the range between the two sizes. From 1000 to 1600
            // bytes or back, that is bytes 1000 to 1599, sectors 1 to 3. It must run before
            // resize, while the old size is still known.
            inode->touchBytes(std::min(size, state.bytes.size()), std::max(size, state.bytes.size()));
            state.bytes.resize(size);
            state.mtime = now;
        }
        // The "now" flag goes first, since the time in attr is not meant to be used when it is
        // set.
        if ((toSet & FUSE_SET_ATTR_ATIME_NOW) != 0) state.atime = now;
        else if ((toSet & FUSE_SET_ATTR_ATIME) != 0) state.atime = attr->st_atim;
        if ((toSet & FUSE_SET_ATTR_MTIME_NOW) != 0) state.mtime = now;
        else if ((toSet & FUSE_SET_ATTR_MTIME) != 0) state.mtime = attr->st_mtim;
        // Any change through here moves ctime, unless the kernel sends one of its own.
        state.ctime = (toSet & FUSE_SET_ATTR_CTIME) != 0 ? attr->st_ctim : now;
        const struct stat st = fs.attributes(ino, *inode);
        fuse_reply_attr(req, &st, 0);
        return 0;
    });
}

void onMknod(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, dev_t) {
    serve(req, [&](Impl& fs) {
        // Only regular files can be made this way; device nodes, pipes and sockets are refused.
        if (!S_ISREG(mode)) return EPERM;
        fuse_ino_t made = 0;
        if (const int error = fs.create(req, parent, name, mode, made)) return error;
        fs.replyEntry(req, made);
        return 0;
    });
}

void onMkdir(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode) {
    serve(req, [&](Impl& fs) {
        fuse_ino_t made = 0;
        // Adds the folder type explicitly, because isFolder reads it from the mode.
        if (const int error = fs.create(req, parent, name, S_IFDIR | (mode & 07777), made)) return error;
        fs.replyEntry(req, made);
        return 0;
    });
}

void onCreate(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, fuse_file_info* fi) {
    serve(req, [&](Impl& fs) {
        if (!S_ISREG(mode)) return EPERM;
        fuse_ino_t made = 0;
        if (const int error = fs.create(req, parent, name, mode, made)) return error;
        Inode& inode = fs.inodes.at(made);
        // The same entry replyEntry would send, built here because create answers with the entry
        // and the open file in one reply. Its timeouts stay at 0 from the initialiser.
        fuse_entry_param entry{};
        entry.ino = made;
        entry.attr = fs.attributes(made, inode);
        // No page cache: every read and write goes through this file system, so nothing the
        // kernel kept can outlive a power cut.
        fi->direct_io = 1;
        // One reference for the name and one for the open file; forget and release give them back
        // separately.
        ++inode.lookups;
        ++inode.openHandles;
        fuse_reply_create(req, &entry, fi);
        return 0;
    });
}

// Removes name from parent; wantFolder tells unlink (false) from rmdir (true).
int removeName(Impl& fs, fuse_ino_t parent, const char* name, bool wantFolder) {
    Inode* folder = fs.folder(parent);
    if (folder == nullptr) return ENOTDIR;
    const auto found = folder->present.entries.find(name);
    if (found == folder->present.entries.end()) return ENOENT;
    Inode& inode = fs.inodes.at(found->second);
    if (inode.isFolder() != wantFolder) return wantFolder ? ENOTDIR : EISDIR;
    if (wantFolder && !inode.present.entries.empty()) return ENOTEMPTY;
    // Only the present name goes. The inode stays in the map, so an open handle can still read it,
    // and a cut before the folder is fsynced brings the name back with the file's flushed content.
    folder->present.entries.erase(found);
    fs.touch(folder->present);
    inode.present.ctime = clockNow();
    return 0;
}

void onUnlink(fuse_req_t req, fuse_ino_t parent, const char* name) {
    serve(req, [&](Impl& fs) {
        const int error = removeName(fs, parent, name, false);
        if (error == 0) fuse_reply_err(req, 0);
        return error;
    });
}

void onRmdir(fuse_req_t req, fuse_ino_t parent, const char* name) {
    serve(req, [&](Impl& fs) {
        const int error = removeName(fs, parent, name, true);
        if (error == 0) fuse_reply_err(req, 0);
        return error;
    });
}

void onRename(fuse_req_t req, fuse_ino_t parent, const char* name, fuse_ino_t newParent, const char* newName,
              unsigned int flags) {
    serve(req, [&](Impl& fs) {
        // Exchanging two names and other special renames are not offered.
        if ((flags & ~static_cast<unsigned int>(RENAME_NOREPLACE)) != 0) return EINVAL;
        Inode* from = fs.folder(parent);
        Inode* to = fs.folder(newParent);
        if (from == nullptr || to == nullptr) return ENOTDIR;
        const auto found = from->present.entries.find(name);
        if (found == from->present.entries.end()) return ENOENT;
        const fuse_ino_t moved = found->second;
        Inode& inode = fs.inodes.at(moved);
        const auto existing = to->present.entries.find(newName);
        if (existing != to->present.entries.end()) {
            if ((flags & RENAME_NOREPLACE) != 0) return EEXIST;
            // Two hard links to the same file: POSIX has rename succeed and leave both names in
            // place. Going on would erase the old one.
            if (existing->second == moved) {
                fuse_reply_err(req, 0);
                return 0;
            }
            const Inode& replaced = fs.inodes.at(existing->second);
            if (inode.isFolder() && !replaced.isFolder()) return ENOTDIR;
            if (!inode.isFolder() && replaced.isFolder()) return EISDIR;
            if (replaced.isFolder() && !replaced.present.entries.empty()) return ENOTEMPTY;
            fs.inodes.at(existing->second).present.ctime = clockNow();
        }
        // Both folders change only in their present state. When they differ, each needs its own
        // fsync: with only the target flushed, a cut leaves the file under both names, and with
        // only the source flushed, under neither. Within one folder, a single fsync covers both
        // changes.
        from->present.entries.erase(found);
        to->present.entries[newName] = moved;
        fs.touch(from->present);
        fs.touch(to->present);
        inode.present.ctime = clockNow();
        fuse_reply_err(req, 0);
        return 0;
    });
}

void onLink(fuse_req_t req, fuse_ino_t ino, fuse_ino_t newParent, const char* newName) {
    serve(req, [&](Impl& fs) {
        Inode* inode = fs.find(ino);
        Inode* folder = fs.folder(newParent);
        if (inode == nullptr) return ENOENT;
        if (folder == nullptr) return ENOTDIR;
        // Hard links to folders are refused, so the names below the root stay a tree.
        if (inode->isFolder()) return EPERM;
        if (folder->present.entries.count(newName) != 0) return EEXIST;
        folder->present.entries[newName] = ino;
        fs.touch(folder->present);
        inode->present.ctime = clockNow();
        fs.replyEntry(req, ino);
        return 0;
    });
}

void onOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    serve(req, [&](Impl& fs) {
        Inode* inode = fs.find(ino);
        if (inode == nullptr) return ENOENT;
        if (inode->isFolder()) return EISDIR;
        // Truncation marks the old bytes before clearing them. A cut before fsync then restores
        // the old content under lost, while the other patterns leave an empty file, as the new
        // size of 0 reaches the disk.
        if ((fi->flags & O_TRUNC) != 0 && (fi->flags & O_ACCMODE) != O_RDONLY) {
            inode->touchBytes(0, inode->present.bytes.size());
            inode->present.bytes.clear();
            fs.touch(inode->present);
        }
        fi->direct_io = 1;
        ++inode->openHandles;
        fuse_reply_open(req, fi);
        return 0;
    });
}

void onRead(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
    serve(req, [&](Impl& fs) {
        Inode* inode = fs.find(ino);
        if (inode == nullptr) return ENOENT;
        const std::string& bytes = inode->present.bytes;
        // An offset past the end becomes the end, so length is 0 and the empty reply means end of
        // file. Reading 4096 bytes at 900 from a file of 1000 gives 100.
        const std::size_t start = std::min(bytes.size(), static_cast<std::size_t>(offset));
        const std::size_t length = std::min(size, bytes.size() - start);
        fuse_reply_buf(req, bytes.data() + start, length);
        return 0;
    });
}

void onWrite(fuse_req_t req, fuse_ino_t ino, const char* data, size_t size, off_t offset, fuse_file_info*) {
    serve(req, [&](Impl& fs) {
        Inode* inode = fs.find(ino);
        if (inode == nullptr) return ENOENT;
        std::string& bytes = inode->present.bytes;
        const std::size_t start = static_cast<std::size_t>(offset);
        // A write past the end fills the gap with zeros. The gap is not marked as touched and need
        // not be, since tear also starts from zeros beyond the flushed size: 10 bytes at 5000 mark
        // sector 9 alone.
        if (bytes.size() < start + size) bytes.resize(start + size);
        std::memcpy(bytes.data() + start, data, size);
        inode->touchBytes(start, start + size);
        fs.touch(inode->present);
        fuse_reply_write(req, size);
        return 0;
    });
}

// Sent when a descriptor is closed. Closing makes nothing durable, so the flushed state stays
// untouched and the call is not counted.
void onFlush(fuse_req_t req, fuse_ino_t, fuse_file_info*) { fuse_reply_err(req, 0); }

void onRelease(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    serve(req, [&](Impl& fs) {
        // The inode is kept even when the last handle closes; forgetUnreachable decides later
        // whether it can go.
        if (Inode* inode = fs.find(ino); inode != nullptr && inode->openHandles > 0) --inode->openHandles;
        fuse_reply_err(req, 0);
        return 0;
    });
}

void onFsync(fuse_req_t req, fuse_ino_t ino, int dataOnly, fuse_file_info*) {
    serve(req, [&](Impl& fs) {
        // Has to come before the flush, because the fsync at which the power fails must not save
        // anything.
        if (fs.cutsPower(req, ino)) return EIO;
        Inode* inode = fs.find(ino);
        if (inode == nullptr) return ENOENT;
        inode->flushBytes();
        // A full fsync also saves mode, owner, times and extended attributes. The file's name is
        // not among them: it belongs to the parent folder and needs onFsyncdir.
        if (dataOnly == 0) inode->flushed = inode->present;
        fuse_reply_err(req, 0);
        return 0;
    });
}

void onOpendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    serve(req, [&](Impl& fs) {
        Inode* folder = fs.folder(ino);
        if (folder == nullptr) return ENOTDIR;
        auto listing = std::make_unique<Listing>();
        // For a listing, fuse_add_direntry uses only the inode number and the type bits, so the
        // other fields can stay 0.
        struct stat self {};
        self.st_ino = ino;
        self.st_mode = S_IFDIR;
        listing->entries.emplace_back(".", self);
        listing->entries.emplace_back("..", self);
        for (const auto& [name, child] : folder->present.entries) {
            struct stat st {};
            st.st_ino = child;
            st.st_mode = fs.inodes.at(child).present.mode & S_IFMT;
            listing->entries.emplace_back(name, st);
        }
        // The kernel hands this pointer back in onReaddir and onReleasedir; from here on the open
        // folder owns the listing, and onReleasedir deletes it.
        fi->fh = reinterpret_cast<std::uint64_t>(listing.release());
        ++folder->openHandles;
        fuse_reply_open(req, fi);
        return 0;
    });
}

void onReaddir(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info* fi) {
    // Needs no lock, as the listing is a private copy that nothing changes after opendir.
    const Listing& listing = *reinterpret_cast<const Listing*>(fi->fh);
    std::vector<char> buffer(size);
    std::size_t used = 0;
    // The offset is the index of the next entry to send. An entry carries i + 1, so if entries 0
    // to 2 fit, the next call arrives with offset 3. Past the end, the loop adds nothing and the
    // empty reply ends the listing.
    for (std::size_t i = static_cast<std::size_t>(offset); i < listing.entries.size(); ++i) {
        const auto& [name, st] = listing.entries[i];
        const std::size_t needed = fuse_add_direntry(req, buffer.data() + used, size - used, name.c_str(), &st,
                                                     static_cast<off_t>(i + 1));
        // fuse_add_direntry returns the size it needs even when the entry does not fit and was not
        // written; counting it would send bytes that were never filled in.
        if (needed > size - used) break;
        used += needed;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void onReleasedir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    delete reinterpret_cast<Listing*>(fi->fh);
    serve(req, [&](Impl& fs) {
        if (Inode* inode = fs.find(ino); inode != nullptr && inode->openHandles > 0) --inode->openHandles;
        fuse_reply_err(req, 0);
        return 0;
    });
}

void onFsyncdir(fuse_req_t req, fuse_ino_t ino, int, fuse_file_info*) {
    serve(req, [&](Impl& fs) {
        if (fs.cutsPower(req, ino)) return EIO;
        Inode* folder = fs.folder(ino);
        if (folder == nullptr) return ENOTDIR;
        // Saves the folder's names but nothing of the files they lead to. A new file whose folder
        // is fsynced and whose content is not comes back from a cut empty, or torn if a pattern is
        // set.
        folder->flushed = folder->present;
        fuse_reply_err(req, 0);
        return 0;
    });
}

// Fixed figures that do not depend on what is stored: 2^20 blocks of 4096 bytes, so 4 GiB, all
// reported free.
void onStatfs(fuse_req_t req, fuse_ino_t) {
    struct statvfs st {};
    st.f_bsize = st.f_frsize = 4096;
    st.f_blocks = st.f_bfree = st.f_bavail = 1u << 20;
    st.f_files = st.f_ffree = st.f_favail = 1u << 20;
    st.f_namemax = 255;
    fuse_reply_statfs(req, &st);
}

void onSetxattr(fuse_req_t req, fuse_ino_t ino, const char* name, const char* value, size_t size, int flags) {
    serve(req, [&](Impl& fs) {
        Inode* inode = fs.find(ino);
        if (inode == nullptr) return ENOENT;
        auto& xattrs = inode->present.xattrs;
        const bool exists = xattrs.count(name) != 0;
        // XATTR_CREATE insists on a new name and XATTR_REPLACE on an existing one; without either
        // flag the value is set in both cases.
        if ((flags & XATTR_CREATE) != 0 && exists) return EEXIST;
        if ((flags & XATTR_REPLACE) != 0 && !exists) return ENODATA;
        // The value is not a C string, so its length has to be passed along.
        xattrs[name] = std::string(value, size);
        inode->present.ctime = clockNow();
        fuse_reply_err(req, 0);
        return 0;
    });
}

// The getxattr and listxattr protocol: size 0 asks for the length, a short buffer is ERANGE.
int replyXattrValue(fuse_req_t req, const std::string& value, size_t size) {
    // For a value of 12 bytes, size 0 reports 12, size 8 returns ERANGE for serve to send, and
    // size 64 sends the 12 bytes.
    if (size == 0) {
        fuse_reply_xattr(req, value.size());
    } else if (size < value.size()) {
        return ERANGE;
    } else {
        fuse_reply_buf(req, value.data(), value.size());
    }
    return 0;
}

void onGetxattr(fuse_req_t req, fuse_ino_t ino, const char* name, size_t size) {
    serve(req, [&](Impl& fs) {
        Inode* inode = fs.find(ino);
        if (inode == nullptr) return ENOENT;
        const auto found = inode->present.xattrs.find(name);
        if (found == inode->present.xattrs.end()) return ENODATA;
        return replyXattrValue(req, found->second, size);
    });
}

void onListxattr(fuse_req_t req, fuse_ino_t ino, size_t size) {
    serve(req, [&](Impl& fs) {
        Inode* inode = fs.find(ino);
        if (inode == nullptr) return ENOENT;
        std::string names;
        // Each name ends in its own zero byte, which counts towards the length: "user.a" and
        // "user.b" give 14 bytes.
        for (const auto& [name, value] : inode->present.xattrs) names += name + '\0';
        return replyXattrValue(req, names, size);
    });
}

void onRemovexattr(fuse_req_t req, fuse_ino_t ino, const char* name) {
    serve(req, [&](Impl& fs) {
        Inode* inode = fs.find(ino);
        if (inode == nullptr) return ENOENT;
        if (inode->present.xattrs.erase(name) == 0) return ENODATA;
        inode->present.ctime = clockNow();
        fuse_reply_err(req, 0);
        return 0;
    });
}

// An operation left null here, such as symlink, is answered by libfuse with ENOSYS. A new handler
// takes effect only once it is entered in this table.
fuse_lowlevel_ops operations() {
    fuse_lowlevel_ops ops{};
    ops.lookup = onLookup;
    ops.forget = onForget;
    ops.forget_multi = onForgetMulti;
    ops.getattr = onGetattr;
    ops.setattr = onSetattr;
    ops.mknod = onMknod;
    ops.mkdir = onMkdir;
    ops.create = onCreate;
    ops.unlink = onUnlink;
    ops.rmdir = onRmdir;
    ops.rename = onRename;
    ops.link = onLink;
    ops.open = onOpen;
    ops.read = onRead;
    ops.write = onWrite;
    ops.flush = onFlush;
    ops.release = onRelease;
    ops.fsync = onFsync;
    ops.opendir = onOpendir;
    ops.readdir = onReaddir;
    ops.releasedir = onReleasedir;
    ops.fsyncdir = onFsyncdir;
    ops.statfs = onStatfs;
    ops.setxattr = onSetxattr;
    ops.getxattr = onGetxattr;
    ops.listxattr = onListxattr;
    ops.removexattr = onRemovexattr;
    return ops;
}

// A session on mountPoint with the given mount options, or null.
fuse_session* mountSession(Impl& fs, const std::filesystem::path& mountPoint, const std::string& options) {
    // The first word stands for the program name, which libfuse skips when it reads options. The
    // strings must outlive argv, which only points into them.
    std::vector<std::string> words = {"velmora-flushed-only", "-o", options};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    static const fuse_lowlevel_ops ops = operations();
    // The session keeps the address of fs for the handlers, so Impl must outlive it.
    fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, &fs);
    fuse_opt_free_args(&args);
    if (session == nullptr) return nullptr;
    if (fuse_session_mount(session, mountPoint.c_str()) != 0) {
        // A session that could not be mounted is destroyed here, so the caller owns either a
        // mounted one or nothing and can try again with other options.
        fuse_session_destroy(session);
        return nullptr;
    }
    return session;
}

}  // namespace

FlushedOnlyFileSystem::FlushedOnlyFileSystem(const std::filesystem::path& mountPoint) : impl_(new Impl) {
    // Checked first so that a missing device and a closed one each get their own message, rather
    // than the general refusal below.
    if (access("/dev/fuse", F_OK) != 0) throw MountRefused("/dev/fuse is missing: no FUSE on this machine");
    if (access("/dev/fuse", R_OK | W_OK) != 0) throw MountRefused("/dev/fuse is not open to this user");

    State root;
    root.mode = S_IFDIR | 0755;
    root.uid = getuid();
    root.gid = getgid();
    root.atime = root.mtime = root.ctime = clockNow();
    // The root is flushed from the start, so a cut before any fsync leaves an empty root. Its one
    // lookup stands for the reference the kernel holds without ever looking it up.
    impl_->inodes[FUSE_ROOT_ID] = Inode{root, root, 1, 0, {}};

    // The kernel checks permissions against the modes, as on a disk. auto_unmount lets
    // fusermount3 take the mount away should this process die; without it, mount directly.
    const std::string options = "default_permissions,fsname=velmora-flushed-only,subtype=flushedonly";
    impl_->session = mountSession(*impl_, mountPoint, options + ",auto_unmount");
    if (impl_->session == nullptr) impl_->session = mountSession(*impl_, mountPoint, options);
    if (impl_->session == nullptr) {
        throw MountRefused("mounting a FUSE file system on " + mountPoint.string() + " is not permitted here");
    }
    // Started last, when the root and the session are in place, because requests can be served
    // from this moment on.
    impl_->loop = std::thread([session = impl_->session] { fuse_session_loop(session); });
}

FlushedOnlyFileSystem::~FlushedOnlyFileSystem() {
    fuse_session_exit(impl_->session);
    // Unmounting ends the loop's wait for the next request.
    fuse_session_unmount(impl_->session);
    // The loop uses the session until it returns, so the thread must be joined before the session
    // is destroyed.
    impl_->loop.join();
    fuse_session_destroy(impl_->session);
}

void FlushedOnlyFileSystem::flushEverything() {
    std::lock_guard lock(impl_->mutex);
    // Works as a sync of the whole disk without counting as a durability call, so it never sets
    // off an armed cut.
    for (auto& [ino, inode] : impl_->inodes) {
        inode.flushBytes();
        inode.flushed = inode.present;
    }
    // Only now is it certain that an inode without a present name has no flushed one either.
    impl_->forgetUnreachable();
}

// Starts a new count in which the next fsync is number 1. With 0 nothing is cut and the calls are
// only counted, so a first run can show how many cut points there are.
void FlushedOnlyFileSystem::cutPowerAtDurabilityCall(std::uint64_t call) {
    std::lock_guard lock(impl_->mutex);
    impl_->calls = 0;
    impl_->cutAt = call;
    impl_->cut = false;
}

bool FlushedOnlyFileSystem::powerWasCut() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->cut;
}

std::string FlushedOnlyFileSystem::cutCall() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->cut ? impl_->cutCall : std::string();
}

std::uint64_t FlushedOnlyFileSystem::durabilityCalls() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->calls;
}

// Kills no process and leaves the answer of powerWasCut as it was, unlike a cut at a durability
// call.
void FlushedOnlyFileSystem::cutPowerNow() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->loseUnflushed();
    }
    // Called after the block has released the lock, because forgetCachedState takes it itself.
    forgetCachedState();
}

// Changes only what later cuts do; files already torn stay as they are.
void FlushedOnlyFileSystem::tearUnflushedWrites(TornWrites pattern) {
    std::lock_guard lock(impl_->mutex);
    impl_->tornWrites = pattern;
}

// Describes the latest cut of either kind, as loseUnflushed clears the list each time.
std::vector<TornFile> FlushedOnlyFileSystem::tornFiles() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->torn;
}

// Sends the invalidations a cut has gathered. A cut inside an fsync only gathers them, since it
// runs in a request handler that holds the lock; they go out when this method is called.
void FlushedOnlyFileSystem::forgetCachedState() {
    std::set<std::pair<fuse_ino_t, std::string>> names;
    std::set<fuse_ino_t> inodes;
    {
        std::lock_guard lock(impl_->mutex);
        // Swapping with empty sets takes the work over in one step under the lock, so each entry
        // is handled once and a later cut starts from empty sets.
        names.swap(impl_->staleNames);
        inodes.swap(impl_->staleInodes);
    }
    // Outside the lock: the kernel may ask this file system while it drops what it cached.
    // A name or inode it never cached answers ENOENT, which is fine.
    for (const auto& [parent, name] : names) {
        fuse_lowlevel_notify_inval_entry(impl_->session, parent, name.c_str(), name.size());
    }
    // Offset 0 with length 0 covers the whole file, so cached data goes along with the attributes.
    for (const fuse_ino_t ino : inodes) fuse_lowlevel_notify_inval_inode(impl_->session, ino, 0, 0);
}

}  // namespace sqm::test
