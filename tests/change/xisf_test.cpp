// XISF images through the whole road: previewed from the first image's keywords, SQM written
// into its FITSKeyword elements in place, or, where the header has no room, by a copy with every
// block moved on; every data block untouched, and undo giving back every byte.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "change/apply.h"
#include "change/header_backup.h"
#include "change/undo_execute.h"
#include "image/image_header.h"
#include "support/night_fixture.h"
#include "support/night_tree.h"
#include "support/real_data.h"
#include "support/temp_folder.h"
#include "support/xisf_builder.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::itemFor;
using test::Night;
using test::readFile;
using test::snapshot;
using test::XisfLayout;

// A second log beside the night's, around the real INDI file's exposure.
void addIndiLog(const Night& night, RunOptions& options) {
    // Every minute has a different value, from 21.10 at 16:00 to 21.14 at 16:04, so the value an
    // image receives tells which time was looked up. The real image is expected to get 21.11, the
    // value at 16:01.
    std::string text = "date;time;mpsas\r\n";
    for (int minute = 0; minute <= 4; ++minute) {
        text += "13.03.2026;16:0" + std::to_string(minute) + ":00;21.1" + std::to_string(minute) + "\r\n";
    }
    const fs::path log = night.object() / "Indi" / "log.csv";
    test::writeFile(log, text);
    options.csvFiles.push_back(log);
}

TEST(XisfImages, GetSqmInTheirKeywordsWithEveryBlockIntactAndUndoRestoresEveryByte) {
    Night night;
    // The number sets the image's place in the night, and the expected value rises by 0.1 with
    // each step: 4 gives 20.9, 5 gives 21.0 and 6 gives 21.1.
    night.addXisfImage("Red/Red_0003.xisf", 4, XisfLayout::Nina);
    night.addXisfImage("Red/Red_0004.XISF", 5, XisfLayout::PixInsight);
    night.addXisfImage("Blue/Blue_0002.xisf", 6, XisfLayout::Indigo);
    // Not among the expected rows below, but it goes through the same preview, apply and undo, so
    // it must not fail and must come back unchanged.
    night.addCompressedImage("Blue/Blue_0003.fits.fz", 7);
    RunOptions options = night.options();
    // An empty path means there is no real data on this machine. The test then runs with the built
    // images alone.
    const fs::path real = test::realDataFolder();
    const bool withReal = !real.empty();
    if (withReal) {
        fs::create_directories(night.object() / "Indi");
        const fs::path copy = night.object() / "Indi" / "indi_0001.xisf";
        fs::copy_file(real / "xisf" / "mountwizzard4_test.xisf", copy);
        fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);  // the shared file is read-only
        // Whole seconds, as stamps see them: a restored header gets back the time its stamp held.
        fs::last_write_time(copy, std::chrono::time_point_cast<std::chrono::seconds>(fs::last_write_time(copy)));
        addIndiLog(night, options);
    }
    // Must come after every file is added and before apply, since undo is measured against this
    // state at the end.
    const test::Snapshot before = snapshot(night.object());

    options.renameFolders = false;  // the folders' renames are not this test's subject
    const Plan plan = night.preview(options);
    struct Expected {
        const char* file;
        const char* target;
        const char* sqm;
    };
    // The file name has two decimals, while the keyword drops trailing zeros but keeps the point:
    // 21 becomes 21.00 in the name and "21." in the header. The extension keeps its upper case.
    std::vector<Expected> expected{{"Red/Red_0003.xisf", "Red_0003_SQM_20.90.xisf", "20.9"},
                                   {"Red/Red_0004.XISF", "Red_0004_SQM_21.00.XISF", "21."},
                                   {"Blue/Blue_0002.xisf", "Blue_0002_SQM_21.10.xisf", "21.1"}};
    if (withReal) expected.push_back({"Indi/indi_0001.xisf", "indi_0001_SQM_21.11.xisf", "21.11"});
    for (const Expected& e : expected) {
        const PlanItem& planned = itemFor(plan.items, night.path(e.file));
        ASSERT_EQ(planned.status, ItemStatus::Ready) << e.file << ": " << planned.note;
        EXPECT_TRUE(planned.notPlainFits);
        EXPECT_EQ(planned.target.filename(), fs::path(e.target));
        EXPECT_EQ(planned.timeKeyword, "FITSKeyword DATE-OBS + EXPTIME/2");
    }

    const ApplyResult applied = applyPlan(plan);
    for (const PlanItem& item : applied.items) {
        // Goes through all items first so that each failure is printed with its note, before the
        // ASSERT below ends the test on the mere count.
        EXPECT_NE(item.status, ItemStatus::Failed) << item.source << ": " << item.note;
    }
    ASSERT_EQ(applied.failed, 0u) << applied.stopMessage;
    for (const Expected& e : expected) {
        const std::string original = before.at(e.file).bytes;
        // The image was renamed but its folder was not, so the new name is looked for in the old
        // folder.
        const std::string written = readFile(night.path(e.file).parent_path() / e.target);
        EXPECT_EQ(test::xisfKeywordValue(written, "SQM"), e.sqm) << e.file;
        ASSERT_EQ(written.size(), original.size()) << e.file << ": written in place";
        const std::uint64_t span = imageHeaderLength(original);
        // Header and file keep their lengths, so the data begins at the same offset in both
        // versions and the tails can be compared directly.
        EXPECT_EQ(imageHeaderLength(written), span);
        EXPECT_EQ(written.substr(span), original.substr(span)) << e.file << ": every block the same bytes";
    }
    // Fifteen bytes are three for the UTF-8 byte order mark and twelve for the quoted VELMORA_V4.
    EXPECT_EQ(readFile(applied.protocolPath).substr(0, 15), "\xEF\xBB\xBF\"VELMORA_V4\"");

    const ApplyResult undone = executeUndo(applied.protocolPath);
    for (const PlanItem& item : undone.items) {
        EXPECT_NE(item.status, ItemStatus::Failed) << item.source << ": " << item.note;
    }
    EXPECT_EQ(undone.failed, 0u) << undone.stopMessage;
    // With folder renames off, the protocol and its backup lie inside the object folder. They are
    // taken out first, because before was recorded without them.
    EXPECT_EQ(test::withoutJournals(snapshot(night.object()), night.object(), applied.protocolPath), before);
}

