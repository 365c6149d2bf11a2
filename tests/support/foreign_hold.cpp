/*
 * Keeps an existing file open in the test process, so that other code meets the refusal a foreign
 * program would cause. Windows does this through the share mode given to CreateFileW, POSIX
 * through an fcntl write lock. A constructor stores the open handle in handle_ or throws, and the
 * destructor closes it, which ends the hold. On POSIX the ExclusiveHold constructor always throws,
 * so callers ask available() first.
 */
#include "support/foreign_hold.h"

#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sqm::test {

#ifdef _WIN32

ForeignHold::ForeignHold(const std::filesystem::path& path) {
    // Since this handle also has write access, a reader gets in only if its own share mode permits
    // writing.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot hold " + path.string() + ": Windows error " + std::to_string(GetLastError()));
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
}

ForeignHold::~ForeignHold() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

std::uint32_t ForeignHold::refusal() { return ERROR_SHARING_VIOLATION; }

bool ExclusiveHold::available() noexcept { return true; }

ExclusiveHold::ExclusiveHold(const std::filesystem::path& path) {
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot hold " + path.string() + ": Windows error " + std::to_string(GetLastError()));
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
}

ExclusiveHold::~ExclusiveHold() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

#else

ForeignHold::ForeignHold(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot hold " + path.string() + ": errno " + std::to_string(errno));
    // The zeroed l_start and l_len with SEEK_SET cover the file from its first byte to its end,
    // however far it grows.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) < 0) {
        // close() may overwrite errno, so the code is saved for the message.
        const int error = errno;
        ::close(fd);
        throw std::runtime_error("cannot lock " + path.string() + ": errno " + std::to_string(error));
    }
    handle_ = fd;
}

// Closing any descriptor of the file ends a classic lock of this process.
ForeignHold::~ForeignHold() { ::close(static_cast<int>(handle_)); }

std::uint32_t ForeignHold::refusal() { return EAGAIN; }

bool ExclusiveHold::available() noexcept { return false; }

ExclusiveHold::ExclusiveHold(const std::filesystem::path& path) {
    throw std::runtime_error("no lock refuses readers of " + path.string() + " here");
}

ExclusiveHold::~ExclusiveHold() = default;

#endif

}  // namespace sqm::test
