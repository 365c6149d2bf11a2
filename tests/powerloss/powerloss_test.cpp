// Apply and undo lose the power at every durability call in turn (each fsync of a file or a
// folder) on a file system that keeps only what was flushed, and once more after the whole run.
// Whatever survives: no image is lost or damaged; undo on it brings back every image under its
// old name with its old bytes, mode and modification time; a further undo finds nothing to do;
// and the restored night itself survives the next power cut. The only traces allowed are the
// journal and temporary files.
//
// The same holds when writes are torn: every point is run again with the unflushed writes
// reaching the disk sector by sector in each of a few patterns, the file's new size durable. So
// the journal's last row can be zeros with its line end behind them, and the header backup's
// last record zeros, both of which undo must take as the unfinished end they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "change/apply.h"
#include "change/header_backup.h"
#include "change/undo_execute.h"
#include "child_process.h"
#include "flushed_only_fs.h"
#include "mounted_file_system.h"
#include "plan/naming.h"
#include "powerloss_night.h"
#include "support/temp_folder.h"
#include "support/night_tree.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::FlushedOnlyFileSystem;
using test::TornFile;
using test::TornWrites;
using Problems = std::vector<std::string>;

// How runThisProgram reports a child that the file system killed.
constexpr int killedExit = 128 + SIGKILL;

using Entry = test::NightEntry;
using Tree = test::NightTree;
using test::treeOf;

std::string octal(fs::perms mode) {
    std::ostringstream text;
    text << "0" << std::oct << static_cast<unsigned>(mode & fs::perms::mask);
    return text.str();
}

// What the user would notice about an image that came back different.
std::string differences(const Entry& was, const Entry& now) {
    std::string text;
    if (now.bytes != was.bytes) text += " bytes differ;";
    if (now.mtime != was.mtime) {
        const double seconds = std::chrono::duration<double>(now.mtime - was.mtime).count();
        text += " modification time " + std::string(seconds > 0 ? "+" : "") + std::to_string(seconds) + " s;";
    }
    if (now.mode != was.mode) text += " mode " + octal(now.mode) + " instead of " + octal(was.mode) + ";";
    return text;
}

bool isTemporary(const std::string& relative) { return test::isTemporaryFileName(relative); }

const std::string tornHeaderRepaired =
    "FITS-Header war nur teilweise geschrieben; urspruenglicher Header aus der Sicherung wiederhergestellt.";
using test::dataAfterHeader;

// A night made on the mounted file system and flushed whole, as a disk holds it after a quiet
// while.
class PowerCutNight {
public:
    explicit PowerCutNight(FlushedOnlyFileSystem& disk) {
        test::completePowerLossNight(night);
        disk.flushEverything();
        original = treeOf(night.root());
    }

    // The protocol, if its name survived.
    std::optional<fs::path> protocol() const {
        const std::vector<fs::path> found = test::protocolsBelow(night.root());
        if (found.empty()) return std::nullopt;
        return found.front();
    }

    bool isJournal(const std::string& relative) const {
        const std::optional<fs::path> written = protocol();
        const fs::path path = night.root() / relative;
        return written && (path == *written || path == headersPath(*written));
    }

    // Right after the cut: every original file is still there, under its old or its new name,
    // the images with their data unchanged (their headers may be the old or the new one).
    void checkNothingLostOrDamaged(Problems& problems) const {
        std::multiset<std::string> dataBefore, dataNow, othersBefore, othersNow;
        for (const auto& [name, entry] : original) {
            if (entry.isFolder) continue;
            if (isFitsFile(fs::path(name))) {
                dataBefore.insert(dataAfterHeader(entry.bytes));
            } else {
                othersBefore.insert(fs::path(name).filename().string() + ":" + entry.bytes);
            }
        }
        for (const auto& [name, entry] : treeOf(night.root())) {
            if (entry.isFolder || isTemporary(name) || isJournal(name)) continue;
            if (isFitsFile(fs::path(name))) {
                dataNow.insert(dataAfterHeader(entry.bytes));
            } else {
                othersNow.insert(fs::path(name).filename().string() + ":" + entry.bytes);
            }
        }
        if (dataNow != dataBefore) problems.push_back("right after the cut an image was lost, doubled or damaged");
        if (othersNow != othersBefore) problems.push_back("right after the cut the log was lost or changed");
    }

    // The original tree again, plus the journal and temporary files, which are collected.
    void checkOriginalBack(const std::string& when, Problems& problems, std::set<std::string>& leftovers) const {
        const Tree now = treeOf(night.root());
        for (const auto& [name, entry] : original) {
            const auto found = now.find(name);
            if (found == now.end()) {
                problems.push_back(when + ": " + name + " is not back under its old name");
            } else if (found->second != entry) {
                problems.push_back(when + ": " + name + ":" + differences(entry, found->second));
            }
        }
        for (const auto& [name, entry] : now) {
            if (original.count(name) != 0 || isJournal(name)) continue;
            if (isTemporary(name)) {
                leftovers.insert(name);
            } else {
                problems.push_back(when + ": left behind " + name);
            }
        }
    }

