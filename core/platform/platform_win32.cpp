// The file API on Windows (Win32, wide-character calls throughout). Every failure carries
// GetLastError() and the path; the layers above turn them into the system's German messages,
// so FormatMessage's text is never asked for. Handles opened
// with FILE_FLAG_WRITE_THROUGH and moves with MOVEFILE_WRITE_THROUGH are durable when the call
// returns, directory entries included, so no folder needs flushing here.
#include "platform/platform.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include <chrono>
#include <limits>
#include <string_view>
#include <thread>

namespace sqm::os {

namespace {

// FILETIME counts 100-nanosecond intervals since 1601-01-01; this many of them lie before 1970.
constexpr std::int64_t fileTimeAt1970 = 116444736000000000;
constexpr std::int64_t fileTimeTicksPerSecond = 10000000;

[[noreturn]] void fail(const std::string& action, const Path& path, DWORD error) {
    throw OsError(action, path, error);
}

[[noreturn]] void failLast(const std::string& action, const Path& path) { fail(action, path, GetLastError()); }

// A call the fault test chose to fail reports its error as the real call would, untouched.
void failIfInjected(DiskCall call, const std::string& action, const Path& path) {
    if (const std::uint32_t error = injectedFault(call); error != 0) fail(action, path, error);
}

HANDLE nativeHandle(std::intptr_t handle) noexcept { return reinterpret_cast<HANDLE>(handle); }

// Closes a handle when it goes out of scope; used for the short-lived metadata handles.
class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE handle) noexcept : handle_(handle) {}
    ~ScopedHandle() {
        if (valid()) CloseHandle(handle_);
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    bool valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const noexcept { return handle_; }

private:
    HANDLE handle_;
};

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle for reading or writing metadata only. BACKUP_SEMANTICS lets it open folders too;
// links are followed, so the answer is about the object the path finally names.
HANDLE openMetadata(const Path& path, DWORD access) noexcept {
    return CreateFileW(path.c_str(), access, shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

std::int64_t fileTimeValue(const FILETIME& time) noexcept {
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | static_cast<std::uint64_t>(time.dwLowDateTime);
    return static_cast<std::int64_t>(ticks);
}

// Whole seconds, rounded toward the past also for times before 1970.
std::int64_t secondsSince1970(const FILETIME& time) noexcept {
    const std::int64_t ticks = fileTimeValue(time) - fileTimeAt1970;
    std::int64_t seconds = ticks / fileTimeTicksPerSecond;
    if (ticks % fileTimeTicksPerSecond < 0) --seconds;
    return seconds;
}

// Antivirus scanners and search indexers open fresh files for a moment; a call that meets
// such a handle fails with one of these and succeeds a little later.
bool transientError(DWORD error) noexcept {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// Runs attempt (a Win32 call that returns false and sets the last error on failure) again a
// few times with a growing delay while the error is transient; returns the last error, or
// ERROR_SUCCESS. Any other answer, an existing name above all, is final at once.
template <typename Attempt>
DWORD retryingTransient(const Attempt& attempt) {
    constexpr int attempts = 5;
    DWORD error = ERROR_SUCCESS;
    for (int round = 0; round < attempts; ++round) {
        if (round > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20 << round));
        if (attempt()) return ERROR_SUCCESS;
        error = GetLastError();
        if (!transientError(error)) break;
    }
    return error;
}

void moveRetrying(const char* action, const Path& source, const Path& target, DWORD flags) {
    failIfInjected((flags & MOVEFILE_REPLACE_EXISTING) != 0 ? DiskCall::replace : DiskCall::rename, action, source);
    const DWORD error =
        retryingTransient([&] { return MoveFileExW(source.c_str(), target.c_str(), flags) != FALSE; });
    if (error != ERROR_SUCCESS) fail(action, source, error);
}

std::size_t requestLength(std::size_t length) noexcept {
    // One Win32 read or write takes at most a DWORD; stay well below it.
    constexpr std::size_t largest = std::size_t{1} << 30;
    return length < largest ? length : largest;
}

}  // namespace

std::string errorLabel(std::uint32_t code) { return "Windows " + std::to_string(code); }

std::string errorLabel(const std::error_code& error) {
    if (error.category() == std::system_category()) return errorLabel(static_cast<std::uint32_t>(error.value()));
    return "errno " + std::to_string(error.value());
}

bool pathsIgnoreCase() noexcept { return true; }

// ---- File -----------------------------------------------------------------------------------

File File::openRead(const Path& path) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    const DWORD error = retryingTransient([&] {
        handle = CreateFileW(path.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
        return handle != INVALID_HANDLE_VALUE;
    });
    // Reading shares everything, so only a program that opened the file without sharing it
    // refuses this open.
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        throw OsError("open, held by another program", path, error, OsError::Cause::heldByAnotherProgram);
    }
    if (error != ERROR_SUCCESS) fail("open", path, error);
    return File(reinterpret_cast<std::intptr_t>(handle), path);
}

namespace {

// Every durable handle locks this one byte, far past the end of any file it writes, for as
// long as it is open. A sharing violation alone cannot say who holds a file: a spreadsheet
// showing the protocol refuses writers just as a running apply does. The lock can: only a
// durable handle takes it, and it goes with the handle, also when the process dies.
constexpr DWORD durableMarkHigh = 0x40000000;

OVERLAPPED durableMark() noexcept {
    OVERLAPPED at{};
    at.Offset = 0;
    at.OffsetHigh = durableMarkHigh;
    return at;
}

// A file system without byte-range locks cannot carry the mark; its durable handles are told
// from other holders no longer, and are guarded by the sharing mode alone as before.
void markDurable(HANDLE handle) noexcept {
    OVERLAPPED at = durableMark();
    LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

// Whether a durable handle holds path: a reader that shares everything can open the file
// beside a durable handle (which shares reading), and its lock on the marked byte is refused
// only while a durable handle has it. A holder that shares no reading refuses the reader; it
// is no durable handle.
bool heldByDurableHandle(const Path& path) noexcept {
    ScopedHandle probe(
        CreateFileW(path.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.valid()) return false;
    OVERLAPPED at = durableMark();
    if (LockFileEx(probe.get(), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        at = durableMark();
        UnlockFileEx(probe.get(), 0, 1, 0, &at);
        return false;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION;
}

}  // namespace

File File::openDurable(const Path& path, bool createNew) {
    // Others may read while the file is open, but nobody may write or delete it. CREATE_NEW
    // decides existence and creation in one step, so a name another process has just taken
    // is refused, never opened.
    // A sharing violation that outlasts a scanner's moment means another program holds it;
    // the durable mark tells whether that is a Velmora run.
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    constexpr int attempts = 4;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20 << attempt));
        handle = CreateFileW(path.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                             createNew ? CREATE_NEW : OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH | FILE_ATTRIBUTE_NORMAL,
                             nullptr);
        if (handle != INVALID_HANDLE_VALUE) break;
        error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION) break;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        if (error == ERROR_SHARING_VIOLATION) {
            if (heldByDurableHandle(path)) throw OsError("open, in use", path, File::inUseCode);
            throw OsError("open, held by another program", path, error, OsError::Cause::heldByAnotherProgram);
        }
        fail("open", path, error);
    }
    markDurable(handle);
    File file(reinterpret_cast<std::intptr_t>(handle), path);
    LARGE_INTEGER distance{};
    if (!SetFilePointerEx(handle, distance, nullptr, FILE_END)) {
        file.close();
        throw OsError("seek to end", path, seekFailedCode);
    }
    return file;
}

bool File::isOpen() const noexcept { return handle_ != -1; }

std::size_t File::read(void* buffer, std::size_t length) {
    DWORD got = 0;
    if (!ReadFile(nativeHandle(handle_), buffer, static_cast<DWORD>(requestLength(length)), &got, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
        fail("read", path_, error);
    }
    return got;
}

void File::seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
        fail("seek", path_, ERROR_NEGATIVE_SEEK);
    }
    LARGE_INTEGER distance{};
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(nativeHandle(handle_), distance, nullptr, FILE_BEGIN)) failLast("seek", path_);
}

