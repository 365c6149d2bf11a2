// The plan builder reads many images at once, yet its result is the one of reading them one
// after the other: every field of every item, every note, the order and the progress counts,
// over hostile folders and over a table of small nights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/hash.h"
#include "base/utf8.h"
#include "hostile_night.h"
#include "change/apply.h"
#include "change/undo_plan.h"
#include "plan/folder_plan.h"
#include "plan/image_listing.h"
#include "plan/preview.h"
#include "support/fits_builder.h"

namespace sqm::test {
namespace {

namespace fs = std::filesystem;

// Every field the builder sets, one line per item, so that a difference names the item and
// the field.
std::string describe(const PlanItem& item) {
    std::ostringstream out;
    out.precision(17);
    out << toUtf8(item.source) << " -> " << toUtf8(item.target) << " | status " << static_cast<int>(item.status)
        << " | stamp " << item.stamp.size << ' ' << item.stamp.contentHash << ' ' << item.stamp.modified << ' '
        << item.stamp.volume << ' ' << item.stamp.fileIndex << ' ' << item.stamp.created << " | times "
        << item.exposureTime << ' ' << item.readingTime << " | sqm " << item.sqm << " gap " << item.gap << " | flags "
        << item.hasReading << item.isFolder << item.includesSubfolders << item.headerNeedsUpdate << item.headerWritten
        << item.renameDone << item.isHeaderRow << item.readingFromCommunityLog << " | counts " << item.validCount << ' '
        << item.invalidCount << " | csv " << toUtf8(item.csvFile) << " | current " << toUtf8(item.currentPath)
        << " | time keyword " << item.timeKeyword << " | folder " << item.folderExplanation
        << " | sites " << item.siteCards.size() << " | note " << item.note << " | header " << item.header.size()
        << " bytes, " << (item.header.unpack() == std::string() ? "none" : "held");
    return out.str();
}

struct Outcome {
    std::vector<std::string> items;
    std::vector<std::uint64_t> progress;
    std::string error = "(no error)";
    std::vector<std::string> headers;  // the unpacked bytes, compared apart from the lines
};

using PlanFolder = std::function<std::vector<PlanItem>(const std::function<void(std::uint64_t)>&, std::size_t)>;

Outcome outcomeOf(const PlanFolder& planFolder, std::size_t readers) {
    Outcome outcome;
    try {
        const std::vector<PlanItem> items =
            planFolder([&](std::uint64_t listed) { outcome.progress.push_back(listed); }, readers);
        for (const PlanItem& item : items) {
            outcome.items.push_back(describe(item));
            outcome.headers.push_back(item.header.unpack());
        }
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    return outcome;
}

// Plans with one reader, then with the default pool and with more readers than images, and
// expects the same outcome each time. Returns the serial outcome for further checks.
Outcome expectSameAsSerial(const PlanFolder& planFolder) {
    const Outcome serial = outcomeOf(planFolder, 1);
    for (const std::size_t readers : {std::size_t{2}, defaultReaders, maxReaders}) {
        const Outcome concurrent = outcomeOf(planFolder, readers);
        EXPECT_EQ(concurrent.error, serial.error) << readers << " readers";
        EXPECT_EQ(concurrent.progress, serial.progress) << readers << " readers";
        EXPECT_EQ(concurrent.items.size(), serial.items.size()) << readers << " readers";
        // The first item that differs; the ones after it would only repeat the difference.
        for (std::size_t i = 0; i < std::min(concurrent.items.size(), serial.items.size()); ++i) {
            if (concurrent.items[i] == serial.items[i] && concurrent.headers[i] == serial.headers[i]) continue;
            EXPECT_EQ(concurrent.items[i], serial.items[i]) << readers << " readers, item " << i;
            EXPECT_EQ(concurrent.headers[i], serial.headers[i]) << readers << " readers, item " << i;
            break;
        }
    }
    return serial;
}

// The preview's plan for the options (logs read, folder canonical), and a planner of its first
// object folder with a chosen number of readers.
struct FolderUnderTest {
    Plan plan;
    fs::path folder;

    explicit FolderUnderTest(const RunOptions& options)
        : plan(buildPreview(options, {})), folder(plan.options.objectFolders.front()) {}

    PlanFolder planner(std::uint64_t filesBefore = 0) const {
        return [this, filesBefore](const std::function<void(std::uint64_t)>& progress, std::size_t readers) {
            return buildFolderPlan(plan, folder, progress, filesBefore, readers);
        };
    }
};

std::size_t count(const Outcome& outcome, const std::string& text) {
    std::size_t found = 0;
    for (const std::string& line : outcome.items) found += line.find(text) != std::string::npos ? 1 : 0;
    return found;
}

// Images whose headers fail in every way the reader knows, between good ones: each failure
// stays with its own image and keeps its own message.
TEST(ConcurrentReading, BrokenHeadersFailWithTheirOwnMessagesAtTheirOwnPlaces) {
    const HostileNight night;
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Obj/Gut_%04d.fits", i);
        night.addImage(name, i % 11);
    }
    const std::string good = imageBytes(2);
    writeFile(night.at("Obj/Gut_0003a.fits"), "");
    writeFile(night.at("Obj/Gut_0007a.fits"), good.substr(0, 100));
    writeFile(night.at("Obj/Gut_0011a.fits"), good.substr(0, 2880 - 80));
    writeFile(night.at("Obj/Gut_0013a.fits"), fitsImage({rawCard("DATE-OBS= 'kein Datum'")}));
    writeFile(night.at("Obj/Gut_0017a.fits"), fitsImage({card("EXPTIME", "5")}));
    writeFile(night.at("Obj/Gut_0019a.fits"), std::string(5760, 'x'));
    writeFile(night.at("Obj/Gut_0023a.fits"), fitsImage({card("DATE-OBS", fitsString("2024-06-10T21:40:00")), card("EXPTIME", "0")}));
    writeFile(night.at("Obj/Gut_0029a.fits"), headerUnit(concat(primaryCards(16, {8, 4}), {card("DATE-OBS", "'x")})));
    const FolderUnderTest subject(night.options(night.at("Obj")));

    const Outcome serial = expectSameAsSerial(subject.planner());

    EXPECT_EQ(serial.items.size(), 48u + 1u);
    EXPECT_EQ(count(serial, "| status 3 |"), 7u);
    EXPECT_EQ(count(serial, "Messwert zu weit entfernt"), 1u);
}

// Images that go away after the listing, at the start, in the middle and at the end, and a
// whole subfolder that goes: each fails with the stamp's message, in its own place, and the
// folder keeps its name.
TEST(ConcurrentReading, ImagesThatVanishAfterTheListingFailInTheirOwnPlaces) {
    const HostileNight night;
    for (int i = 0; i < 60; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "Obj/%s/Bild_%04d.fits", i < 30 ? "Blau" : "Rot", i);
        night.addImage(name, i % 11);
    }
    const FolderUnderTest subject(night.options(night.at("Obj")));
    const std::vector<fs::path> listed = listImages(subject.folder, true);
    for (const std::size_t gone : {0, 1, 17, 18, 19, 58, 59}) fs::remove(listed[gone]);
    fs::remove_all(subject.folder / "Rot");

