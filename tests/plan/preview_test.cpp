/*
 * Runs buildPreview on real logs and images in a scratch folder and checks the plan it returns or
 * the exact message it fails with. Options are checked in a fixed order, first the chosen actions,
 * then the number ranges, the folders and the logs, and several tests break two rules at once to
 * pin that order. A good run yields items with images ahead of the folders that hold them, which
 * the computation of final paths relies on. The plan also carries one stamp per log, which
 * verifyCsvStamps later compares with the files.
 */
#include "plan/preview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/utf8.h"
#include "platform/platform.h"
#include "plan/preview_texts.h"
#include "preview_fixture.h"

namespace sqm::test {
namespace {

// NaN compares false with any number, so a range check written as "below the minimum or above the
// maximum" would accept it. The cases below make sure it is refused.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The message of the sqm::Error that the call throws; empty when it returns.
template <class Call>
std::string failureOf(Call call) {
    // Just sqm::Error is caught; another exception type leaves this function and fails the test.
    // An Error with an empty message could not be told from success.
    try {
        call();
    } catch (const Error& error) {
        return error.what();
    }
    return {};
}

// GoogleTest builds a new fixture object for each test, so files written through one object's
// temp_ belong to that test.
class Preview : public PreviewFixture {
protected:
    // One log with a reading of 20.85 at 20:00 UTC and one object folder with one image.
    RunOptions simpleRun() {
        // Reading and exposure start at the same instant, so the gap is 0 seconds and the image
        // matches even with a maximum gap of 0. The plan then has two items, the image followed by
        // its folder.
        const fs::path log = writeLog("night.csv", "2024-02-01;20:00:00;20.85\n");
        writeImage("Obj/a.fits", "2024-02-01T20:00:00");
        return options({root() / "Obj"}, {log});
    }