std::size_t File::write(const void* data, std::size_t length) {
    failIfInjected(DiskCall::write, "write", path_);
    DWORD written = 0;
    if (!WriteFile(nativeHandle(handle_), data, static_cast<DWORD>(requestLength(length)), &written, nullptr)) {
        failLast("write", path_);
    }
    return written;
}

void File::flush() {
    failIfInjected(DiskCall::flush, "flush", path_);
    if (!FlushFileBuffers(nativeHandle(handle_))) failLast("flush", path_);
}

std::uint64_t File::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(nativeHandle(handle_), &size)) failLast("size", path_);
    return static_cast<std::uint64_t>(size.QuadPart);
}

File::Status File::status() const {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(nativeHandle(handle_), &information)) failLast("file information", path_);
    const std::uint64_t size =
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    return Status{size, secondsSince1970(information.ftLastWriteTime)};
}

void File::truncate(std::uint64_t length) {
    failIfInjected(DiskCall::truncate, "truncate", path_);
    if (length > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
        fail("truncate", path_, ERROR_INVALID_PARAMETER);
    }
    LARGE_INTEGER distance{};
    distance.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFilePointerEx(nativeHandle(handle_), distance, nullptr, FILE_BEGIN)) failLast("truncate", path_);
    if (!SetEndOfFile(nativeHandle(handle_))) failLast("truncate", path_);
}