    const Outcome serial = expectSameAsSerial([&](const auto& progress, std::size_t readers) {
        return planListedImages(subject.plan, subject.folder, listed, progress, 0, readers);
    });

    EXPECT_EQ(count(serial, "| status 3 |"), 5u + 30u) << "the vanished images";
    EXPECT_EQ(count(serial, "Kein gueltiger SQM-Wert"), 1u) << "the folder Rot";
    EXPECT_EQ(serial.progress, (std::vector<std::uint64_t>{50}));
}

TEST(ConcurrentReading, LinksAreLeftOutAlike) {
    if (runningUnderWine()) GTEST_SKIP() << wineHasNoLinks;
    const HostileNight night;
    night.addImage("Obj/Red/Red_0001.fits", 1);
    night.addImage("Obj/Red/Red_0002.fits", 3);
    night.addImage("Anderswo/Fremd_0001.fits", 2);
    fs::create_symlink("Selbst.fits", night.at("Obj/Red/Selbst.fits"));
    fs::create_directory_symlink("..", night.at("Obj/Red/Hinauf"));
    fs::create_symlink("Red_0001.fits", night.at("Obj/Red/Kopie.fits"));
    fs::create_symlink("Weg.fits", night.at("Obj/Red/Verloren.fits"));
    fs::create_directory_symlink("../Anderswo", night.at("Obj/Verknuepft"));
    const FolderUnderTest subject(night.options(night.at("Obj")));

    const Outcome serial = expectSameAsSerial(subject.planner());

    EXPECT_EQ(serial.items.size(), 2u + 2u);
}

TEST(ConcurrentReading, DeepNestingGivesTheSameItemsAndFolderMeans) {
    const HostileNight night;
    std::string relative = "Tief";
    for (int level = 1; level <= 30; ++level) {
        relative += "/E" + std::to_string(100 + level).substr(1);
        night.addImage(relative + "/Tiefe_0001.fits", level % 11);
        night.addImage(relative + "/Tiefe_0002.fits", (level + 5) % 11);
    }
    RunOptions options = night.options(night.at("Tief"));
    options.renameFolders = foldersRenamable();
    const FolderUnderTest subject(options);

    const Outcome serial = expectSameAsSerial(subject.planner());

    EXPECT_EQ(serial.items.size(), foldersRenamable() ? 60u + 31u : 60u);
}

// Under Wine every file operation costs about fifty times what it does natively, and under
// ThreadSanitizer every memory access is watched.
std::size_t manyImages() {
#ifdef __SANITIZE_THREAD__
    return 2000;
#else
    return runningUnderWine() ? 1000 : 20000;
#endif
}

TEST(ConcurrentReading, TwentyThousandImagesComeBackInPlanOrderWithTheSameProgress) {
    const HostileNight night;
    const fs::path object = night.at("Gross");
    const std::string early = imageBytes(1);
    const std::string late = imageBytes(3);
    for (std::size_t i = 0; i < manyImages(); ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "Bild_%05zu.fits", i);
        writeFile(object / name, i % 2 ? late : early);
    }
    const FolderUnderTest subject(night.options(object));