    std::string failureWith(const RunOptions& run) {
        // The plan is dropped and no progress callback is given; the message alone matters here.
        return failureOf([&run] { buildPreview(run, {}); });
    }
};

TEST_F(Preview, RefusesARunWithoutAnyActionBeforeLookingAtTheLists) {
    RunOptions run;
    run.renameFiles = run.renameFolders = run.writeHeader = false;
    // This gap is invalid too, and both lists are empty. Getting the message about actions proves
    // that this check runs first.
    run.maxGapSeconds = nan;
    EXPECT_EQ(failureWith(run), "Bitte Dateinamen, Ordnernamen oder FITS-Header aktivieren.");
}

struct NumberCase {
    const char* name;
    double maxGapSeconds;
    double clockCorrectionMinutes;
    const char* message;  // empty: accepted
};

TEST_F(Preview, ChecksGapAndClockCorrectionRangesBeforeTheFolders) {
    const char* gap = "Maximaler Zeitabstand: 0 bis 86400 Sekunden.";
    const char* clock = "CSV-Uhrkorrektur: -1440 bis +1440 Minuten.";
    // Both ends of each range are allowed: 86400 passes and 86400.5 fails, 1440 passes and 1440.01
    // fails. GapBeforeClock breaks both rules and must report the gap. The clock rows use a valid
    // gap of 1000, so the clock value is the sole reason for a refusal.
    const NumberCase cases[] = {
        {"GapZero", 0, 0, ""},
        {"GapOneDay", 86400, 0, ""},
        {"GapAboveOneDay", 86400.5, 0, gap},
        {"GapNegative", -0.001, 0, gap},
        {"GapNaN", nan, 0, gap},
        {"GapInfinite", inf, 0, gap},
        {"GapNegativeInfinite", -inf, 0, gap},
        {"GapBeforeClock", nan, nan, gap},
        {"ClockMinusOneDay", 1000, -1440, ""},
        {"ClockPlusOneDay", 1000, 1440, ""},
        {"ClockPlusFraction", 1000, 0.5, ""},
        {"ClockAboveOneDay", 1000, 1440.01, clock},
        {"ClockBelowMinusOneDay", 1000, -1440.01, clock},
        {"ClockNaN", 1000, nan, clock},
        {"ClockInfinite", 1000, -inf, clock},
    };
    const RunOptions valid = simpleRun();
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on its own copy, because the folder list may be cleared below.
        RunOptions run = valid;
        run.maxGapSeconds = c.maxGapSeconds;
        run.clockCorrectionMinutes = c.clockCorrectionMinutes;
        EXPECT_EQ(failureWith(run), c.message);
        // Accepted numbers are left out here: with no folder they would fail for the missing
        // folder instead.
        if (*c.message != '\0') {
            run.objectFolders.clear();  // the number checks come first
            EXPECT_EQ(failureWith(run), c.message);
        }
    }
}

TEST_F(Preview, ChecksTheFoldersBeforeTheLogs) {
    // One set of options is repaired step by step. Each change removes the fault just reported, so
    // the next call reaches the next check.
    RunOptions run = options({}, {});
    EXPECT_EQ(failureWith(run), "Bitte mindestens einen Objektordner hinzufuegen.");

    // The log list is still empty, so a message about the folder shows that folders come first.
    run.objectFolders = {root() / "missing"};
    EXPECT_EQ(failureWith(run), "Objektordner fehlt oder ist nicht lesbar: " + toUtf8(root() / "missing"));

    // An existing path is not enough; a regular file is refused with the same text as a missing
    // folder.
    writeFile(root() / "file", "x");
    run.objectFolders = {root() / "file"};
    EXPECT_EQ(failureWith(run), "Objektordner fehlt oder ist nicht lesbar: " + toUtf8(root() / "file"));

    run.objectFolders = {fs::path()};
    EXPECT_EQ(failureWith(run), "Objektordner fehlt oder ist nicht lesbar: ");

    fs::create_directories(root() / "Obj");
    run.objectFolders = {root() / "Obj"};
    EXPECT_EQ(failureWith(run), "Bitte mindestens eine Lumerix-CSV auswaehlen.");

    // No night.csv exists in this test either. The message names the empty path, so the list is
    // searched for empty entries before a log is looked up on disk.
    run.csvFiles = {root() / "night.csv", fs::path()};
    EXPECT_EQ(failureWith(run), "Leerer CSV-Dateipfad.");

    run.csvFiles = {root() / "missing.csv"};
    EXPECT_EQ(failureWith(run), "CSV " + toUtf8(root() / "missing.csv") + ": Keine regulaere Datei oder symbolischer Link.");
}

TEST_F(Preview, KeepsTheValidatedListsAndOneStampPerLog) {
    RunOptions run = simpleRun();
    const fs::path log = run.csvFiles[0];
    // One log in three entries. The folder x does not exist, so the ".." has to be resolved in the
    // path text before the file can be found and recognised as the same one.
    run.csvFiles = {log, root() / "x" / ".." / "night.csv", log};

    const Plan plan = buildPreview(run, {});

    EXPECT_EQ(plan.options.csvFiles, (std::vector<fs::path>{log}));
    // The single-path fields are filled from the validated lists and must agree with them.
    EXPECT_EQ(plan.options.csvPath, log);
    EXPECT_EQ(plan.csvStamps, (std::vector<Stamp>{fileStamp(log)}));
    EXPECT_EQ(plan.options.objectFolders, (std::vector<fs::path>{root() / "Obj"}));
    EXPECT_EQ(plan.options.objectFolder, root() / "Obj");
    EXPECT_EQ(plan.measurements.sources, plan.options.csvFiles);
    // The log has one row; reading it once per entry would give three readings.
    ASSERT_EQ(plan.measurements.readings.size(), 1u);
    ASSERT_EQ(plan.items.size(), 2u);
    EXPECT_EQ(plan.items[0].status, ItemStatus::Ready);
    EXPECT_EQ(plan.items[1].isFolder, true);
}

// The clock check reads the capture program's record of the meter and the exposure's duration
// from each image; SQM, this program's own keyword, never counts.
TEST_F(Preview, KeepsEachImagesSkyValueAndExposureDuration) {
    const fs::path log = writeLog("night.csv", "2024-02-01;20:00:00;20.85\n");
    writeImage("Obj/a.fits", "2024-02-01T20:00:00", {card("EXPTIME", "120"), card("MPSAS", "20.61")});
    writeImage("Obj/b.fits", "2024-02-01T20:00:00", {card("EXPOSURE", "30.5"), card("AOCSKYQU", "19.9")});
    // The value of MPSAS is a quoted string here, so it is refused with a note even though its
    // text looks like a number. The numeric SQM card must not step in for it.
    writeImage("Obj/c.fits", "2024-02-01T20:00:00", {card("SQM", "20.85"), card("MPSAS", fitsString("20.1"))});

    const Plan plan = buildPreview(options({root() / "Obj"}, {log}), {});

    const PlanItem& a = itemFor(plan.items, root() / "Obj" / "a.fits");
    EXPECT_EQ(a.headerSkyValue, 20.61);
    EXPECT_EQ(a.headerSkyKeyword, "MPSAS");
    EXPECT_EQ(a.headerSkyNote, "");
    EXPECT_EQ(a.exposureSeconds, 120.0);
    const PlanItem& b = itemFor(plan.items, root() / "Obj" / "b.fits");
    EXPECT_EQ(b.headerSkyValue, 19.9);
    EXPECT_EQ(b.headerSkyKeyword, "AOCSKYQU");
    EXPECT_EQ(b.exposureSeconds, 30.5);
    const PlanItem& c = itemFor(plan.items, root() / "Obj" / "c.fits");
    EXPECT_FALSE(c.headerSkyValue);
    EXPECT_EQ(c.headerSkyKeyword, "");
    EXPECT_EQ(c.headerSkyNote, "MPSAS ist ein Text ('20.1'), keine Zahl. Nicht verwendet.");
    // Without an exposure card the duration stays empty rather than becoming 0.
    EXPECT_FALSE(c.exposureSeconds);
}

// Camera raw files, TIFFs and gzipped FITS beside the images get no row and count in no mean,
// but the summary says how many there are of each kind.
TEST_F(Preview, CountsImageFilesItCannotChangeByExtension) {
    const fs::path log = writeLog("night.csv", "2024-02-01;20:00:00;20.85\n");
    writeImage("Obj/Red/a.fits", "2024-02-01T20:00:00");
    for (const char* other : {"Obj/Red/b.cr2", "Obj/Red/c.CR2", "Obj/d.tif", "Obj/Red/e.fits.gz", "Obj/notes.txt"}) {
        writeFile(root() / other, "x");
    }
    RunOptions run = options({root() / "Obj"}, {log});
    // The images in Obj/Red are planned and counted through this option.
    run.includeSubfolders = true;

    const Plan plan = buildPreview(run, {});

    // Extensions are counted in lower case, so b.cr2 and c.CR2 share one entry, and .fits.gz stays
    // whole instead of becoming .gz. notes.txt is no image and does not appear.
    EXPECT_EQ(plan.unsupportedImages, (std::map<std::string, std::uint64_t>{{".cr2", 2}, {".fits.gz", 1}, {".tif", 1}}));
    ASSERT_EQ(plan.items.size(), 3u);  // the image and its two folders
    EXPECT_EQ(itemFor(plan.items, root() / "Obj").validCount, 1u);
    EXPECT_EQ(itemFor(plan.items, root() / "Obj").invalidCount, 0u);
    // The total is 2 + 1 + 1 = 4. The kinds follow the order of the map's keys, not their counts.
    EXPECT_EQ(unsupportedImagesText(plan.unsupportedImages),
              "  \xC2\xB7  4 Bilddateien nicht unterst\xC3\xBCtzt (2 \xC3\x97 .cr2, 1 \xC3\x97 .fits.gz, 1 \xC3\x97 .tif)");
    // With a single kind the count is not repeated in the brackets, and a total of 1 takes the
    // singular "Bilddatei".
    EXPECT_EQ(unsupportedImagesText({{".cr2", 2}}), "  \xC2\xB7  2 Bilddateien nicht unterst\xC3\xBCtzt (.cr2)");
    EXPECT_EQ(unsupportedImagesText({{".xisf", 1}}), "  \xC2\xB7  1 Bilddatei nicht unterst\xC3\xBCtzt (.xisf)");
    EXPECT_EQ(unsupportedImagesText({}), "");
}

TEST_F(Preview, UsesTheSingleFolderAndLogWhenTheListsAreEmpty) {
    RunOptions run = simpleRun();
    // The first entries are copied out before the lists are cleared, since clearing destroys them.
    run.csvPath = run.csvFiles[0];
    run.objectFolder = run.objectFolders[0];
    run.csvFiles.clear();
    run.objectFolders.clear();

    const Plan plan = buildPreview(run, {});

    EXPECT_EQ(plan.options.csvFiles, (std::vector<fs::path>{run.csvPath}));
    EXPECT_EQ(plan.options.objectFolders, (std::vector<fs::path>{run.objectFolder}));
    EXPECT_EQ(plan.items.size(), 2u);
}

TEST_F(Preview, KeepsOneFolderGivenInSeveralSpellings) {
    fs::create_directories(root() / "Obj" / "Red");
    const std::string separator = fs::path("/").make_preferred().string();
    // A trailing separator gives the path an empty last component, so it differs from the plain
    // spelling when compared part by part. Red was created above so that "Red/.." leads through a
    // real folder.
    RunOptions run = options({root() / "Obj", fs::path((root() / "Obj").string() + separator),
                              root() / "Obj" / "Red" / ".."},
                             {});
    // Where case matters, OBJ would be a different, missing folder and the call would fail, so
    // this spelling is added just on platforms that ignore case.
    if (os::pathsIgnoreCase()) run.objectFolders.push_back(root() / "OBJ");

    EXPECT_EQ(validateObjectFolders(run), (std::vector<fs::path>{root() / "Obj"}));
}

TEST_F(Preview, RefusesOverlappingFoldersNamingTheEarlierFirst) {
    fs::create_directories(root() / "Obj" / "Red");
    // The inner folder is given first and must be named first: the message follows the order of
    // the list, not the nesting. The second half swaps the two.
    const RunOptions inner = options({root() / "Obj" / "Red", root() / "Obj"}, {});
    EXPECT_EQ(failureOf([&] { validateObjectFolders(inner); }),
              "Objektordner ueberschneiden sich. Bitte nur einen davon auswaehlen:\n" + toUtf8(root() / "Obj" / "Red") +
                  "\n" + toUtf8(root() / "Obj"));
    const RunOptions outer = options({root() / "Obj", root() / "Obj" / "Red"}, {});
    EXPECT_EQ(failureOf([&] { validateObjectFolders(outer); }),
              "Objektordner ueberschneiden sich. Bitte nur einen davon auswaehlen:\n" + toUtf8(root() / "Obj") + "\n" +
                  toUtf8(root() / "Obj" / "Red"));
}

TEST_F(Preview, AcceptsALinkedFolderOnlyWhenFoldersAreNotRenamed) {
    fs::create_directories(root() / "Real");
    // Creating links can need a privilege the account lacks, on Windows for example, so the test
    // is skipped there instead of failing.
    if (!makeSymlink(root() / "Real", root() / "Link", true)) {
        GTEST_SKIP() << "symbolic links cannot be created here";
    }
    RunOptions run = options({root() / "Link"}, {});
    run.renameFolders = false;
    // The validated list holds the folder the link points to, not the link itself.
    EXPECT_EQ(validateObjectFolders(run), (std::vector<fs::path>{root() / "Real"}));

    run.renameFolders = true;
    // The message names the link as the user gave it, not its target.
    EXPECT_EQ(failureOf([&] { validateObjectFolders(run); }),
              "Bitte den echten Objektordner statt eines symbolischen Links waehlen: " + toUtf8(root() / "Link"));
}

TEST_F(Preview, ReportsProgressAcrossObjectFolders) {
    const fs::path log = writeLog("night.csv", "2024-02-01;20:00:00;20.85\n");
    for (int i = 0; i < 120; ++i) writeImage("A/" + std::to_string(1000 + i) + ".fits", "2024-02-01T20:00:00");
    for (int i = 0; i < 30; ++i) writeImage("B/" + std::to_string(1000 + i) + ".fits", "2024-02-01T20:00:00");
    std::vector<std::uint64_t> calls;

    const Plan plan =
        buildPreview(options({root() / "A", root() / "B"}, {log}), [&calls](std::uint64_t n) { calls.push_back(n); });

    // The callback comes after each 50 images and the count runs on from A into B: 120 images give
    // 50 and 100, and the 30th image of B makes 150. A count starting again at B would never reach
    // that third call. The 152 items are 150 images and two folders.
    EXPECT_EQ(calls, (std::vector<std::uint64_t>{50, 100, 150}));
    EXPECT_EQ(plan.items.size(), 152u);
}

TEST_F(Preview, FoldersOfDifferentObjectFoldersWithOneNewNameBothFail) {
    const fs::path log = writeLog("night.csv", "2024-02-01;20:00:00;20.85\n");
    writeImage("Obj/Red/a.fits", "2024-02-01T20:00:00");
    // The old suffix is stripped first, so this folder would become red_SQM_20.85 and the other
    // Red_SQM_20.85. They differ in case alone and must collide on every platform, as the test has
    // no branch for case-sensitive ones.
    writeImage("Obj/red_SQM_19.00/b.fits", "2024-02-01T20:00:00");

    const Plan plan = buildPreview(options({root() / "Obj" / "Red", root() / "Obj" / "red_SQM_19.00"}, {log}), {});

    ASSERT_EQ(plan.items.size(), 4u);
    // Items come as image, folder, image, folder, so the folders sit at 1 and 3.
    for (std::size_t i : {1u, 3u}) {
        EXPECT_TRUE(plan.items[i].isFolder);
        EXPECT_EQ(plan.items[i].status, ItemStatus::Failed);
        EXPECT_EQ(plan.items[i].note, "Mehrere Ordner haetten denselben Zielnamen.");
    }
    // Neither folder moves, so the renamed images stay where they are.
    EXPECT_EQ(plan.items[0].currentPath, root() / "Obj" / "Red" / "a_SQM_20.85.fits");
    EXPECT_EQ(plan.items[2].currentPath, root() / "Obj" / "red_SQM_19.00" / "b_SQM_20.85.fits");
}

// Every item in order moves with every later folder rename that contains it.
std::vector<fs::path> finalLocationsOneByOne(const std::vector<PlanItem>& items) {
    // A plain, quadratic calculation to compare with the currentPath values in the plan. An item
    // without a target keeps an empty path.
    std::vector<fs::path> result;
    for (std::size_t i = 0; i < items.size(); ++i) {
        fs::path current = items[i].target;
        if (!current.empty()) {
            // A skipped or failed item keeps its own name but still moves along with its folders.
            if (items[i].status == ItemStatus::Skipped || items[i].status == ItemStatus::Failed) current = items[i].source;
            // Looking at later items alone is enough because folders follow their contents, inner
            // before outer. The order matters: once Obj had become Obj_SQM_20.85, the source path
            // Obj/Red would no longer match.
            for (std::size_t j = i + 1; j < items.size(); ++j) {
                const PlanItem& folder = items[j];
                if (folder.isFolder && (folder.status == ItemStatus::Ready || folder.status == ItemStatus::Updated)) {
                    current = remapPath(current, folder.source, folder.target);
                }
            }
        }
        result.push_back(current);
    }
    return result;
}

TEST_F(Preview, ComputesWhereEveryItemWillBeAfterAllRenames) {
    const fs::path log = writeLog("night.csv", "2024-02-01;20:00:00;20.85\n");
    writeImage("Obj/Red/a.fits", "2024-02-01T20:00:00");
    writeImage("Obj/Red/b.fits", "2024-02-01T21:00:00");  // too far: no target
    writeImage("Obj/Red/c.fits", "2024-02-01T20:00:00");  // new name taken: Failed
    // A folder occupies the name c.fits would get, so that rename cannot be planned.
    fs::create_directories(root() / "Obj" / "Red" / "c_SQM_20.85.fits");
    writeImage("Obj/Blue/d.fits", "2024-02-01T22:00:00");  // Blue has no valid image
    writeImage("Obj/Red/Night/e.fits", "2024-02-01T20:00:00");

    const Plan plan = buildPreview(options({root() / "Obj"}, {log}), {});

    const fs::path moved = root() / "Obj_SQM_20.85" / "Red_SQM_20.85";
    auto at = [&plan, this](const fs::path& source) { return itemFor(plan.items, root() / source).currentPath; };
    EXPECT_EQ(at("Obj/Red/a.fits"), moved / "a_SQM_20.85.fits");
    EXPECT_EQ(at("Obj/Red/b.fits"), fs::path());
    // The failed image keeps its old name, yet its path contains the new names of both folders
    // above it.
    EXPECT_EQ(at("Obj/Red/c.fits"), moved / "c.fits");
    EXPECT_EQ(at("Obj/Blue/d.fits"), fs::path());
    EXPECT_EQ(at("Obj/Red/Night/e.fits"), moved / "Night_SQM_20.85" / "e_SQM_20.85.fits");
    EXPECT_EQ(at("Obj/Red/Night"), moved / "Night_SQM_20.85");
    EXPECT_EQ(at("Obj/Red"), moved);
    // Blue gets no new name of its own, so its path stays empty even though Obj above it is
    // renamed.
    EXPECT_EQ(at("Obj/Blue"), fs::path());
    EXPECT_EQ(at("Obj"), root() / "Obj_SQM_20.85");

    std::vector<fs::path> current;
    for (const PlanItem& item : plan.items) current.push_back(item.currentPath);
    // Compares the complete list in order, so it also covers items not looked up by name above.
    EXPECT_EQ(current, finalLocationsOneByOne(plan.items));
}

TEST_F(Preview, VerifyingStampsNoticesAChangedOrMissingLog) {
    const RunOptions run = simpleRun();
    const fs::path log = run.csvFiles[0];
    Plan plan = buildPreview(run, {});
    // The return value is the number of logs checked.
    EXPECT_EQ(verifyCsvStamps(plan), 1u);

    const std::string changed =
        "CSV wurde seit der Vorschau veraendert oder fehlt: " + toUtf8(log) + ". Bitte neue Vorschau erstellen.";
    // 20.86 replaces 20.85, so the length stays the same and a comparison of sizes alone would
    // miss the change.
    writeFile(log, "date;time;mpsas\n2024-02-01;20:00:00;20.86\n");  // same size, new content
    EXPECT_EQ(failureOf([&] { verifyCsvStamps(plan); }), changed);

    fs::remove(log);
    EXPECT_EQ(failureOf([&] { verifyCsvStamps(plan); }), changed);

    // Now there are two stamps for one log. The log is also gone from disk, so this message shows
    // that the counts are compared before the files.
    plan.csvStamps.push_back(Stamp{});
    EXPECT_EQ(failureOf([&] { verifyCsvStamps(plan); }), "CSV-Vorschau unvollstaendig. Bitte neu erstellen.");
    // With both lists empty the counts agree again, but a plan without a log must still be refused
    // rather than pass with nothing checked.
    plan.csvStamps.clear();
    plan.options.csvFiles.clear();
    EXPECT_EQ(failureOf([&] { verifyCsvStamps(plan); }), "CSV-Vorschau unvollstaendig. Bitte neu erstellen.");
}

}  // namespace
}  // namespace sqm::test