void File::close() noexcept {
    if (handle_ != -1) {
        CloseHandle(nativeHandle(handle_));
        handle_ = -1;
    }
}

// ---- Sizes and times ------------------------------------------------------------------------

namespace {

// FILETIME cannot go before 1601, nor beyond what 63 bits of ticks hold.
bool fileTimeOf(std::int64_t seconds, FILETIME& time) noexcept {
    constexpr std::int64_t earliest = -fileTimeAt1970 / fileTimeTicksPerSecond;
    constexpr std::int64_t latest =
        (std::numeric_limits<std::int64_t>::max() - fileTimeAt1970) / fileTimeTicksPerSecond;
    if (seconds < earliest || seconds > latest) return false;
    const auto ticks = static_cast<std::uint64_t>(seconds * fileTimeTicksPerSecond + fileTimeAt1970);
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return true;
}

}  // namespace

void File::copyMetadataFrom(const Path&) {
    // The replacement was created in the original's folder and inherits the same rights.
}

void File::setModificationTimeSeconds(std::int64_t seconds) {
    failIfInjected(DiskCall::setTimes, "set modification time", path_);
    FILETIME written{};
    if (!fileTimeOf(seconds, written)) fail("set modification time", path_, ERROR_INVALID_PARAMETER);
    // Null for creation and access time leaves both as they are.
    if (!SetFileTime(nativeHandle(handle_), nullptr, nullptr, &written)) failLast("set modification time", path_);
}

namespace {

PathStatus statusOf(HANDLE handle) noexcept {
    PathStatus status;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) return status;
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        status.kind = PathStatus::Kind::directory;
    } else if (GetFileType(handle) == FILE_TYPE_DISK) {
        status.kind = PathStatus::Kind::regular;
    } else {
        status.kind = PathStatus::Kind::other;
    }
    status.size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    status.modificationTimeSeconds = secondsSince1970(information.ftLastWriteTime);
    status.linkCount = static_cast<std::uint32_t>(information.nNumberOfLinks);
    status.writeProtected = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return status;
}

