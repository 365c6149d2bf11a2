// Names with umlauts, accents, CJK characters and emoji (four-byte UTF-8, surrogate pairs in
// UTF-16) in the object folder, the filter folders, the images and the log: previewed, applied
// and undone through the whole core, and shown by the real velmora program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/utf8.h"
#include "hostile_night.h"
#include "plan/preview.h"
#include "run_program.h"
#include "support/fits_builder.h"

namespace sqm::test {
namespace {

namespace fs = std::filesystem;

// Serves both as the path on disk and as the start of the expected new name, so the two cannot
// drift apart.
const std::string object = "Orion_Nébuleuse_猎户座_🌌";

// One image and the name its reading must give it: minute 1 matches 20.6, which is printed with
// two decimals as "_SQM_20.60" before the extension.
struct UnicodeImage {
    std::string relative;  // below the object folder
    int minute;
    std::string newName;
};

// Readings 20.6, 20.7, 20.8 and 20.7: every folder mean is exact enough to print as written.
const UnicodeImage images[] = {
    {"Grün_ÄÖÜß/Bild_äöü_0001.fits", 1, "Bild_äöü_0001_SQM_20.60.fits"},
    {"Rouge_éèçà/Étoile_0002.fits", 2, "Étoile_0002_SQM_20.70.fits"},
    {"赤フィルター/星雲_0003.fits", 3, "星雲_0003_SQM_20.80.fits"},
    {"🔴_Rot/🌟_0004.fits", 2, "🌟_0004_SQM_20.70.fits"},
};

class UnicodeNames : public ::testing::Test {
protected:
    HostileNight night{"Messdaten_ß/Protokoll_ö.csv"};
    // Initialised through night, so it must stay declared after it. GoogleTest builds a new
    // fixture for each test, which gives each one its own folder and log.
    fs::path objectFolder = night.at(object);

    void SetUp() override {
        for (const UnicodeImage& image : images) night.addImage(object + "/" + image.relative, image.minute);
    }
};

TEST_F(UnicodeNames, ArePlannedAppliedAndUndoneByteForByte) {
    RunOptions options = night.options(objectFolder);
    options.renameFolders = foldersRenamable();
    const Tree before = treeOf(night.root());

    const Plan plan = buildPreview(options, {});
    // Four images, then four filter folders and the object folder when folders can be renamed.
    ASSERT_EQ(plan.items.size(), foldersRenamable() ? 4u + 5u : 4u);
    for (const UnicodeImage& image : images) {
        // Looked up by source path, so the test does not depend on how names in different scripts
        // sort.
        const auto item = std::find_if(plan.items.begin(), plan.items.end(), [&](const PlanItem& candidate) {
            return candidate.source == night.at(object + "/" + image.relative);
        });
        ASSERT_NE(item, plan.items.end()) << image.relative;
        EXPECT_EQ(item->status, ItemStatus::Ready) << item->note;
        // Compared as UTF-8 text, so a character lost or replaced on the way through the
        // platform's path type would show.
        EXPECT_EQ(toUtf8(item->target.filename()), image.newName);
        EXPECT_TRUE(item->note.ends_with(" FITS-Header: SQM schreiben/aktualisieren. CSV: Protokoll_ö.csv"))
            << item->note;
    }
    if (foldersRenamable()) {
        // The mean over all four images: (20.6 + 20.7 + 20.8 + 20.7) / 4 = 20.70.
        EXPECT_EQ(toUtf8(plan.items.back().target.filename()), object + "_SQM_20.70");
        EXPECT_EQ(plan.items.back().note, "Hauptordner: Gesamt-Mittel aus 4 Aufnahme(n); 0 ohne gueltige Zuordnung.");
    }

    const RoundTrip trip = applyThenUndo(plan, night.root());
    EXPECT_EQ(failures(trip.applied.items), "");
    EXPECT_EQ(trip.applied.stopMessage, "");
    EXPECT_EQ(trip.applied.succeeded, plan.items.size());
    // The protocol lies beside the object folder when that folder is itself renamed, and inside it
    // when the folders keep their names.
    EXPECT_EQ(trip.applied.protocolPath.parent_path(), foldersRenamable() ? night.root() : objectFolder);
    const std::string renamedObject = foldersRenamable() ? object + "_SQM_20.70" : object;
    const std::string renamedFilter = foldersRenamable() ? "🔴_Rot_SQM_20.70" : "🔴_Rot";
    // Minute 2 reads 20.7, and this filter folder holds no other image, so the folder and the file
    // get the same suffix. The key uses "/" on every platform, as treeOf writes it.
    const auto emojiImage = trip.afterApply.find(renamedObject + "/" + renamedFilter + "/🌟_0004_SQM_20.70.fits");
    ASSERT_NE(emojiImage, trip.afterApply.end()) << treeDifference(before, trip.afterApply);
    // Shows that the apply wrote the reading into the header as well as into the name.
    EXPECT_NE(emojiImage->second.bytes.find("SQM     = "), std::string::npos);

    EXPECT_EQ(failures(trip.undone.items), "");
    EXPECT_EQ(trip.undone.stopMessage, "");
    // Every image's header and name, and every folder's name.
    EXPECT_EQ(trip.undone.succeeded, foldersRenamable() ? 4u + 4u + 5u : 4u + 4u);
    // Equal trees mean equal bytes and modification times too, so the undo must restore the
    // headers and the files' times along with the names.
    EXPECT_EQ(treeDifference(before, treeOf(night.root())), "");
}

TEST_F(UnicodeNames, AreShownByTheCommandLinePreviewWhichChangesNothing) {
    // A folder apart from the night's own, so that whatever the run leaves in it cannot appear in
    // the tree compared at the end.
    const TempFolder scratch;
    const Tree before = treeOf(night.root());

    const ProgramResult result =
        runVelmora({"preview", "--csv", toUtf8(night.log()), "--folder", toUtf8(objectFolder), "--csv-time", "utc",
                    "--fits-time", "utc"},
                   scratch.path());

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Three new image names, one filter folder and the renamed object folder cover umlauts, CJK
    // characters and emoji in the program's output. The folder rename is expected here on every
    // platform, since a preview renames nothing on disk.
    for (const std::string& shown : {std::string("星雲_0003_SQM_20.80.fits"), std::string("🌟_0004_SQM_20.70.fits"),
                                     std::string("Bild_äöü_0001_SQM_20.60.fits"), std::string("赤フィルター"),
                                     object + "_SQM_20.70"}) {
        EXPECT_NE(result.out.find(shown), std::string::npos) << shown << "\n" << result.out;
    }
    EXPECT_EQ(treeDifference(before, treeOf(night.root())), "");
}

}  // namespace
}  // namespace sqm::test
