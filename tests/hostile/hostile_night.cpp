/*
 * Builds the scratch folder the tests run on and records its state before and after a run. A
 * HostileNight writes its log when constructed, and an image's minute then picks the log row it
 * matches, so minute 3 falls on the reading 20.8. A test takes treeOf before it applies anything,
 * passes the plan to applyThenUndo and compares trees with treeDifference, where empty text means
 * equal. One name check decides what treeOf drops and runFilesBelow collects.
 */
#include "hostile_night.h"

#include <cstdio>
#include <sstream>

#include "base/utf8.h"
#include "change/apply.h"
#include "change/undo_execute.h"
#include "files/stamp.h"
#include "support/fits_builder.h"

namespace sqm::test {

namespace fs = std::filesystem;

namespace {

bool isRunFile(const fs::path& path) {
    const std::string name = toUtf8(path.filename());
    return name.starts_with("Velmora_") || name.starts_with(".Velmo-");
}

}  // namespace

Tree treeOf(const fs::path& folder) {
    Tree tree;
    for (auto walk = fs::recursive_directory_iterator(folder); walk != fs::recursive_directory_iterator(); ++walk) {
        const fs::path& path = walk->path();
        if (isRunFile(path)) continue;
        EntryState state;
        // Asks about the entry itself: fs::status would follow a link, so a link to a folder would
        // count as a folder and a dangling one as not found.
        const fs::file_status status = fs::symlink_status(path);
        if (fs::is_symlink(status)) {
            state.kind = EntryState::Kind::link;
            state.bytes = toUtf8(fs::read_symlink(path));
        } else if (fs::is_directory(status)) {
            state.kind = EntryState::Kind::folder;
        } else if (fs::is_regular_file(status)) {
            state.kind = EntryState::Kind::file;
            state.bytes = readFile(path);
            state.mtime = fs::last_write_time(path);
        }
        // Lexically: the entry may be a link, which must not be resolved.
        const std::u8string name = path.lexically_relative(folder).generic_u8string();
        tree[std::string(name.begin(), name.end())] = std::move(state);
    }
    return tree;
}

std::string treeDifference(const Tree& expected, const Tree& actual) {
    std::ostringstream text;
    for (const auto& [name, state] : expected) {
        const auto other = actual.find(name);
        if (other == actual.end()) text << "missing: " << name << "\n";
        else if (!(other->second == state)) text << "changed: " << name << "\n";
    }
    for (const auto& [name, state] : actual) {
        // Names in both trees were compared above, so a renamed file shows up as one "missing" and
        // one "added" line.
        if (!expected.contains(name)) text << "added: " << name << "\n";
    }
    return text.str();
}

std::vector<fs::path> runFilesBelow(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (isRunFile(entry.path())) found.push_back(entry.path());
    }
    return found;
}

std::string imageBytes(int minute) {
    char dateObs[32];
    std::snprintf(dateObs, sizeof dateObs, "2024-06-10T21:%02d:00", minute);
    return fitsImage({card("DATE-OBS", fitsString(dateObs)), card("EXPTIME", "0")});
}

// The path of log_ is built from root(), so temp_ must stay declared before log_ in the class.
HostileNight::HostileNight(const std::string& logRelative) : log_(at(logRelative)) {
    std::string text = "date;time;mpsas\r\n";
    for (int minute = 0; minute <= 10; ++minute) {
        char row[64];
        // Dividing by 10.0 keeps the tenths: minute 3 gives "10.06.2024;21:03:00;20.8".
        std::snprintf(row, sizeof row, "10.06.2024;21:%02d:00;%.1f\r\n", minute, 20.5 + minute / 10.0);
        text += row;
    }
    writeFile(log_, text);
}

fs::path HostileNight::at(const std::string& relative) const {
    fs::path result = root() / u8path(relative);
    result.make_preferred();
    return result;
}

fs::path HostileNight::addImage(const std::string& relative, int minute) const {
    const fs::path image = at(relative);
    writeFile(image, imageBytes(minute));
    // Whole seconds, as stamps see them, so a restored header gets back exactly this time.
    const std::int64_t morningAfter = 1718092800 + minute;  // 2024-06-11 08:00 UTC
    // The minute counts as seconds here, so images of minutes 1 and 2 get modification times one
    // second apart. The sum is moved from the Unix epoch to the file clock's and then scaled to
    // nanoseconds.
    setModificationTime(image, (morningAfter - fileClockEpochOffset) * 1'000'000'000);
    return image;
}

RunOptions HostileNight::options(const fs::path& objectFolder) const {
    RunOptions options;
    options.csvFiles = {log_};
    options.objectFolders = {objectFolder};
    options.csvTimeBase = TimeBase::Utc;
    options.fitsTimeBase = FitsTimeBase::Utc;
    return options;
}

std::string failures(const std::vector<PlanItem>& items) {
    std::string text;
    for (const PlanItem& item : items) {
        if (item.status == ItemStatus::Failed) text += toUtf8(item.source) + ": " + item.note + "\n";
    }
    return text;
}

RoundTrip applyThenUndo(const Plan& plan, const fs::path& root) {
    RoundTrip trip;
    trip.applied = applyPlan(plan);
    // The snapshot has to come between the two calls, because the undo puts the names and headers
    // back. The undo finds its work through the protocol path that the apply reported.
    trip.afterApply = treeOf(root);
    trip.undone = executeUndo(trip.applied.protocolPath);
    return trip;
}

bool foldersRenamable() { return !runningUnderWine(); }

}  // namespace sqm::test
