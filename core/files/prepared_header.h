// A complete replacement for an existing file, prepared beside it and put in place by one
// atomic replace only while the file is still what the caller saw; or thrown away.
#pragma once

#include "files/durable_file.h"
#include "files/stamp.h"

#include <cstdint>
#include <filesystem>
#include <functional>

namespace sqm {

// Fills the temporary file with the complete new content (through writeAll).
using ContentWriter = std::function<void(DurableFile&)>;

class PreparedHeader {
public:
    // The temporary file holding the new content; empty when nothing is prepared or once the
    // content has become the target. While not empty, this object owns (and deletes) the file.
    std::filesystem::path tempPath;
    // Stamp of the temporary file once written and closed.
    Stamp tempStamp;
    // Hash of the data after the FITS primary header, set by the preparer of a header.
    std::uint64_t payloadHash = 0;

    PreparedHeader() = default;
    ~PreparedHeader() { discard(); }
    PreparedHeader(PreparedHeader&& other) noexcept;
    PreparedHeader& operator=(PreparedHeader&& other) noexcept;
    PreparedHeader(const PreparedHeader&) = delete;
    PreparedHeader& operator=(const PreparedHeader&) = delete;

    // Creates a durable temporary file beside target, lets writer fill it and stamps it.
    // Throws sqm::Error; whatever was created is left to discard().
    void writeTemporary(const std::filesystem::path& target, const ContentWriter& writer);
    // The same with a given clock reading (nanoseconds since 1970) for the temporary name.
    void writeTemporary(const std::filesystem::path& target, const ContentWriter& writer,
                        std::int64_t clockNanoseconds);

    // Replaces target by the temporary file in one atomic step, only if target still has
    // expectedStamp. Throws sqm::Error and leaves target and the preparation as they were.
    void commit(const std::filesystem::path& target, const Stamp& expectedStamp);

    // Deletes the temporary file if one is owned; never fails.
    void discard() noexcept;
};

}  // namespace sqm
