// A scratch night for hostile folder layouts: a meter log with one reading a minute from
// 21:00 to 21:10 UTC on 10 June 2024 (20.5 mpsas rising by 0.1 a minute), images placed
// wherever a test wants them, and a snapshot of everything on disk to prove what a run left
// unchanged.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "change/apply_result.h"
#include "plan/plan_records.h"
#include "support/temp_folder.h"

namespace sqm::test {

// What one directory entry is, found without following links: a folder, a file with its bytes
// and modification time, or a link with its target text.
struct EntryState {
    enum class Kind { folder, file, link, other } kind = Kind::other;
    std::string bytes;  // file content, or the link's target
    std::filesystem::file_time_type mtime{};  // files only

    friend bool operator==(const EntryState&, const EntryState&) = default;
};

// Relative UTF-8 path (with "/") -> state, for every entry below a folder. Protocols and header
// backups (Velmora_*) are left out, so that a tree after apply and undo can be compared with
// the tree before.
using Tree = std::map<std::string, EntryState>;
Tree treeOf(const std::filesystem::path& folder);

// The names of two trees that differ, for a readable failure message.
std::string treeDifference(const Tree& expected, const Tree& actual);

// Files a run leaves beside what it changed: protocols, header backups, temporary files.
std::vector<std::filesystem::path> runFilesBelow(const std::filesystem::path& folder);

class HostileNight {
public:
    // The log lies at logRelative (UTF-8, "/" separated) below the scratch folder.
    explicit HostileNight(const std::string& logRelative = "Messung/log.csv");

    const std::filesystem::path& root() const { return temp_.path(); }
    const std::filesystem::path& log() const { return log_; }
    // A path below the scratch folder from UTF-8 text, in the platform's separators.
    std::filesystem::path at(const std::string& relative) const;

    // An image whose exposure lies `minute` minutes after 21:00 UTC, matching the reading
    // 20.5 + minute / 10, with a fixed modification time; returns its path.
    std::filesystem::path addImage(const std::string& relative, int minute) const;

    // UTC log and images, every action on, subfolders included.
    RunOptions options(const std::filesystem::path& objectFolder) const;

private:
    TempFolder temp_;
    std::filesystem::path log_;
};

// The bytes of a two-block image of `minute` minutes after 21:00 UTC.
std::string imageBytes(int minute);

// A plan applied, the tree as apply left it, and the protocol undone.
struct RoundTrip {
    ApplyResult applied;
    Tree afterApply;
    ApplyResult undone;
};
RoundTrip applyThenUndo(const Plan& plan, const std::filesystem::path& root);

// Every item with status Failed as "source: note" lines; empty when none failed.
std::string failures(const std::vector<PlanItem>& items);

// The message of whatever the action throws, or "(no error)".
template <typename Action>
std::string messageOf(Action&& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

// Why the link cases skip under Wine: a Windows program there cannot make symbolic links.
inline constexpr const char* wineHasNoLinks = "Wine cannot create symbolic links for a Windows program";

// Why folder renames after changes inside them skip under Wine: Wine moves a folder's creation
// time with its last content change, where NTFS keeps it fixed, so such a folder no longer
// matches the stamp its preview took. The native build renames them.
bool foldersRenamable();

}  // namespace sqm::test
