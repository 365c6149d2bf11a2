// A generated observing night for apply and undo tests: one object folder M42 with the filter
// folders Red (two images and the meter's log) and Blue (one image), previewed with renaming of
// files and folders and header writing on.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "plan/plan_records.h"
#include "support/temp_folder.h"
#include "support/xisf_builder.h"

namespace sqm::test {

// Every regular file below a folder: relative path -> content and modification time.
struct FileState {
    std::string bytes;
    std::filesystem::file_time_type mtime;
    friend bool operator==(const FileState&, const FileState&) = default;
};
using Snapshot = std::map<std::string, FileState>;
Snapshot snapshot(const std::filesystem::path& folder);

// The snapshot without the protocol and its header backup, which lie inside the folder when the
// object folder keeps its name.
Snapshot withoutJournals(Snapshot files, const std::filesystem::path& folder, const std::filesystem::path& protocol);

class Night {
public:
    Night();

    std::filesystem::path root() const { return temp_.path(); }
    const std::filesystem::path& object() const { return object_; }
    const std::filesystem::path& log() const { return log_; }
    // With the platform's own separators, as the preview writes paths into the protocol.
    std::filesystem::path path(const std::string& relative) const;

    // Writes an image whose exposure lies `minute` minutes after 21:00 UTC, where the log holds
    // the reading 20.5 + minute / 10.
    void addImage(const std::string& relative, int minute) const;

    // The same with a header that carries CHECKSUM and DATASUM near its start and fills its
    // block up to the card before last: the new header differs from the old one in its first
    // sector and in its last, where the SQM card goes, so a write of it torn between them
    // leaves neither header.
    void addImageWithChecksum(const std::string& relative, int minute) const;

    // The same as a tile-compressed image (support/compressed_fits.h), with its checksums and
    // ZHECKSUM when asked.
    void addCompressedImage(const std::string& relative, int minute, bool checksums = true) const;

    // The same as an XISF image of the layout's room (support/xisf_builder.h), its keywords
    // quoted as N.I.N.A. writes them, with a thumbnail block. One whose header must grow has
    // its room filled up to a few bytes and an ICC profile as a third block, so the SQM keyword
    // moves all three blocks.
    enum class XisfRoom { Enough, HeaderMustGrow };
    void addXisfImage(const std::string& relative, int minute, XisfLayout layout = XisfLayout::Nina,
                      XisfRoom room = XisfRoom::Enough) const;

    RunOptions options() const;
    Plan preview() const;
    Plan preview(const RunOptions& options) const;

private:
    TempFolder temp_;
    std::filesystem::path object_;
    std::filesystem::path log_;
};

// The options of Night::options() for a night laid out below root (M42 with Red/log.csv), for a
// process that did not make the night itself.
RunOptions nightOptions(const std::filesystem::path& root);

// The item of a plan or result whose source ends with this relative path of the night.
const PlanItem& itemFor(const std::vector<PlanItem>& items, const std::filesystem::path& source);
std::size_t positionOf(const std::vector<PlanItem>& items, const std::filesystem::path& source);

// Why undo tests keep the folders' names under Wine: Wine reports a folder's last change as
// its creation time, where NTFS keeps it fixed. Apply renames such a folder all the same (its
// volume, file index and contents vouch for it), but the rename moves the time once more, and
// undo, which has only the journalled stamp to know the folder by, refuses it. The native
// build covers them.
inline constexpr const char* wineFolderStampGap =
    "Wine moves a folder's creation time with its content; undoing a folder rename needs NTFS";

// Protocols (Velmora_*.csv) anywhere below folder.
std::vector<std::filesystem::path> protocolsBelow(const std::filesystem::path& folder);

}  // namespace sqm::test
