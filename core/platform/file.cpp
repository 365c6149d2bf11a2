// What the file handle does the same way on every platform: ownership of the handle, and
// reading until a length is reached. The calls that touch the handle are in the platform files.
#include "platform/platform.h"

#include <utility>

namespace sqm::os {

namespace {

// "call (errno N): path", the shape of the system's own messages, without a library's text.
std::string describe(const std::string& call, const Path& path, std::uint32_t code) {
    std::string text = call + " (" + errorLabel(code) + ")";
    if (!path.empty()) text += ": " + pathText(path);
    return text;
}

}  // namespace

OsError::OsError(const std::string& call, const Path& path, std::uint32_t code, Cause cause)
    : std::runtime_error(describe(call, path, code)), path_(path), code_(code), cause_(cause) {}

File::~File() { close(); }

File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = -1;
    }
    return *this;
}

std::size_t File::readFully(void* buffer, std::size_t length) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t total = 0;
    while (total < length) {
        const std::size_t got = read(bytes + total, length - total);
        if (got == 0) break;
        total += got;
    }
    return total;
}

}  // namespace sqm::os
