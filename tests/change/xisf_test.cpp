// XISF images through the whole road: previewed from the first image's keywords, SQM written
// into its FITSKeyword elements in place, every data block untouched, and undo giving back every
// byte; an image whose header has no room for the keyword is refused and left as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "change/apply.h"
#include "change/header_backup.h"
#include "change/undo_execute.h"
#include "image/image_header.h"
#include "support/night_fixture.h"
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
    night.addXisfImage("Red/Red_0003.xisf", 4, XisfLayout::Nina);
    night.addXisfImage("Red/Red_0004.XISF", 5, XisfLayout::PixInsight);
    night.addXisfImage("Blue/Blue_0002.xisf", 6, XisfLayout::Indigo);
    night.addCompressedImage("Blue/Blue_0003.fits.fz", 7);
    RunOptions options = night.options();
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
    const test::Snapshot before = snapshot(night.object());

    options.renameFolders = false;  // the folders' renames are not this test's subject
    const Plan plan = night.preview(options);
    struct Expected {
        const char* file;
        const char* target;
        const char* sqm;
    };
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
        EXPECT_NE(item.status, ItemStatus::Failed) << item.source << ": " << item.note;
    }
    ASSERT_EQ(applied.failed, 0u) << applied.stopMessage;
    for (const Expected& e : expected) {
        const std::string original = before.at(e.file).bytes;
        const std::string written = readFile(night.path(e.file).parent_path() / e.target);
        EXPECT_EQ(test::xisfKeywordValue(written, "SQM"), e.sqm) << e.file;
        ASSERT_EQ(written.size(), original.size()) << e.file << ": written in place";
        const std::uint64_t span = imageHeaderLength(original);
        EXPECT_EQ(imageHeaderLength(written), span);
        EXPECT_EQ(written.substr(span), original.substr(span)) << e.file << ": every block the same bytes";
    }
    EXPECT_EQ(readFile(applied.protocolPath).substr(0, 15), "\xEF\xBB\xBF\"VELMORA_V4\"");

    const ApplyResult undone = executeUndo(applied.protocolPath);
    for (const PlanItem& item : undone.items) {
        EXPECT_NE(item.status, ItemStatus::Failed) << item.source << ": " << item.note;
    }
    EXPECT_EQ(undone.failed, 0u) << undone.stopMessage;
    EXPECT_EQ(test::withoutJournals(snapshot(night.object()), night.object(), applied.protocolPath), before);
}

TEST(XisfImages, AHeaderWithoutRoomForTheKeywordIsRefusedInThePreviewAndLeftAsItWas) {
    Night night;
    night.addXisfImage("Red/Red_0003.xisf", 4, XisfLayout::Tight);
    const test::Snapshot before = snapshot(night.object());
    RunOptions options = night.options();
    options.renameFolders = false;
    options.renameFiles = false;
    const Plan plan = night.preview(options);
    const PlanItem& planned = itemFor(plan.items, night.path("Red/Red_0003.xisf"));
    EXPECT_EQ(planned.status, ItemStatus::Failed);
    EXPECT_NE(planned.note.find("SQM passt nicht vor den ersten Datenblock"), std::string::npos) << planned.note;

    const ApplyResult applied = applyPlan(plan);
    EXPECT_EQ(itemFor(applied.items, night.path("Red/Red_0003.xisf")).status, ItemStatus::Failed);
    EXPECT_EQ(readFile(night.path("Red/Red_0003.xisf")), before.at("Red/Red_0003.xisf").bytes);
}

}  // namespace
}  // namespace sqm
