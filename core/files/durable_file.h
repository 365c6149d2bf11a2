// A file written so that what was flushed survives a crash: opened write-through, either as a
// new name that must not exist yet or as an existing file that is only ever extended.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace sqm {

class DurableFile {
public:
    // Opens path for appending; with createNew the name must not exist, also not when another
    // process created it a moment ago. The file stays locked against other writers while it is
    // open. Throws sqm::Error.
    DurableFile(const std::filesystem::path& path, bool createNew);
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;

    // Appends all bytes in order, in pieces of at most 1 MiB. Throws sqm::Error naming the
    // file and the platform's error.
    void writeAll(const void* data, std::size_t length);
    void writeAll(std::string_view bytes) { writeAll(bytes.data(), bytes.size()); }

    // Puts everything written so far on stable storage. Throws sqm::Error: flushFailedText
    // with the platform's error and the file.
    void flush();

    void close() noexcept { file_.close(); }

    // The open platform file, for writers that need more than appending.
    os::File& file() noexcept { return file_; }

    // The largest piece handed to the platform in one write request.
    static constexpr std::size_t maxWriteBytes = 1048576;

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
    os::File file_;
};

// What a failed flush says, before the platform's error and the file. A caller whose message
// is fixed without them (a temporary file the user never named) says it alone.
inline constexpr std::string_view flushFailedText = "Datei konnte nicht dauerhaft gesichert werden";

// The refusal when another writer holds path open for writing.
std::string fileInUseMessage(const std::filesystem::path& path);
// The refusal when another program holds path; cause is the platform's error as os::errorLabel
// gives it.
std::string fileHeldMessage(const std::filesystem::path& path, const std::string& cause);

}  // namespace sqm