    test::Night night;
    Tree original;
};

// Starts the child with the file system set to cut the power at durability call k; a child
// that ends before that call loses the power right after it ended. Returns the call the power
// was cut at, with paths below the night's folder, or nothing when the whole run ended first.
std::optional<std::string> runChildCutAt(FlushedOnlyFileSystem& disk, std::uint64_t k, const PowerCutNight& run,
                                         const std::vector<fs::path>& arguments, Problems& problems) {
    disk.cutPowerAtDurabilityCall(k);
    const int exit = test::runThisProgram(arguments);
    std::string call = disk.cutCall();
    disk.cutPowerAtDurabilityCall(0);
    if (call.empty()) {
        if (exit != 0) problems.push_back("the whole run ended with " + std::to_string(exit));
        disk.cutPowerNow();
        return std::nullopt;
    }
    disk.forgetCachedState();
    if (exit != killedExit) problems.push_back("the child ended with " + std::to_string(exit) + ", not killed");
    const std::string nightFolder = run.night.root().filename().string();
    for (std::size_t at = call.find(nightFolder); at != std::string::npos; at = call.find(nightFolder)) {
        call.replace(at, nightFolder.size(), "<night>");
    }
    return call;
}

// Undo of the night's protocol on what survived, run to the end, then once more. Without a
// protocol, or with one that holds no row yet, undo has nothing to go by; then nothing may
// have changed, which the tree shows. Returns undo's refusal, if any.
// A header the cut left neither old nor new is repaired and reported, never silently: counted
// in tornHeaders.
std::string undoWhatSurvived(const PowerCutNight& run, Problems& problems, std::size_t& tornHeaders) {
    const std::optional<fs::path> protocol = run.protocol();
    if (!protocol) return "no protocol survived";
    try {
        const ApplyResult undone = executeUndo(*protocol);
        if (!undone.stopMessage.empty()) problems.push_back("undo stopped: " + undone.stopMessage);
        for (const PlanItem& entry : undone.items) {
            if (entry.status == ItemStatus::Restored && entry.note == tornHeaderRepaired) {
                ++tornHeaders;
                const std::string warning = entry.target.path().string() + ": " + tornHeaderRepaired;
                if (std::find(undone.warnings.begin(), undone.warnings.end(), warning) == undone.warnings.end()) {
                    problems.push_back("the torn header of " + entry.target.path().string() + " was repaired unreported");
                }
            }
            if (entry.status == ItemStatus::Restored) continue;
            problems.push_back("undo of " + fs::relative(entry.target, run.night.root()).generic_string() +
                               (entry.isHeaderRow ? " (header)" : "") + " failed: " + entry.note);
        }
        const ApplyResult again = executeUndo(*protocol);
        if (!again.items.empty()) {
            problems.push_back("a second undo still finds " + std::to_string(again.items.size()) + " entries");
        }
    } catch (const std::exception& error) {
        return std::string("undo refused: ") + error.what();
    }
    return {};
}

// After a cut: nothing lost, undo restores the original, and that survives one more cut.
// Returns undo's refusal, if any, to be reported.
std::string checkUndoRestores(FlushedOnlyFileSystem& disk, const PowerCutNight& run, Problems& problems,
                              std::set<std::string>& leftovers, std::size_t& tornHeaders) {
    run.checkNothingLostOrDamaged(problems);
    const std::string refusal = undoWhatSurvived(run, problems, tornHeaders);
    run.checkOriginalBack("after undo", problems, leftovers);
    disk.cutPowerNow();
    run.checkOriginalBack("after undo and one more power cut", problems, leftovers);
    if (!problems.empty() && !refusal.empty()) problems.push_back(refusal);
    return refusal;
}

// What every point of one run came to, reported once at the end.
class Findings {
public:
    explicit Findings(std::string run) : run_(std::move(run)) {}

    void add(const std::string& when, const Problems& problems, const std::set<std::string>& leftovers,
             const std::string& note) {
        ++points_;
        ++states_;
        if (!note.empty()) notes_.push_back(when + ": " + note);
        if (!leftovers.empty()) ++withLeftovers_;
        if (problems.empty()) return;
        failed_.push_back(when);
        std::string text = when + ":";
        for (const std::string& problem : problems) text += "\n    " + problem;
        ADD_FAILURE() << text;
    }