    const Outcome serial = expectSameAsSerial(subject.planner(1234));

    ASSERT_EQ(serial.items.size(), manyImages() + 1);
    EXPECT_EQ(serial.progress.size(), (1234 + manyImages()) / 50 - 1234 / 50);
}

// Small nights that reach every branch of the builder once, under each set of options.
struct SmallNight {
    const char* name;
    std::function<void(RunOptions&)> choose;
};

TEST(ConcurrentReading, SmallNightsUnderEveryOptionGiveTheSameItems) {
    const HostileNight night;
    night.addImage("Obj/Red/Red_0001.fits", 1);
    night.addImage("Obj/Red/Red_0002.fits", 2);
    night.addImage("Obj/Red/Red_0003_SQM_20.80.fits", 3);           // name already right
    night.addImage("Obj/Red/Nacht2/N_0001.fits", 4);
    night.addImage("Obj/Blue/Case.fits", 5);                        // targets equal apart from case
    night.addImage("Obj/Blue/case.fits", 5);
    night.addImage("Obj/Blue/Blue_0001.fits", 6);
    writeFile(night.at("Obj/Blue/Blue_0001_SQM_21.10.fits"), "taken");  // target taken (not an image: no FITS)
    night.addImage("Obj/Green/Spaet.fits", 40);                     // reading too far
    writeFile(night.at("Obj/Green/Kaputt.fits"), "SIMPLE");
    night.addImage("Obj/Flach_0001.fits", 7);
    writeFile(night.at("Obj/Red/SQM.fits"),
              fitsImage({card("DATE-OBS", fitsString("2024-06-10T21:08:00")), card("EXPTIME", "0"),
                         card("SQM", "21.3", "[mag/arcsec^2] Sky brightness (Lumerix)")}));  // header already right

    const std::vector<SmallNight> nights = {
        {"every action", [](RunOptions&) {}},
        {"files only", [](RunOptions& o) { o.renameFolders = o.writeHeader = false; }},
        {"headers only", [](RunOptions& o) { o.renameFiles = o.renameFolders = false; }},
        {"folders only", [](RunOptions& o) { o.renameFiles = o.writeHeader = false; }},
        {"no subfolders", [](RunOptions& o) { o.includeSubfolders = false; }},
        {"exposure start, small gap", [](RunOptions& o) {
             o.useExposureMid = false;
             o.maxGapSeconds = 59;
         }},
        {"local FITS times", [](RunOptions& o) { o.fitsTimeBase = FitsTimeBase::CentralEuropean; }},
    };
    for (const SmallNight& small : nights) {
        SCOPED_TRACE(small.name);
        RunOptions options = night.options(night.at("Obj"));
        small.choose(options);
        const FolderUnderTest subject(options);
        const Outcome serial = expectSameAsSerial(subject.planner(49));
        EXPECT_EQ(serial.progress, (std::vector<std::uint64_t>{50}));
    }
}