// Whether the opened reparse point stands for another name: a symbolic link, a junction or a
// mount point. A file system that cannot tell the reparse tag reports every reparse point so,
// which refuses rather than follows.
bool standsForAnotherName(HANDLE handle) noexcept {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag.ReparseTag);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileInformationByHandle(handle, &information) &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

PathStatus linkStatus(const Path& path) noexcept {
    // The name itself is opened, not what it stands for.
    ScopedHandle own(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!own.valid()) return PathStatus{};
    if (standsForAnotherName(own.get())) {
        PathStatus link;
        link.kind = PathStatus::Kind::link;
        return link;
    }
    return statusOf(own.get());
}

PathStatus status(const Path& path) noexcept {
    ScopedHandle handle(openMetadata(path, FILE_READ_ATTRIBUTES));
    if (!handle.valid()) return PathStatus{};
    return statusOf(handle.get());
}

std::vector<FolderEntry> folderEntries(const Path& folder) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) failLast("list folder", folder);
    std::vector<FolderEntry> names;
    DWORD error = ERROR_SUCCESS;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        // A junction, mount point or symbolic link is a reparse point: walking into one could
        // leave the object folder or loop forever, and renaming one leaves its target as it is.
        PathStatus::Kind kind = PathStatus::Kind::regular;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            kind = PathStatus::Kind::link;
        } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            kind = PathStatus::Kind::directory;
        } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
            kind = PathStatus::Kind::other;
        }
        names.push_back(FolderEntry{Path(found.cFileName), kind});
    } while (FindNextFileW(search, &found));
    error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) fail("list folder", folder, error);
    return names;
}

bool nameTaken(const Path& path) noexcept {
    // The attributes of the name itself; a reparse point is not followed.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

std::uint64_t fileSize(const Path& path) {
    ScopedHandle handle(openMetadata(path, FILE_READ_ATTRIBUTES));
    if (!handle.valid()) failLast("size", path);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle.get(), &information)) failLast("size", path);
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw OsError("size of a folder", path, ERROR_DIRECTORY);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle.get(), &size)) failLast("size", path);
    return static_cast<std::uint64_t>(size.QuadPart);
}

void setModificationTimeSeconds(const Path& path, std::int64_t seconds) {
    failIfInjected(DiskCall::setTimes, "set modification time", path);
    FILETIME written{};
    if (!fileTimeOf(seconds, written)) fail("set modification time", path, ERROR_INVALID_PARAMETER);
    ScopedHandle handle(openMetadata(path, FILE_WRITE_ATTRIBUTES));
    if (!handle.valid()) failLast("set modification time", path);
    // Null for creation and access time leaves both as they are.
    if (!SetFileTime(handle.get(), nullptr, nullptr, &written)) failLast("set modification time", path);
}

// ---- Folder identity ------------------------------------------------------------------------

FolderIdentity folderIdentity(const Path& path) noexcept {
    FolderIdentity identity;
    // The reparse point itself is opened, not its target, so that a junction or mount point
    // is seen as what it is and refused.
    ScopedHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid()) {
        identity.outcome = FolderIdentity::Outcome::openFailed;
        return identity;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info)) {
        identity.outcome = FolderIdentity::Outcome::queryFailed;
        return identity;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        identity.outcome = FolderIdentity::Outcome::reparsePoint;
        return identity;
    }
    identity.outcome = FolderIdentity::Outcome::ok;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.created = fileTimeValue(info.ftCreationTime);
    return identity;
}

bool sameFile(const Path& a, const Path& b) noexcept {
    ScopedHandle first(openMetadata(a, FILE_READ_ATTRIBUTES));
    if (!first.valid()) return false;
    ScopedHandle second(openMetadata(b, FILE_READ_ATTRIBUTES));
    if (!second.valid()) return false;
    BY_HANDLE_FILE_INFORMATION one{};
    BY_HANDLE_FILE_INFORMATION two{};
    if (!GetFileInformationByHandle(first.get(), &one) || !GetFileInformationByHandle(second.get(), &two)) {
        return false;
    }
    return one.dwVolumeSerialNumber == two.dwVolumeSerialNumber && one.nFileIndexHigh == two.nFileIndexHigh &&
           one.nFileIndexLow == two.nFileIndexLow;
}

