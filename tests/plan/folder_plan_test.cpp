/*
 * Writes small trees of FITS images to disk, hands buildFolderPlan a plan that holds only options
 * and log readings, and checks the items it returns. Images come first, in path order, and when
 * folders are to be renamed a row for each tallied folder follows, the object folder last.
 * planWith turns folder renaming off, so a test about folder rows has to switch it on before it
 * calls build. Files must be on disk before build runs, since names, headers and clashes are read
 * from there. Notes are compared as whole texts, wording included.
 */
#include "plan/folder_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "base/packed_bytes.h"
#include "fits/primary_header.h"
#include "plan/naming.h"
#include "preview_fixture.h"

namespace sqm::test {
namespace {

class FolderPlan : public PreviewFixture {
protected:
    // A plan whose log (never read here) holds the given (instant, value) readings.
    Plan planWith(const std::vector<std::pair<double, double>>& readings) {
        // With folder renaming off the result holds image items alone, so a test can count its
        // images by items.size(). The readings are stored in the order given; the tests here list
        // them by rising time.
        Plan plan;
        plan.options = options({}, {});
        plan.options.renameFolders = false;
        // Items name the log of their reading: csvFile must be this path, and the notes that
        // mention a log end in "CSV: night.csv".
        plan.measurements.sources = {root() / "night.csv"};
        for (const auto& [utc, mpsas] : readings) plan.measurements.readings.push_back({utc, mpsas, "", 0});
        return plan;
    }

    std::vector<PlanItem> build(const Plan& plan, const fs::path& folder) {
        // The empty callback asks for no progress reports, and 0 says that no images were counted
        // in earlier folders.
        return buildFolderPlan(plan, folder, {}, 0);
    }
};

struct NearestCase {
    const char* name;
    const char* dateObs;
    double readingTime;
    // Seconds between exposure and reading, without a sign: 19:50 against the 20:00 reading gives
    // 600, not -600.
    double gap;
};

// The readings lie at 20:00 and 20:02. An exposure at 20:01:00 is 60 s from both and takes the
// earlier; half a second later the distances are 60.5 and 59.5, so the later one wins. Exposures
// before the first or after the last reading take that end reading.
TEST_F(FolderPlan, MatchesTheNearestReadingAndGivesATieToTheEarlierOne) {
    const Plan plan = planWith({{eightPm, 20.10}, {eightPm + 120, 20.20}});
    const NearestCase cases[] = {
        {"tie.fits", "2024-02-01T20:01:00", eightPm, 60},
        {"later.fits", "2024-02-01T20:01:00.5", eightPm + 120, 59.5},
        {"before.fits", "2024-02-01T19:50:00", eightPm, 600},
        {"after.fits", "2024-02-01T20:10:00", eightPm + 120, 480},
        {"exact.fits", "2024-02-01T20:02:00", eightPm + 120, 0},
    };
    for (const NearestCase& c : cases) writeImage(fs::path("Obj") / c.name, c.dateObs);

    const std::vector<PlanItem> items = build(plan, root() / "Obj");

    ASSERT_EQ(items.size(), std::size(cases));
    for (const NearestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Looked up by path, because the items come back in path order and not in the order of the
        // table.
        const PlanItem& item = itemFor(items, root() / "Obj" / c.name);
        EXPECT_TRUE(item.hasReading);
        EXPECT_EQ(item.readingTime, c.readingTime);
        EXPECT_EQ(item.sqm, c.readingTime == eightPm ? 20.10 : 20.20);
        EXPECT_DOUBLE_EQ(item.gap, c.gap);
        EXPECT_EQ(item.csvFile, root() / "night.csv");
        EXPECT_EQ(item.status, ItemStatus::Ready);
        EXPECT_EQ(item.timeKeyword, "DATE-OBS (HDU 0)");
        EXPECT_EQ(item.target, fileTargetPath(item.source, item.sqm));
    }
}

struct GapCase {
    // Seconds from the exposure to the reading; negative when the reading was taken before the
    // image.
    double offset;
    ItemStatus status;
};

// The maximum is 1000 s. Half a microsecond more still passes, so rounding in the time arithmetic
// cannot reject a gap that sits on the limit, while 10 ms more is skipped. Both signs are tried
// because the limit applies to the distance.
TEST_F(FolderPlan, AcceptsAGapUpToTheMaximumPlusOneMicrosecond) {
    const double exposure = eightPm + 60;
    const GapCase cases[] = {
        {1000, ItemStatus::Ready},
        {1000.0000005, ItemStatus::Ready},
        {-1000.0000005, ItemStatus::Ready},
        {1000.01, ItemStatus::Skipped},
        {-1000.01, ItemStatus::Skipped},
    };
    writeImage("Obj/a.fits", "2024-02-01T20:01:00");
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.offset);
        const std::vector<PlanItem> items = build(planWith({{exposure + c.offset, 21.5}}), root() / "Obj");
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].status, c.status);
        // The nearest reading is reported even when it is too far away, so hasReading alone does
        // not mean that the value counts; the gap has to be checked as well.
        EXPECT_TRUE(items[0].hasReading);
        if (c.status == ItemStatus::Skipped) {
            EXPECT_TRUE(items[0].target.empty());
            EXPECT_TRUE(items[0].header.empty());
            // The gap of 1000.01 s is shown with one decimal, so it reads like the maximum itself
            // although it lies beyond it.
            EXPECT_EQ(items[0].note, "Messwert zu weit entfernt: 1000.0 s (Maximum 1000.0 s). CSV: night.csv");
        } else {
            EXPECT_FALSE(items[0].target.empty());
        }
    }
}