    // A power cut that found no unflushed write to tear, not run again.
    void addNothingToTear() { ++points_; }

    // Counts the states in which the journal's last row or the header backup's last record
    // reached the disk only in part.
    void countTorn(const std::vector<TornFile>& torn) {
        for (const TornFile& file : torn) {
            if (file.persistedSectors == file.unflushedSectors) continue;
            const fs::path path(file.path);
            if (path.extension() == ".headers") ++tornHeaderRecords_;
            if (path.extension() == ".csv" && path.filename().string().starts_with("Velmora_")) ++tornProtocolRows_;
        }
    }

    // Counts the images whose header undo found torn, repaired and reported.
    void countTornHeaders(std::size_t count) { tornImageHeaders_ += count; }

    std::size_t tornProtocolRows() const { return tornProtocolRows_; }
    std::size_t tornImageHeaders() const { return tornImageHeaders_; }
    std::size_t tornHeaderRecords() const { return tornHeaderRecords_; }

    void report(std::uint64_t calls) const {
        std::cout << run_ << ": " << calls << " durability calls, " << points_ << " power cuts";
        if (states_ != points_) std::cout << ", " << states_ << " states checked (at the others no write was unflushed)";
        if (tornProtocolRows_ != 0) std::cout << ", " << tornProtocolRows_ << " with the journal's last row torn";
        if (tornHeaderRecords_ != 0) std::cout << ", " << tornHeaderRecords_ << " with the last header record torn";
        if (tornImageHeaders_ != 0) std::cout << ", " << tornImageHeaders_ << " with an image's header torn";
        std::cout << ", " << withLeftovers_ << " left temporary files, " << failed_.size() << " failed\n";
        for (const std::string& note : notes_) std::cout << "  " << note << "\n";
        for (const std::string& when : failed_) std::cout << "  failed: " << when << "\n";
    }

private:
    std::string run_;
    std::size_t points_ = 0;
    std::size_t states_ = 0;
    std::size_t tornProtocolRows_ = 0;
    std::size_t tornHeaderRecords_ = 0;
    std::size_t tornImageHeaders_ = 0;
    std::size_t withLeftovers_ = 0;
    std::vector<std::string> notes_;
    std::vector<std::string> failed_;
};

// Cuts at durability call k = 1, 2, ... until a run ends before its call (that run is cut right
// after it ended); returns the number of durability calls of a whole run. Every call is tried.
template <typename AtCall>
std::uint64_t cutAtEveryDurabilityCall(const AtCall& atCall) {
    constexpr std::uint64_t enough = 1000;  // far more than a four-image night takes
    std::uint64_t k = 1;
    while (k < enough && atCall(k)) ++k;
    EXPECT_LT(k, enough) << "the run never finished";
    return k - 1;
}

std::string pointName(const std::string& run, std::uint64_t k, const std::optional<std::string>& cutCall) {
    if (!cutCall) return "power cut after the whole " + run;
    return "power cut at durability call " + std::to_string(k) + " of " + run + " (" + *cutCall + ")";
}

// Which run the power is cut in: the apply of a fresh night, or the undo of that apply.
enum class Run { apply, undo };

std::string nameOf(Run which) { return which == Run::apply ? "apply" : "undo"; }

// Prepares the run on a fresh night and returns the child's arguments. The apply before an
// undo has its own unflushed changes written back before the undo starts, as any system does
// within seconds, so every point belongs to the undo alone.
std::vector<fs::path> startRun(Run which, FlushedOnlyFileSystem& disk, const PowerCutNight& run) {
    if (which == Run::apply) return {"--apply", run.night.root()};
    const ApplyResult applied = applyPlan(run.night.preview(test::powerLossNightOptions(run.night.root())));
    EXPECT_EQ(applied.failed, 0u);
    disk.flushEverything();
    return {"--undo", applied.protocolPath};
}

// What one power cut came to: whether it came before the run's end, and the files it tore.
struct Cut {
    bool beforeTheEnd = false;
    std::vector<TornFile> torn;
};

// Cuts the run on a fresh night at durability call k, undoes what survived and adds the point,
// named with how, to findings.
Cut cutAndUndo(FlushedOnlyFileSystem& disk, Run which, std::uint64_t k, const std::string& how, Findings& findings) {
    Problems problems;
    std::set<std::string> leftovers;
    PowerCutNight run(disk);
    const std::vector<fs::path> arguments = startRun(which, disk, run);
    const auto cutCall = runChildCutAt(disk, k, run, arguments, problems);
    Cut cut{cutCall.has_value(), disk.tornFiles()};
    std::size_t tornHeaders = 0;
    const std::string note = checkUndoRestores(disk, run, problems, leftovers, tornHeaders);
    findings.add(pointName(nameOf(which), k, cutCall) + how, problems, leftovers, note);
    findings.countTornHeaders(tornHeaders);
    findings.countTorn(cut.torn);
    return cut;
}