// ---- Paths ----------------------------------------------------------------------------------

Path fullPath(const Path& path) {
    const std::wstring& text = path.native();
    // The first call tells the size; long paths need more than MAX_PATH. Another thread could
    // change the current folder in between, so the call repeats until the answer fits.
    std::wstring result(MAX_PATH, L'\0');
    for (;;) {
        const DWORD needed =
            GetFullPathNameW(text.c_str(), static_cast<DWORD>(result.size()), result.data(), nullptr);
        if (needed == 0) failLast("full path", path);
        if (needed < result.size()) {
            result.resize(needed);
            return Path(result);
        }
        result.assign(needed, L'\0');
    }
}

bool sameElement(const Path& a, const Path& b) noexcept {
    const std::wstring& left = a.native();
    const std::wstring& right = b.native();
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

// ---- Changing names -------------------------------------------------------------------------

void replaceFile(const Path& source, const Path& target) {
    moveRetrying("replace", source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    flushFolder(target.parent_path());
}

void renameNoReplace(const Path& source, const Path& target) {
    // Without MOVEFILE_REPLACE_EXISTING the file system checks the target and renames in one
    // step; an existing target fails with ERROR_ALREADY_EXISTS or ERROR_FILE_EXISTS at once.
    moveRetrying("rename", source, target, MOVEFILE_WRITE_THROUGH);
    flushFolder(target.parent_path());
}

void removeFileQuietly(const Path& path) noexcept {
    retryingTransient([&] { return DeleteFileW(path.c_str()) != FALSE; });
}

bool removeUnlessHeld(const Path& path) noexcept {
    // Sharing nothing, the open fails while any other handle (a writer's above all) is open;
    // once it succeeds, closing it deletes the file.
    const HANDLE handle = CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

File holdFolder(const Path& folder) {
    // A named mutex per folder object: it exists exactly as long as a holder's handle is open,
    // follows the folder through renames (it is named by identity, not by path) and, unlike a
    // handle on the folder, does not stop the folder's own rename.
    const FolderIdentity identity = folderIdentity(folder);
    if (identity.outcome != FolderIdentity::Outcome::ok) fail("hold folder", folder, ERROR_INVALID_HANDLE);
    const std::wstring name = L"Local\\Velmora-folder-" + std::to_wstring(identity.volume) + L"-" +
                              std::to_wstring(identity.index);
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) failLast("hold folder", folder);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        throw OsError("hold folder, in use", folder, File::inUseCode);
    }
    return File(reinterpret_cast<std::intptr_t>(mutex), folder);
}

void flushFolder(const Path& folder) {
    // Write-through handles and write-through moves already made the entry durable; the fault
    // test may still fail it, as it can on POSIX, to stand for an outcome that is uncertain.
    failIfInjected(DiskCall::flushFolder, "flush folder", folder);
}

// ---- Console --------------------------------------------------------------------------------

bool isTerminal(int stream) noexcept {
    const DWORD which = stream == 0 ? STD_INPUT_HANDLE : stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void prepareConsole() noexcept {
    SetConsoleOutputCP(CP_UTF8);
    for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE handle = GetStdHandle(which);
        DWORD mode = 0;
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
            SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
    }
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> commandLineUtf8(int argc, char** argv) {
    // argv holds the arguments in the ANSI code page, which loses every character outside it;
    // the wide command line has them all.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide != nullptr) {
        arguments.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) arguments.push_back(fromWide(wide[i]));
        LocalFree(wide);
        return arguments;
    }
    for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

std::wstring toWide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string pathText(const Path& path) { return fromWide(path.native()); }

std::string fromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

}  // namespace sqm::os