TEST_F(FolderPlan, ListsOnlyRegularFitsFilesInElementWisePathOrder) {
    Plan plan = planWith({{eightPm, 20.5}});
    plan.options.includeSubfolders = true;
    const std::string at = "2024-02-01T20:00:00";
    // Endings count in either case, as B.fts and IMAGE.FITS show, but only as the last extension:
    // image.fits.gz stays out like notes.txt.
    for (const char* name : {"b.fits", "B.fts", "IMAGE.FITS", "a b.fit", "a/z.fits", "image.fits.gz", "notes.txt"}) {
        writeImage(fs::path("Obj") / name, at);
    }
    // A folder with an image's name must not be taken for an image.
    fs::create_directories(root() / "Obj" / "x.fits");
    writeImage("Elsewhere/outside.fits", at);
    // One link leads to a file inside the tree, the other to a folder outside it; neither may add
    // an item, or b.fits would appear twice and outside.fits would slip in. The second link is
    // tried only if the first could be made.
    const bool linked = makeSymlink(root() / "Obj" / "b.fits", root() / "Obj" / "link.fits", false) &&
                        makeSymlink(root() / "Elsewhere", root() / "Obj" / "linked", true);

    const std::vector<PlanItem> items = build(plan, root() / "Obj");

    // Element by element, upper case before lower case, and "a" before "a b.fit" because a
    // prefix comes first (as whole texts "a b.fit" would sort before "a/z.fits").
    std::vector<fs::path> sources;
    for (const PlanItem& item : items) sources.push_back(item.source);
    const fs::path obj = root() / "Obj";
    EXPECT_EQ(sources, (std::vector<fs::path>{obj / "B.fts", obj / "IMAGE.FITS", obj / "a" / "z.fits",
                                               obj / "a b.fit", obj / "b.fits"}));
    // The expected list is the same with or without links, so a system that refuses them still
    // runs the rest of the test.
    if (!linked) std::cout << "[ INFO ] symbolic links cannot be created here; link case not exercised\n";
}

TEST_F(FolderPlan, WithoutSubfoldersListsOnlyDirectImagesAndTalliesOnlyTheObjectFolder) {
    Plan plan = planWith({{eightPm, 20.5}});
    plan.options.includeSubfolders = false;
    plan.options.renameFolders = true;
    writeImage("Obj/a.fits", "2024-02-01T20:00:00");
    // With subfolders off this image must neither be listed nor raise the count of Obj, and Red
    // gets no row of its own.
    writeImage("Obj/Red/b.fits", "2024-02-01T20:00:00");

    const std::vector<PlanItem> items = build(plan, root() / "Obj");

    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].source, root() / "Obj" / "a.fits");
    EXPECT_TRUE(items[1].isFolder);
    EXPECT_EQ(items[1].source, root() / "Obj");
    EXPECT_FALSE(items[1].includesSubfolders);
    EXPECT_EQ(items[1].validCount, 1u);
    EXPECT_EQ(items[1].folderExplanation,
              "Gesamt-SQM des Hauptordners; jede gueltig zugeordnete FITS-Aufnahme zaehlt gleich. "
              "Nur direkt enthaltene FITS; Unterordner sind deaktiviert.");
}