// Every attachment location of an XISF file, read by a plain pattern, in document order.
std::vector<std::pair<std::uint64_t, std::uint64_t>> locationsOf(const std::string& file) {
    static const std::regex pattern("location=\"attachment:([0-9]+):([0-9]+)\"");
    // Only the XML part is searched, so bytes inside a data block cannot be mistaken for a
    // location.
    const std::string xml = test::xisfXml(file);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> found;
    for (auto at = std::sregex_iterator(xml.begin(), xml.end(), pattern); at != std::sregex_iterator(); ++at) {
        // The first number is the block's position in the file and the second its length:
        // attachment:4096:1000 becomes the pair 4096, 1000.
        found.emplace_back(std::stoull((*at)[1]), std::stoull((*at)[2]));
    }
    return found;
}

TEST(XisfImages, AHeaderThatOutgrowsItsRoomMovesEveryBlockOnAndUndoGivesBackEveryByte) {
    struct Grown {
        const char* file;
        XisfLayout layout;
        // The distance the blocks move must be a multiple of this number. With 1024, a move of
        // 2048 passes and one of 1500 does not.
        std::uint64_t unit;
        const char* sqm;
    };
    const std::vector<Grown> grown{{"Red/Red_0003.xisf", XisfLayout::Nina, 1024, "20.9"},
                                   {"Red/Red_0004.xisf", XisfLayout::PixInsight, 4096, "21."},
                                   {"Blue/Blue_0002.xisf", XisfLayout::Indigo, 2880, "21.1"},
                                   {"Blue/Blue_0003.xisf", XisfLayout::Tight, 4096, "21.2"}};
    Night night;
    int minute = 4;
    // minute runs from 4 to 7 across the list, which leads to the expected values 20.9, 21.0, 21.1
    // and 21.2. Changing the order of the entries therefore changes the values they must expect.
    for (const Grown& g : grown) night.addXisfImage(g.file, minute++, g.layout, Night::XisfRoom::HeaderMustGrow);
    const test::Snapshot before = snapshot(night.object());
    RunOptions options = night.options();
    options.renameFolders = false;
    // With neither files nor folders renamed, each image can be read under its old path after
    // apply, and its header is the one thing that changes.
    options.renameFiles = false;

    const Plan plan = night.preview(options);
    for (const Grown& g : grown) {
        const PlanItem& planned = itemFor(plan.items, night.path(g.file));
        EXPECT_EQ(planned.status, ItemStatus::Ready) << g.file << ": " << planned.note;
    }
    const ApplyResult applied = applyPlan(plan);
    ASSERT_EQ(applied.failed, 0u) << applied.stopMessage;
    for (const Grown& g : grown) {
        const std::string original = before.at(g.file).bytes;
        const std::string written = readFile(night.path(g.file));
        EXPECT_EQ(test::xisfKeywordValue(written, "SQM"), g.sqm) << g.file;
        // Has to hold before the subtraction below, which is unsigned and would wrap to a huge
        // number if the file had become smaller.
        ASSERT_GT(written.size(), original.size()) << g.file;
        const std::uint64_t delta = written.size() - original.size();
        EXPECT_EQ(delta % g.unit, 0u) << g.file << ": moved by " << delta;
        const auto was = locationsOf(original);
        const auto now = locationsOf(written);
        ASSERT_EQ(was.size(), 3u) << g.file;
        ASSERT_EQ(now.size(), was.size()) << g.file;
        for (std::size_t i = 0; i < was.size(); ++i) {
            // All blocks move by the same distance, so the gaps between them stay as they were. A
            // block that was at 4096 is at 8192 after a move of 4096.
            EXPECT_EQ(now[i].first, was[i].first + delta) << g.file << " block " << i;
            // Each block is read from the place its own header names, old and new, so this fails
            // if the data moved and the XML did not follow, or the other way round.
            EXPECT_EQ(written.substr(now[i].first, now[i].second), original.substr(was[i].first, was[i].second))
                << g.file << " block " << i << ": the same bytes";
        }
        // Compares the whole rest of the file, including the bytes between the blocks and behind
        // the last one, which no location covers.
        EXPECT_EQ(written.substr(imageHeaderLength(written)), original.substr(imageHeaderLength(original)))
            << g.file << ": everything from the first block on only shifted";
        // Updated is the status of an image whose header was written and whose name stayed.
        EXPECT_EQ(itemFor(applied.items, night.path(g.file)).status, ItemStatus::Updated);
    }

    const ApplyResult undone = executeUndo(applied.protocolPath);
    for (const PlanItem& item : undone.items) {
        EXPECT_EQ(item.status, ItemStatus::Restored) << item.source << ": " << item.note;
    }
    EXPECT_EQ(undone.failed, 0u) << undone.stopMessage;
    EXPECT_EQ(test::withoutJournals(snapshot(night.object()), night.object(), applied.protocolPath), before);
}