// The patterns besides `lost`, which the tests that lose unflushed writes whole cover.
constexpr TornWrites tornPatterns[] = {TornWrites::onlyTheSize, TornWrites::firstSector, TornWrites::lastSector,
                                       TornWrites::everyOtherSector, TornWrites::allSectors};

// Cuts the run at every durability call under every torn-write pattern. Where the first pattern
// finds no unflushed write to tear, every pattern leaves what the run that loses unflushed
// writes whole leaves, so the others are not run there. Returns the findings per pattern, in
// the order of tornPatterns.
std::vector<Findings> cutEverywhereWithTornWrites(FlushedOnlyFileSystem& disk, Run which) {
    std::vector<Findings> findings;
    for (const TornWrites pattern : tornPatterns) {
        findings.emplace_back(nameOf(which) + ", " + std::string(test::describe(pattern)));
    }
    const std::uint64_t calls = cutAtEveryDurabilityCall([&](std::uint64_t k) {
        Cut first;
        for (std::size_t index = 0; index < std::size(tornPatterns); ++index) {
            if (index > 0 && first.torn.empty()) {
                findings[index].addNothingToTear();
                continue;
            }
            const TornWrites pattern = tornPatterns[index];
            disk.tearUnflushedWrites(pattern);
            const std::string how = ", " + std::string(test::describe(pattern)) + " reaching the disk";
            const Cut cut = cutAndUndo(disk, which, k, how, findings[index]);
            disk.tearUnflushedWrites(TornWrites::lost);
            if (index == 0) first = cut;
        }
        return first.beforeTheEnd;
    });
    for (const Findings& each : findings) each.report(calls);
    EXPECT_GT(calls, 20u);
    return findings;
}

using PowerLoss = test::OnFlushedOnlyFileSystem;

TEST_F(PowerLoss, ApplyCutAtAnyDurabilityCallIsUndoneToTheOriginalFiles) {
    Findings findings("apply");
    const std::uint64_t calls = cutAtEveryDurabilityCall(
        [&](std::uint64_t k) { return cutAndUndo(*disk, Run::apply, k, "", findings).beforeTheEnd; });
    findings.report(calls);
    EXPECT_GT(calls, 20u);
}

TEST_F(PowerLoss, UndoCutAtAnyDurabilityCallAndRunAgainRestoresTheOriginalFiles) {
    Findings findings("undo");
    const std::uint64_t calls = cutAtEveryDurabilityCall(
        [&](std::uint64_t k) { return cutAndUndo(*disk, Run::undo, k, "", findings).beforeTheEnd; });
    findings.report(calls);
    EXPECT_GT(calls, 20u);
}

// A torn journal row or header record is what the power leaves at the durability call that
// would have made it whole; the counts show the patterns reached those states at all.
TEST_F(PowerLoss, ApplyCutAtAnyDurabilityCallWithTornWritesIsUndoneToTheOriginalFiles) {
    const std::vector<Findings> findings = cutEverywhereWithTornWrites(*disk, Run::apply);
    for (std::size_t index = 0; index < findings.size(); ++index) {
        if (tornPatterns[index] == TornWrites::allSectors) continue;
        EXPECT_GT(findings[index].tornProtocolRows(), 0u) << test::describe(tornPatterns[index]);
        EXPECT_GT(findings[index].tornHeaderRecords(), 0u) << test::describe(tornPatterns[index]);
    }
    // A header written in place, torn between its first and its last sector. Whether a cut
    // meets the image's write depends on the order of the durability calls, which threads that
    // read ahead may vary, so the patterns that keep some sectors count together.
    std::size_t tornImageHeaders = 0;
    for (const Findings& each : findings) tornImageHeaders += each.tornImageHeaders();
    EXPECT_GT(tornImageHeaders, 0u);
}

TEST_F(PowerLoss, UndoCutAtAnyDurabilityCallWithTornWritesAndRunAgainRestoresTheOriginalFiles) {
    const std::vector<Findings> findings = cutEverywhereWithTornWrites(*disk, Run::undo);
    for (std::size_t index = 0; index < findings.size(); ++index) {
        if (tornPatterns[index] == TornWrites::allSectors) continue;
        EXPECT_GT(findings[index].tornProtocolRows(), 0u) << test::describe(tornPatterns[index]);
        // The old header put back in place, torn between its first and its last sector.
        if (tornPatterns[index] != TornWrites::onlyTheSize) {
            EXPECT_GT(findings[index].tornImageHeaders(), 0u) << test::describe(tornPatterns[index]);
        }
    }
}

}  // namespace
}  // namespace sqm