// An image counts for its own folder and for each one above it up to Obj: a.fits counts for
// Night1, Red and Obj. Four images and four folders make the eight items.
TEST_F(FolderPlan, CountsEveryImageForEachFolderUpToTheObjectFolderDeepestFirst) {
    Plan plan = planWith({{eightPm, 20.0}, {eightPm + 3600, 21.0}});
    plan.options.renameFolders = true;
    writeImage("Obj/Red/Night1/a.fits", "2024-02-01T20:00:00");  // 20.0
    writeImage("Obj/Red/b.fits", "2024-02-01T21:00:00");         // 21.0
    writeImage("Obj/Blue/c.fits", "2024-02-02T03:00:00");        // too far from 21:00
    writeImage("Obj/d.fits", "2024-02-01T20:00:10");             // 20.0

    const std::vector<PlanItem> items = build(plan, root() / "Obj");

    ASSERT_EQ(items.size(), 8u);
    const fs::path obj = root() / "Obj";
    std::vector<fs::path> folders;
    for (std::size_t i = 4; i < items.size(); ++i) folders.push_back(items[i].source);
    // Depth decides first, so Night1 leads; Blue and Red are equally deep and follow path order.
    EXPECT_EQ(folders, (std::vector<fs::path>{obj / "Red" / "Night1", obj / "Blue", obj / "Red", obj}));

    const PlanItem& night = items[4];
    EXPECT_EQ(night.validCount, 1u);
    EXPECT_EQ(night.sqm, 20.0);
    // The target keeps the parent's present name, Red and not Red_SQM_20.50. That only works if
    // Night1 is renamed before Red, which is why the deepest folders come first.
    EXPECT_EQ(night.target, obj / "Red" / "Night1_SQM_20.00");
    EXPECT_EQ(night.status, ItemStatus::Ready);
    EXPECT_EQ(night.note, "Ordner-Mittel aus 1 Aufnahme(n); 0 ohne gueltige Zuordnung.");
    EXPECT_EQ(night.folderExplanation,
              "Arithmetisches SQM-Mittel dieses Ordners; jede gueltig zugeordnete FITS-Aufnahme zaehlt gleich. "
              "Einschliesslich aller Aufnahmen in Unterordnern.");
    // A folder that is to be renamed carries a stamp of its state; Blue below, which keeps its
    // name, has the default one.
    EXPECT_NE(night.stamp, Stamp{});

    const PlanItem& blue = items[5];
    // The nearest reading to c.fits is six hours away, so Blue has one image and no value to
    // average.
    EXPECT_EQ(blue.status, ItemStatus::Skipped);
    EXPECT_EQ(blue.validCount, 0u);
    EXPECT_EQ(blue.invalidCount, 1u);
    EXPECT_TRUE(blue.target.empty());
    EXPECT_EQ(blue.stamp, Stamp{});
    EXPECT_EQ(blue.note, "Kein gueltiger SQM-Wert fuer diesen Ordner; Ordnername bleibt erhalten.");

    const PlanItem& red = items[6];
    EXPECT_EQ(red.validCount, 2u);
    EXPECT_EQ(red.sqm, 20.5);
    EXPECT_EQ(red.target, obj / "Red_SQM_20.50");

    const PlanItem& main = items[7];
    EXPECT_EQ(main.validCount, 3u);
    EXPECT_EQ(main.invalidCount, 1u);
    // The mean of the images 20.0, 21.0 and 20.0, about 20.33. Averaging the results of subfolders
    // instead would weigh images unequally: Red's 20.5 with d.fits' 20.0 would give 20.25.
    EXPECT_DOUBLE_EQ(main.sqm, 61.0 / 3);
    EXPECT_EQ(main.note, "Hauptordner: Gesamt-Mittel aus 3 Aufnahme(n); 1 ohne gueltige Zuordnung.");
    EXPECT_TRUE(main.includesSubfolders);
}