// The copy is refused as the in-place write is when the image changed since the preview; the
// image stays as it was and nothing is left beside it.
// Images copied from read-only media stay read-only; such an XISF image is left as it was,
// and its row speaks of its own format.
TEST(XisfImages, AWriteProtectedImageIsLeftAsItWasAndItsRowNamesTheXisfHeader) {
    Night night;
    night.addXisfImage("Red/Red_0003.xisf", 4, XisfLayout::PixInsight);
    // The options are left unchanged, with file renames on, because the test must show that a
    // refused header also holds back the rename.
    const RunOptions options = night.options();
    const Plan plan = night.preview(options);
    const fs::path image = night.path("Red/Red_0003.xisf");
    const std::string before = readFile(image);
    // Removes all three write permissions, after the preview has read the image, so it is apply
    // that meets the protection.
    fs::permissions(image, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    const ApplyResult result = applyPlan(plan);

    const PlanItem& row = itemFor(result.items, image);
    EXPECT_EQ(row.status, ItemStatus::Failed);
    EXPECT_EQ(row.note, "Datei ist schreibgeschuetzt; XISF-Header bleibt unveraendert. Die Datei wurde auch nicht "
                        "umbenannt, damit Name und XISF-Header zusammenpassen.");
    // Not renamed, though its folders were.
    int found = 0;
    // The folders around the image were renamed, so its old path no longer leads to it and the
    // whole night is searched instead.
    for (const auto& entry : fs::recursive_directory_iterator(night.root())) {
        if (entry.path().filename() != image.filename()) continue;
        ++found;
        EXPECT_EQ(readFile(entry.path()), before);
    }
    // The search went by the old file name, so exactly one hit shows that the image was neither
    // renamed nor left with a second copy.
    EXPECT_EQ(found, 1);
}

TEST(XisfImages, AGrowingImageChangedSinceThePreviewIsLeftAsItWas) {
    Night night;
    night.addXisfImage("Red/Red_0003.xisf", 4, XisfLayout::PixInsight, Night::XisfRoom::HeaderMustGrow);
    RunOptions options = night.options();
    options.renameFolders = false;
    options.renameFiles = false;
    const Plan plan = night.preview(options);
    std::string changed = readFile(night.path("Red/Red_0003.xisf"));
    // Flips one bit in the last byte, far from the header. The size stays the same, so the size
    // alone cannot give the change away.
    changed.back() = static_cast<char>(changed.back() ^ 1);
    test::writeFile(night.path("Red/Red_0003.xisf"), changed);
    // Taken after the change, because the edited image is what apply has to leave alone, not the
    // one the preview saw.
    const test::Snapshot before = snapshot(night.object());

    const ApplyResult applied = applyPlan(plan);
    const PlanItem& item = itemFor(applied.items, night.path("Red/Red_0003.xisf"));
    EXPECT_EQ(item.status, ItemStatus::Failed);
    EXPECT_FALSE(item.headerWritten);
    const test::Snapshot after = snapshot(night.object());
    EXPECT_EQ(after.at("Red/Red_0003.xisf"), before.at("Red/Red_0003.xisf"));
    // A growing header is written through a copy of the image, so a refused write must not leave
    // that temporary file in any of the folders.
    for (const auto& [name, state] : after) EXPECT_FALSE(test::isTemporaryFileName(name)) << name;
}

}  // namespace
}  // namespace sqm
