// A complete replacement for an existing file, prepared beside it and put in place by one
// atomic replace only while the file is still what the caller saw; or thrown away.
#pragma once

#include "base/error.h"
#include "files/durable_file.h"
#include "files/stamp.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace sqm {

// Fills the temporary file with the complete new content (through writeAll) and may set its
// modification time through the open file; both become durable in the one flush that follows.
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

    // Creates a durable temporary file beside target, lets writer fill it, gives it target's
    // permissions, owner and user attributes, flushes it once and stamps it. The file stays
    // held open (and so locked against removal by another run) until commit or discard.
    // Refuses a target the user protected against writing, and one with further hard links,
    // whose other names a replace would leave with the old content. Throws sqm::Error;
    // whatever was created is left to discard().
    void writeTemporary(const std::filesystem::path& target, const ContentWriter& writer);
    // The same with a given clock reading (nanoseconds since 1970) for the temporary name.
    void writeTemporary(const std::filesystem::path& target, const ContentWriter& writer,
                        std::int64_t clockNanoseconds);

    // Replaces target by the temporary file in one atomic step, only if target still has
    // expectedStamp. Throws sqm::Error. The platform may report a failure after the replace
    // took place (a failing folder flush): the temporary name is then gone, which this object
    // no longer owns, and the caller finds target holding tempStamp.
    void commit(const std::filesystem::path& target, const Stamp& expectedStamp);

    // Deletes the temporary file if one is owned; never fails.
    void discard() noexcept;

private:
    os::File held_;
};

// The refusal of replaceWholeFile when not even the temporary file could be created.
class WholeFileNotCreated : public Error {
public:
    using Error::Error;
};

// The refusal of replaceWholeFile when the file found under the name at the last moment may
// not be replaced; it is kept as it is.
class WholeFileKept : public Error {
public:
    using Error::Error;
};

// Whether the file that has target's name may be replaced; asked at the last moment.
using ReplacePermission = std::function<bool(const std::filesystem::path& target)>;

// Puts content in place as the whole of target by a flushed temporary file beside it: renamed
// to a free name without replacing anything, or put over an existing file by one atomic
// replace when mayReplace (if given) allows it. target is never seen half written and keeps
// what it held when anything fails. Throws WholeFileNotCreated, WholeFileKept, or
// sqm::Error once the temporary file existed (which is then removed again).
void replaceWholeFile(const std::filesystem::path& target, std::string_view content,
                      const ReplacePermission& mayReplace = {});

// Refuses a file the user protected against writing, and one with further hard links: a new
// header must reach every name of the file or none, and the journal knows only this one.
// Throws sqm::Error.
void refuseProtectedFile(const std::filesystem::path& file);

// Whether a name is one of the temporary files writeTemporary and replaceWholeFile make.
bool isTemporaryName(const std::filesystem::path& name);

// Deletes the temporary files an interrupted run left in folder, leaving alone every one that
// a running preparation holds open; returns how many it deleted. A folder that cannot be
// listed counts as none.
std::size_t removeLeftoverTemporaries(const std::filesystem::path& folder);

}  // namespace sqm