TEST_F(FolderPlan, ImagesWhoseNewNamesDifferOnlyInCaseBothFailAndOnlyTheLaterKeepsTheCsvName) {
    Plan plan = planWith({{eightPm, 20.85}});
    // Keeps the sentence about the header out of the notes compared below.
    plan.options.writeHeader = false;
    // Both may exist side by side on every file system; their new names differ only in case.
    writeImage("Obj/M_SQM_19.00.fits", "2024-02-01T20:00:00");
    // The old suffix of the other image is replaced, not extended, so the new names are
    // M_SQM_20.85.fits and m_SQM_20.85.fits. On a file system that ignores case one would
    // overwrite the other.
    writeImage("Obj/m.fits", "2024-02-01T20:00:00");

    const std::vector<PlanItem> items = build(plan, root() / "Obj");

    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].source, root() / "Obj" / "M_SQM_19.00.fits");
    EXPECT_EQ(items[0].status, ItemStatus::Failed);
    EXPECT_EQ(items[0].note, "Mehrere Quelldateien haetten denselben Zielnamen.");
    EXPECT_EQ(items[1].status, ItemStatus::Failed);
    EXPECT_EQ(items[1].note, "Mehrere Quelldateien haetten denselben Zielnamen. CSV: night.csv");
}

TEST_F(FolderPlan, AnImageWhoseNewNameIsTakenFailsButStillCountsInTheMean) {
    Plan plan = planWith({{eightPm, 20.85}});
    plan.options.renameFolders = true;
    writeImage("Obj/a.fits", "2024-02-01T20:00:00");
    fs::create_directories(root() / "Obj" / "a_SQM_20.85.fits");  // taken by a folder

    const std::vector<PlanItem> items = build(plan, root() / "Obj");

    // The image and Obj. The folder that takes the name is no image, and it gets no row because it
    // holds none.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].status, ItemStatus::Failed);
    // A failed item keeps the target it could not have, unlike a skipped one, whose target is
    // empty.
    EXPECT_EQ(items[0].target, root() / "Obj" / "a_SQM_20.85.fits");
    EXPECT_EQ(items[0].note,
              "Zieldatei existiert bereits; kein Ueberschreiben. FITS-Header: SQM schreiben/aktualisieren. "
              "CSV: night.csv");
    // The clash concerns only the file name; the reading is still valid, so Obj gets its mean and
    // can be renamed.
    EXPECT_EQ(items[1].validCount, 1u);
    EXPECT_EQ(items[1].status, ItemStatus::Ready);
}

struct NoteCase {
    // Also the name of the case's folder, so that each case builds a plan from exactly one image.
    const char* name;
    bool renameFiles;
    bool writeHeader;
    std::vector<std::string> extraCards;
    ItemStatus status;
    const char* note;
};

// The image is called x_SQM_20.85.fits and the reading is 20.85, so its name stays the same
// whether or not files are renamed. That leaves the header as the only possible work: a missing
// card needs writing, and so do two cards even if both are correct.
TEST_F(FolderPlan, UnchangedNamesAreAlreadyFineUnlessTheHeaderNeedsTheCard) {
    const std::string goodCard = card("SQM", "20.85", "[mag/arcsec^2] Sky brightness (Lumerix)");
    const NoteCase cases[] = {
        {"NothingRenamed", false, false, {}, ItemStatus::AlreadyFine, "Dateiname bleibt erhalten. CSV: night.csv"},
        {"HeaderCorrect", false, true, {goodCard}, ItemStatus::AlreadyFine,
         "Dateiname bleibt erhalten. FITS-Header: SQM bereits korrekt. CSV: night.csv"},
        {"HeaderMissing", false, true, {}, ItemStatus::Ready,
         "Dateiname bleibt erhalten. FITS-Header: SQM schreiben/aktualisieren. CSV: night.csv"},
        {"HeaderTwice", false, true, {goodCard, goodCard}, ItemStatus::Ready,
         "Dateiname bleibt erhalten. FITS-Header: SQM schreiben/aktualisieren. CSV: night.csv"},
        {"NameAlreadyCarriesValue", true, false, {}, ItemStatus::AlreadyFine,
         "SQM-Anhang bereits korrekt. CSV: night.csv"},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Plan plan = planWith({{eightPm, 20.85}});
        plan.options.renameFiles = c.renameFiles;
        plan.options.writeHeader = c.writeHeader;
        const fs::path folder = fs::path(c.name);
        const fs::path image = writeImage(folder / "x_SQM_20.85.fits", "2024-02-01T20:00:00", c.extraCards);

        const std::vector<PlanItem> items = build(plan, root() / folder);

        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].status, c.status);
        EXPECT_EQ(items[0].note, c.note);
        EXPECT_EQ(items[0].target, image);
        EXPECT_EQ(items[0].headerNeedsUpdate, c.status == ItemStatus::Ready);
        // The header is kept whenever header writing is on, even for an image whose card is
        // already correct.
        EXPECT_EQ(items[0].header.empty(), !c.writeHeader);
        EXPECT_EQ(items[0].stamp, fileStamp(image));
    }
}