// A progress callback that throws (a job being given up) ends the plan with that exception,
// after as many images as the serial builder had read, and leaves no reader running.
TEST(ConcurrentReading, AnExceptionFromTheProgressCallbackEndsThePlanAlike) {
    const HostileNight night;
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Obj/Bild_%04d.fits", i);
        night.addImage(name, i % 11);
    }
    const FolderUnderTest subject(night.options(night.at("Obj")));
    for (const std::size_t readers : {std::size_t{1}, defaultReaders}) {
        std::vector<std::uint64_t> seen;
        const std::string message = messageOf([&] {
            buildFolderPlan(subject.plan, subject.folder,
                            [&](std::uint64_t listed) {
                                seen.push_back(listed);
                                if (listed == 100) throw Error("Abgebrochen.");
                            },
                            0, readers);
        });
        EXPECT_EQ(message, "Abgebrochen.") << readers;
        EXPECT_EQ(seen, (std::vector<std::uint64_t>{50, 100})) << readers;
    }
}

// Undo's planner reads ahead where each object probably is; a night whose objects were moved,
// changed or removed since apply gives the same entries as reading one entry after the other.
TEST(ConcurrentReading, UndoPlansTheSameEntriesAfterTheDiskChangedUnderTheProtocol) {
    const HostileNight night;
    for (int i = 0; i < 40; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "Obj/%s/Bild_%04d.fits", i % 3 == 0 ? "Rot" : "Blau", i);
        night.addImage(name, i % 11);
    }
    RunOptions options = night.options(night.at("Obj"));
    options.renameFolders = foldersRenamable();
    const ApplyResult applied = applyPlan(buildPreview(options, {}));
    ASSERT_EQ(failures(applied.items), "");
    // One image back under its old name, one changed, one gone, one folder back under its old
    // name: the entries of the objects inside it are then checked elsewhere than read ahead.
    const PlanItem& back = applied.items[1];
    fs::rename(back.currentPath, back.currentPath.parent_path() / back.source.filename());
    writeFile(applied.items[5].currentPath, imageBytes(9));
    fs::remove(applied.items[7].currentPath);
    if (foldersRenamable()) {
        const fs::path renamed = applied.items[0].currentPath.parent_path();
        fs::rename(renamed, renamed.parent_path() / applied.items[0].source.parent_path().filename());
    }

    const auto entriesWith = [&](std::size_t readers) {
        std::vector<std::string> lines;
        for (const PlanItem& entry : planUndo(applied.protocolPath, readers)) {
            lines.push_back(describe(entry) + " | id " + std::to_string(entry.actionId.value_or(0)) + " | " +
                            std::to_string(fnv1a(entry.header.unpack())));
        }
        return lines;
    };
    const std::vector<std::string> serial = entriesWith(1);
    EXPECT_EQ(entriesWith(defaultReaders), serial);
    EXPECT_EQ(entriesWith(maxReaders), serial);
    std::size_t failed = 0;
    for (const std::string& line : serial) failed += line.find("| status 3 |") != std::string::npos ? 1 : 0;
    EXPECT_GE(failed, 2u) << "the changed and the removed image";
}

}  // namespace
}  // namespace sqm::test