TEST_F(FolderPlan, AFolderWhoseImagesAllFailedKeepsItsName) {
    Plan plan = planWith({{eightPm, 20.85}});
    plan.options.renameFolders = true;
    // Fifteen bytes are less than one 2880-byte header block, hence the note about a cut-off
    // header. The empty file gets a different note, that of a missing exposure time.
    writeFile(root() / "Obj" / "Red" / "broken.fits", "not a FITS file");
    writeFile(root() / "Obj" / "Red" / "empty.fits", "");

    const std::vector<PlanItem> items = build(plan, root() / "Obj");

    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].status, ItemStatus::Failed);
    EXPECT_EQ(items[0].note, "FITS-Header ist abgeschnitten (2880-Byte-Block fehlt).");
    EXPECT_FALSE(items[0].hasReading);
    EXPECT_EQ(items[1].note, "Keine Aufnahmezeit im FITS-Header gefunden.");
    // Red and Obj both see the same two failed images, so neither has a mean.
    for (std::size_t i : {2u, 3u}) {
        EXPECT_EQ(items[i].status, ItemStatus::Skipped);
        EXPECT_EQ(items[i].invalidCount, 2u);
        EXPECT_EQ(items[i].note, "Kein gueltiger SQM-Wert fuer diesen Ordner; Ordnername bleibt erhalten.");
    }
}

TEST_F(FolderPlan, FoldersWhoseNewNamesCollideBothFail) {
    Plan plan = planWith({{eightPm, 20.85}});
    plan.options.renameFolders = true;
    writeImage("Obj/Red/a.fits", "2024-02-01T20:00:00");
    // The old suffix gives way to the new value, so the targets are Red_SQM_20.85 and
    // red_SQM_20.85, which differ only in case.
    writeImage("Obj/red_SQM_19.00/b.fits", "2024-02-01T20:00:00");

    const std::vector<PlanItem> items = build(plan, root() / "Obj");

    ASSERT_EQ(items.size(), 5u);
    for (std::size_t i : {2u, 3u}) {
        EXPECT_EQ(items[i].status, ItemStatus::Failed);
        EXPECT_EQ(items[i].note, "Mehrere Ordner haetten denselben Zielnamen.");
    }
    // Obj is not part of the clash, and its images are valid, so it can still be renamed.
    EXPECT_EQ(items[4].status, ItemStatus::Ready);
}

TEST_F(FolderPlan, AFolderWhoseNewNameIsTakenFails) {
    Plan plan = planWith({{eightPm, 20.85}});
    plan.options.renameFolders = true;
    writeImage("Obj/Red/a.fits", "2024-02-01T20:00:00");
    // Empty, so it adds no row: the three items are the image, Red and Obj.
    fs::create_directories(root() / "Obj" / "Red_SQM_20.85");

    const std::vector<PlanItem> items = build(plan, root() / "Obj");

    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].status, ItemStatus::Failed);
    EXPECT_EQ(items[1].note, "Zielordner existiert bereits; kein Zusammenfuehren oder Ueberschreiben.");
    EXPECT_EQ(items[1].target, root() / "Obj" / "Red_SQM_20.85");
}

TEST_F(FolderPlan, ReportsProgressEveryFiftyImagesCountingEarlierFolders) {
    const Plan plan = planWith({{eightPm, 20.85}});
    for (int i = 0; i < 60; ++i) writeImage("Obj/" + std::to_string(1000 + i) + ".fits", "2024-02-01T20:00:00");
    std::vector<std::uint64_t> calls;

    // Counting starts at 30, so the total passes 50 at the twentieth image and ends at 90, short
    // of the next report at 100. The callback appends without a lock and so relies on calls that
    // do not overlap.
    buildFolderPlan(plan, root() / "Obj", [&calls](std::uint64_t n) { calls.push_back(n); }, 30);

    EXPECT_EQ(calls, (std::vector<std::uint64_t>{50}));
}

// The cards a capture program writes for frame `frame`: the same through a night except a few
// values that follow the frame.
std::vector<std::string> captureCards(int frame) {
    std::vector<std::string> cards;
    for (int i = 0; i < 50; ++i) {
        // Every fifth card follows the frame, ten of the fifty: card 5 is 1005 in frame 0 and 1042
        // in frame 1. The remainder keeps these values at four digits.
        const int value = i % 5 == 0 ? 1000 + frame * 37 % 900 + i : i * 13;
        // The unsigned product wraps at 2^32, giving 0, 2654435761, 1013904226 and so on. Such
        // digits hardly repeat within one header but are the same in each frame, so a header packs
        // well only against another one.
        cards.push_back(card("CARD" + std::to_string(i), std::to_string(value),
                             "[unit] " + std::to_string(static_cast<unsigned>(i) * 2654435761u)));
    }
    return cards;
}

// Apply backs up the header it unpacks, so every image's must come back byte for byte, however
// the readers met the folders' first images; held against its folder's first header, each takes
// a fraction of what it would alone. A folder whose first image gives no header packs alone.
TEST_F(FolderPlan, EveryHeaderComesBackExactlyAndAFoldersHeadersAreHeldAgainstItsFirst) {
    Plan plan = planWith({{eightPm, 20.85}});
    plan.options.includeSubfolders = true;
    const std::string at = "2024-02-01T20:00:00";
    for (int frame = 0; frame < 8; ++frame) {
        writeImage("Obj/L/" + std::to_string(frame) + ".fits", at, captureCards(frame));
        // The offsets 100 and 200 give each folder frames of its own.
        writeImage("Obj/R/" + std::to_string(frame) + ".fits", at, captureCards(frame + 100));
        writeImage("Obj/" + std::to_string(frame) + ".fits", at, captureCards(frame + 200));
    }
    // Replaces the image the loop wrote, so R's first image in path order is the one without a
    // header.
    writeFile(root() / "Obj" / "R" / "0.fits", fitsImage(captureCards(100)));  // no DATE-OBS: no header

    // With several readers a later image may be read before its folder's first, and the result
    // must not depend on that.
    for (std::size_t readers : {1, 8}) {
        SCOPED_TRACE(readers);
        const std::vector<PlanItem> items = buildFolderPlan(plan, root() / "Obj", {}, 0, readers);
        ASSERT_EQ(items.size(), 24u);
        for (const PlanItem& item : items) {
            SCOPED_TRACE(item.source.path().string());
            const bool firstOfR = item.source == root() / "Obj" / "R" / "0.fits";
            ASSERT_EQ(item.header.empty(), firstOfR);
            if (firstOfR) continue;
            const std::string header = readPrimaryHeader(item.source);
            EXPECT_EQ(item.header.unpack(), header);
            if (item.source.parent_path().filename() == "R") {
                // R has no first header to compare with, so its other images take exactly the size
                // of a header packed alone.
                EXPECT_EQ(item.header.packedSize(), PackedBytes(header).packedSize());
            } else {
                // Less than a third of the size alone. This also covers 0.fits in L and in Obj, so
                // a folder's first header must itself pack small.
                EXPECT_LT(item.header.packedSize() * 3, PackedBytes(header).packedSize());
            }
        }
    }
}

}  // namespace
}  // namespace sqm::test
