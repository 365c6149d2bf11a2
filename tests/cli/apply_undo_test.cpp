// velmora apply and velmora undo as a user runs them: a generated night is previewed, applied
// and undone by the real program, answering its questions on standard input, and afterwards
// every file is back byte for byte with its name and modification time.

#include "run_program.h"

#include "base/text.h"
#include "base/utf8.h"
#include "change/protocol_format.h"
#include "change/protocol_writer.h"
#include "files/stamp.h"
#include "plan/preview_texts.h"
#include "platform/platform.h"
#include "report.h"
#include "image/image_header.h"
#include "support/compressed_fits.h"
#include "support/fits_builder.h"
#include "support/temp_folder.h"
#include "support/xisf_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace sqm::test {
namespace {

namespace fs = std::filesystem;

// Written as UTF-8 bytes. Paths made from it go through u8path, because on Windows a plain narrow
// string would be read in the system's code page and name another folder.
const std::string green = "Gr\xC3\xBCn";

// Wine moves a folder's creation time whenever something inside it changes and when it is
// renamed, where NTFS keeps it; apply renames such a folder all the same, but undo then finds
// the renamed folder under another stamp than the one it journalled. The native build undoes
// the folder renames; under Wine the files-and-headers variant.
constexpr const char* wineFolderStampGap =
    "Wine moves a folder's creation time with its content; undoing a folder rename needs NTFS";

// A folder is entered with a fixed text and the time 0, since renaming things inside a folder
// moves its own modification time. Snapshots therefore compare a folder by its name and a file by
// name, bytes and time.
struct Entry {
    std::string bytes;  // "<Ordner>" for a folder
    std::int64_t mtime = 0;
    // Comparing two snapshots compares their entries with this operator, so one changed byte or
    // one shifted time makes the maps unequal.
    friend bool operator==(const Entry&, const Entry&) = default;
};
using Snapshot = std::map<std::string, Entry>;

// The prefix matches the protocol's .csv as well as the .headers file beside it, so a snapshot
// without protocols leaves out both.
bool isProtocolFile(const fs::path& path) { return path.filename().string().starts_with("Velmora_"); }

// A night with the meter's log inside a filter folder (so it moves with that folder's rename),
// four images in three filter folders, one with an umlaut, and a note that is no image.
class ApplyUndoTest : public ::testing::Test {
protected:
    // Has to stay the first member: the paths below are built from it in the order of declaration.
    TempFolder temp;
    fs::path root = temp / "Nacht";
    fs::path object = root / "M42";
    fs::path log = object / "Red" / "sqm.csv";
    // Lies beside the night and not below it, so exports and edited protocol copies placed here
    // never show up in a snapshot of root.
    fs::path scratch = temp / "scratch";

    void SetUp() override {
        std::string text = "date;time;mpsas\r\n";
        // Eleven readings from 21:00 to 21:10, rising by 0.1 a minute from 20.5 to 21.5. The value
        // expected for an image follows from its minute: minute 1 gives 20.6 and the name ending
        // _SQM_20.60, minute 3 gives 20.80.
        for (int minute = 0; minute <= 10; ++minute) {
            char row[64];
            std::snprintf(row, sizeof row, "10.06.2024;21:%02d:00;%.1f\r\n", minute, 20.5 + minute / 10.0);
            text += row;
        }
        writeFile(log, text);
        // Each file gets an offset of its own (log 0, note 5, images 10 plus their minute), so a
        // time restored to the wrong file shows up as a difference.
        stampWholeSecond(log, 0);
        addImage("Red/Red_0001.fits", 1);
        addImage("Red/Red_0002.fits", 2);
        addImage("Blue/Blue_0001.fits", 3);
        addImage(green + "/G_0001.fits", 4);
        writeFile(object / "Blue" / "notiz.txt", "Wolken ab 23 Uhr\n");
        stampWholeSecond(object / "Blue" / "notiz.txt", 5);
        fs::create_directories(scratch);
    }

    // Whole seconds, as the protocol keeps them: a restored header gets back exactly this time.
    static void stampWholeSecond(const fs::path& file, int offset) {
        const std::int64_t morningAfter = 1718092800 + offset;  // 2024-06-11 08:00 UTC
        // Moves from the Unix epoch to the file clock's while still counting seconds, then scales
        // to nanoseconds. The result is a whole second by construction.
        setModificationTime(file, (morningAfter - fileClockEpochOffset) * 1'000'000'000);
    }

    // An exposure of 0 makes start and middle of the exposure the same instant, so the image falls
    // exactly on the reading of its minute whichever of the two the program uses.
    void addImage(const std::string& relative, int minute) const {
        char dateObs[32];
        std::snprintf(dateObs, sizeof dateObs, "2024-06-10T21:%02d:00", minute);
        const fs::path image = object / u8path(relative);
        writeFile(image, fitsImage({card("DATE-OBS", fitsString(dateObs)), card("EXPTIME", "0")}));
        stampWholeSecond(image, 10 + minute);
    }

    // The command has to stay the first element: tests overwrite it with "preview" to run the same
    // options without applying. Both times are given as UTC, so the match between log and images
    // does not hang on the time zone of the machine.
    std::vector<std::string> applyArguments(std::vector<std::string> extra = {}) const {
        std::vector<std::string> arguments{"apply",      "--csv",      toUtf8(log), "--folder", toUtf8(object),
                                           "--csv-time", "utc",        "--fits-time", "utc"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }

    ProgramResult run(const std::vector<std::string>& arguments, const std::string& input = {}) const {
        return runVelmora(arguments, scratch, input);
    }

    // Everything below the night: names, bytes and modification times; protocols left out
    // unless asked for, since they stay behind as the record of what was done.
    Snapshot snapshot(bool withProtocols = false) const {
        Snapshot entries;
        // The iterator promises no order. Collecting into a map sorted by relative name makes two
        // snapshots comparable whatever order the file system reports.
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!withProtocols && isProtocolFile(entry.path())) continue;
            const std::string name = toUtf8(fs::relative(entry.path(), root));
            if (entry.is_directory()) {
                entries[name] = {"<Ordner>", 0};
            } else {
                entries[name] = {readFile(entry.path()), fileStamp(entry.path()).modified};
            }
        }
        return entries;
    }

    // Searches the whole night, because the protocol lies in the object folder or, when folders
    // are renamed, in its parent. The .headers file is left out, so one run counts as one
    // protocol.
    std::vector<fs::path> protocols() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (isProtocolFile(entry.path()) && entry.path().extension() == ".csv") found.push_back(entry.path());
        }
        return found;
    }

    // Applies without asking and returns the protocol it wrote.
    fs::path appliedProtocol(std::vector<std::string> extra = {}) const {
        extra.push_back("--yes");
        const ProgramResult applied = run(applyArguments(extra));
        // Expectations that do not stop the test, since the fatal ones return without a value and
        // cannot be used in a function that returns one. After a failed run the result is an empty
        // path, which callers have to check where it matters.
        EXPECT_EQ(applied.exitCode, 0) << applied.out << applied.err;
        const auto written = protocols();
        EXPECT_EQ(written.size(), 1u);
        return written.empty() ? fs::path() : written.front();
    }
};

// A line feed at the end of the text adds no empty last line. A carriage return before a line feed
// would stay in the line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// With five lines and a count of 3 it starts at index 2. When there are fewer lines than asked for
// it takes them all; subtracting without that check would wrap around, as sizes are unsigned. Each
// line gets its line feed back, so the result compares with text that ends in one.
std::string lastLines(const std::string& text, std::size_t count) {
    const auto all = lines(text);
    std::string tail;
    for (std::size_t i = all.size() > count ? all.size() - count : 0; i < all.size(); ++i) tail += all[i] + "\n";
    return tail;
}

// Turns the question as the window words it into what the console program prints on standard
// error. Tests compare the whole stream with it, so any extra warning fails them.
std::string prompt(const std::string& windowQuestion) { return cli::questionText(windowQuestion) + "\n"; }

// Looks at the name itself without following a link, so a link whose target is gone still counts
// as there. The error code keeps a failed query from throwing; it then reads as not there.
bool isThere(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The first folder below `parent` whose name begins with `prefix`.
fs::path folderStartingWith(const fs::path& parent, const std::string& prefix) {
    // Directory order is not defined, so this is meant for a prefix that a single folder carries.
    // With no match it returns an empty path, and when that is passed on as the parent of a nested
    // call, the iterator throws and the test fails there.
    for (const auto& entry : fs::directory_iterator(parent)) {
        if (entry.is_directory() && toUtf8(entry.path().filename()).starts_with(prefix)) return entry.path();
    }
    return {};
}

// ---- The round trip ------------------------------------------------------------------------

struct RoundTrip {
    const char* name;
    std::vector<std::string> options;
    bool renamesFolders;
    std::uint64_t files, folders;  // ready rows the question counts
    std::uint64_t applied;         // changes the result line counts
    // Larger than the number applied: undo counts an image's header and its rename as two entries,
    // where apply reports the image as one change.
    std::uint64_t undone;          // undo entries: headers, file renames, folder renames
};

// Joins the generated night of the fixture with a parameter, so each variant starts from a fresh
// night in its own temporary folder.
class ApplyUndoRoundTrip : public ApplyUndoTest, public ::testing::WithParamInterface<RoundTrip> {};

// The stages build on each other: preview, apply, undo and a second undo work on the same night,
// and the first snapshot is what the undone night has to equal. Both runs that change something
// are driven through their question instead of --yes.
TEST_P(ApplyUndoRoundTrip, UndoLeavesEveryFileAsItWasAndASecondUndoChangesNothing) {
    const RoundTrip& trip = GetParam();
    if (trip.renamesFolders && runningUnderWine()) GTEST_SKIP() << wineFolderStampGap;
    const Snapshot original = snapshot();
    const fs::path applyExport = scratch / "nach-apply.csv";
    const fs::path undoExport = scratch / "nach-undo.csv";

    // Preview: nothing changes.
    std::vector<std::string> previewArguments = applyArguments(trip.options);
    previewArguments[0] = "preview";
    ASSERT_EQ(run(previewArguments).exitCode, 0);
    // The original was taken without protocols and this snapshot includes them, so equality also
    // shows that a preview writes no protocol.
    EXPECT_EQ(snapshot(true), original);

    // Apply, answering the question.
    std::vector<std::string> arguments = applyArguments(trip.options);
    arguments.insert(arguments.end(), {"--export", toUtf8(applyExport)});
    const ProgramResult applied = run(arguments, "ja\n");
    ASSERT_EQ(applied.exitCode, 0) << applied.out << applied.err;
    // Standard error holds the question and nothing else, with the counts of ready images and
    // folders from the parameter.
    EXPECT_EQ(applied.err, prompt(applyConfirmationText({trip.files, trip.folders})));
    const auto written = protocols();
    ASSERT_EQ(written.size(), 1u);
    const fs::path protocol = written.front();
    // When M42 itself is renamed the protocol lies one level above it, where none of the renames
    // can move it. The path reported to the user therefore still holds for the undo below.
    EXPECT_EQ(protocol.parent_path(), trip.renamesFolders ? root : object);
    // replace_extension changes the path it is called on, hence the temporary copy.
    EXPECT_TRUE(isThere(fs::path(protocol).replace_extension(".headers")));
    EXPECT_EQ(lastLines(applied.out, 3),
              jobResultText(JobKind::Apply, trip.applied, 0) + "\nProtokoll: " + toUtf8(protocol) + "\nVorschau gespeichert: " +
                  toUtf8(applyExport) + "\n");
    EXPECT_NE(applied.out.find("\nAktualisiert "), std::string::npos) << applied.out;

    // The images carry the value in name and header; folders as chosen.
    const fs::path red = trip.renamesFolders ? folderStartingWith(folderStartingWith(root, "M42_SQM_"), "Red_SQM_")
                                             : object / "Red";
    // An empty path here would turn the checks below into lookups relative to the working
    // directory.
    ASSERT_FALSE(red.empty());
    EXPECT_EQ(isThere(object), !trip.renamesFolders);
    // Red_0001 was exposed at minute 1, whose reading is 20.6; the name carries it with two
    // decimals.
    const fs::path image = red / "Red_0001_SQM_20.60.fits";
    ASSERT_TRUE(isThere(image));
    EXPECT_NE(readFile(image).find("SQM     = "), std::string::npos);
    // The log was read from this folder during the same run and has to travel with it when the
    // folder gets its new name.
    EXPECT_TRUE(isThere(red / "sqm.csv"));
    EXPECT_NE(readFile(applyExport).find("\"Aktualisiert\""), std::string::npos);

    // Undo, answering its question.
    const ProgramResult undone = run({"undo", toUtf8(protocol), "--export", toUtf8(undoExport)}, "J\n");
    ASSERT_EQ(undone.exitCode, 0) << undone.out << undone.err;
    EXPECT_EQ(undone.err, prompt(undoConfirmationText(trip.undone)));
    EXPECT_EQ(lastLines(undone.out, 3), jobResultText(JobKind::Undo, trip.undone, 0) + "\nProtokoll: " + toUtf8(protocol) +
                                            "\nVorschau gespeichert: " + toUtf8(undoExport) + "\n");
    // Protocols are left out here because they remain after the undo. Everything else, headers and
    // modification times included, has to match the first snapshot.
    EXPECT_EQ(snapshot(), original);
    EXPECT_NE(readFile(undoExport).find("\"Wiederhergestellt\""), std::string::npos);

    // A second undo finds nothing to do and touches nothing, not even the protocol.
    const Snapshot afterUndo = snapshot(true);
    const fs::path againExport = scratch / "nochmal.csv";
    const ProgramResult again = run({"undo", toUtf8(protocol), "--export", toUtf8(againExport)}, "j\n");
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, cli::terminalLines(undoNothingRunnableText(protocol, {})) + "\n");
    // The offered "j" goes unused: with nothing left to restore there is no question, the
    // explanation goes to standard output and the status is 0.
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(snapshot(true), afterUndo);
    EXPECT_FALSE(isThere(againExport));
}

// The night has four images and four folders: M42, Red, Blue and the one with the umlaut. With
// folders that makes 4 + 4 = 8 changes applied and 4 headers + 4 file renames + 4 folder renames =
// 12 entries to undo. Without them it is 4 applied and 4 + 4 = 8 undone.
INSTANTIATE_TEST_SUITE_P(
    Variants, ApplyUndoRoundTrip,
    ::testing::Values(RoundTrip{"FilesFoldersAndHeaders", {}, true, 4, 4, 8, 12},
                      RoundTrip{"FilesAndHeaders", {"--no-rename-folders"}, false, 4, 0, 4, 8}),
    [](const ::testing::TestParamInfo<RoundTrip>& variant) { return std::string(variant.param.name); });

// A night of every format: plain FITS, tile-compressed FITS, XISF written in place and XISF
// whose header outgrows its room in two writers' layouts. It previews, applies and undoes as one.
TEST_F(ApplyUndoTest, AMixedNightOfFitsCompressedFitsAndXisfAppliesAndUndoesAsOne) {
    const fs::path compressed = object / "Blue" / "Blue_0002.fits.fz";
    // Minute 5 falls on the reading 20.5 + 0.5 = 21.0, which is the _SQM_21.00 looked for after
    // the apply.
    writeFile(compressed, compressedFits({{{"DATE-OBS", "'2024-06-10T21:05:00'"}, {"EXPTIME", "0"}}, 64, 48, true}));
    stampWholeSecond(compressed, 15);
    struct Xisf {
        const char* relative;
        XisfLayout layout;
        bool grows;
        const char* renamed;
        const char* sqm;
    };
    // The three files take minutes 6, 7 and 8, hence 21.1, 21.2 and 21.3. The file name shows two
    // decimals ("21.10") while the header keyword drops the trailing zero ("21.1"), so the two are
    // listed separately.
    const std::vector<Xisf> xisf{{"Red/Red_0003.xisf", XisfLayout::Nina, false, "Red/Red_0003_SQM_21.10.xisf", "21.1"},
                                 {"Red/Red_0004.xisf", XisfLayout::PixInsight, true, "Red/Red_0004_SQM_21.20.xisf", "21.2"},
                                 {"Blue/Blue_0003.xisf", XisfLayout::Indigo, true, "Blue/Blue_0003_SQM_21.30.xisf", "21.3"}};
    int minute = 6;
    for (const Xisf& x : xisf) {
        char dateObs[32];
        std::snprintf(dateObs, sizeof dateObs, "'2024-06-10T21:%02d:00'", minute);
        XisfSpec spec{{{"DATE-OBS", dateObs}, {"EXPTIME", "0."}}};
        spec.layout = x.layout;
        spec.thumbnail = true;
        spec.iccProfile = x.grows;
        // Leaves so little room that the added keyword cannot fit. The size comparison after the
        // apply holds the fixture to it: a file marked as growing has to come out longer.
        if (x.grows) spec.roomLeft = 20;
        writeFile(object / x.relative, xisfFile(spec));
        // The minute moves on only here, after it has gone into both the exposure time and the
        // file's time stamp.
        stampWholeSecond(object / x.relative, 10 + minute++);
    }
    const Snapshot original = snapshot();

    // Folder renames are off, so this test does not depend on folder creation times and can run
    // under Wine too.
    std::vector<std::string> previewArguments = applyArguments({"--no-rename-folders"});
    previewArguments[0] = "preview";
    const ProgramResult previewed = run(previewArguments);
    ASSERT_EQ(previewed.exitCode, 0) << previewed.out << previewed.err;
    EXPECT_EQ(snapshot(true), original);

    const fs::path protocol = appliedProtocol({"--no-rename-folders"});
    ASSERT_FALSE(protocol.empty());
    for (const Xisf& x : xisf) {
        // Snapshot keys use the platform's separator, so the forward slashes of the table are
        // converted first; on Windows the lookup would otherwise throw.
        const std::string before = original.at(toUtf8((fs::path("M42") / x.relative).make_preferred())).bytes;
        const std::string after = readFile(object / x.renamed);
        EXPECT_EQ(xisfKeywordValue(after, "SQM"), x.sqm) << x.relative;
        EXPECT_EQ(after.size() > before.size(), x.grows) << x.relative;
        // The header's length is measured in each file by itself, because a header that outgrew
        // its room pushes the data further back. What follows the header has to be identical, only
        // its position may differ.
        EXPECT_EQ(after.substr(imageHeaderLength(after)), before.substr(imageHeaderLength(before)))
            << x.relative << ": every block the same bytes";
    }
    // The value goes in before the double extension: .fits.fz stays whole at the end of the name.
    EXPECT_NE(readFile(object / "Blue" / "Blue_0002_SQM_21.00.fits.fz").find("SQM     = "), std::string::npos);

    const ProgramResult undone = run({"undo", toUtf8(protocol), "--yes"});
    ASSERT_EQ(undone.exitCode, 0) << undone.out << undone.err;
    EXPECT_EQ(snapshot(), original);
}

// ---- Questions ------------------------------------------------------------------------------

TEST_F(ApplyUndoTest, EveryAnswerButYesLeavesTheNightAsItWas) {
    // A declined run changes nothing, which is why all the answers can be tried one after another
    // on the same night. Taking protocols into the snapshot shows that none is created before the
    // user agrees.
    const Snapshot original = snapshot(true);
    const fs::path exported = scratch / "export.csv";
    // The empty string is input that ends without an answer, "\n" a bare Enter. Several others
    // come close to a yes: "JA" in capitals, " j" with a leading blank, "jj" and "ja bitte" are
    // all declined, while other tests have "j", "J", "ja" and "Ja" accepted.
    for (const std::string answer : {"", "\n", "n\n", "nein\n", "JA\n", "y\n", "yes\n", " j\n", "jj\n", "ja bitte\n"}) {
        const ProgramResult result = run(applyArguments({"--no-rename-folders", "--export", toUtf8(exported)}), answer);
        // Declining is a normal end and not an error, so the status is 0.
        EXPECT_EQ(result.exitCode, 0) << answer;
        EXPECT_EQ(result.err, prompt(applyConfirmationText({4, 0})) +
                                  "Abgebrochen; es wurde nichts ge\xC3\xA4ndert.\n") << answer;
        EXPECT_NE(result.out.find("Red_0001_SQM_20.60.fits"), std::string::npos) << "the preview is shown first";
        EXPECT_EQ(snapshot(true), original) << answer;
        EXPECT_FALSE(isThere(exported)) << answer;
    }
}

// Four headers and four renames make the 8 entries in the question and in the summary line. After
// a "nein" the protocol has to keep its bytes and its time as well, so that the undo can still be
// run later.
TEST_F(ApplyUndoTest, DecliningTheUndoLeavesTheAppliedNightAndItsProtocolAsTheyAre) {
    const fs::path protocol = appliedProtocol({"--no-rename-folders"});
    const Snapshot applied = snapshot(true);
    const fs::path exported = scratch / "export.csv";
    const ProgramResult result = run({"undo", toUtf8(protocol), "--export", toUtf8(exported)}, "nein\r\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, prompt(undoConfirmationText(8)) + "Abgebrochen; es wurde nichts ge\xC3\xA4ndert.\n");
    // The literal is split after \xBC because a hex escape takes in every hex digit that follows,
    // and the b of the next word is one.
    EXPECT_EQ(lastLines(result.out, 1),
              "8 FITS / 0 Ordner  \xC2\xB7  8 bereit  \xC2\xB7  0 \xC3\xBC" "bersprungen  \xC2\xB7  0 Fehler\n");
    EXPECT_EQ(snapshot(true), applied);
    EXPECT_FALSE(isThere(exported));
}

TEST_F(ApplyUndoTest, AWindowsLineEndAfterTheAnswerStillCountsAsYes) {
    // The answer reaches the program as "Ja" and a carriage return, as Windows ends a line.
    const ProgramResult result = run(applyArguments({"--no-rename-folders", "--no-header"}), "Ja\r\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // A protocol is written when an apply goes through, so finding one shows that the answer
    // counted as yes.
    EXPECT_EQ(protocols().size(), 1u);
}

TEST_F(ApplyUndoTest, WithYesNothingIsAskedAndNothingIsRead) {
    // Offers a "nein" that would stop the run if it were read. The protocol found below shows that
    // it was not, and the empty standard error that no question was printed.
    const ProgramResult result = run(applyArguments({"--no-rename-folders", "--yes"}), "nein\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(protocols().size(), 1u);
}

// ---- Refusals -------------------------------------------------------------------------------

TEST_F(ApplyUndoTest, ApplyWithNothingReadyIsRefusedWithoutAQuestion) {
    // The first run gives every image its name and header. As the folders keep their names, the
    // same arguments still find log and images, and the second run sees them as already fitting.
    appliedProtocol({"--no-rename-folders"});
    const Snapshot applied = snapshot(true);
    const fs::path exported = scratch / "export.csv";
    const ProgramResult again = run(applyArguments({"--no-rename-folders", "--export", toUtf8(exported)}), "j\n");
    // Having nothing to do is refused with 1, unlike a declined question, which ends with 0. The
    // preview table is still printed and gives the reason in each row.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "Keine Aenderungen vorhanden.\n");
    EXPECT_NE(again.out.find("bereits passend"), std::string::npos) << again.out;
    EXPECT_EQ(snapshot(true), applied);
    EXPECT_FALSE(isThere(exported));
}

TEST_F(ApplyUndoTest, RefusedPreviewRunsNothing) {
    const Snapshot original = snapshot(true);
    // 90000 seconds lie above the limit of 86400, one day. The run ends before a table is printed,
    // and --yes does not get it past the check.
    const ProgramResult result = run(applyArguments({"--max-gap", "90000", "--yes"}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Maximaler Zeitabstand: 0 bis 86400 Sekunden.\n");
    EXPECT_EQ(snapshot(true), original);
}

// A protocol edited by hand, damaged or not a protocol at all: undo refuses it as a whole with
// the message naming the line, and nothing on disk changes.
TEST_F(ApplyUndoTest, HandEditedOrForeignProtocolIsRefusedAndChangesNothing) {
    const fs::path protocol = appliedProtocol({"--no-rename-folders"});
    std::string text = readFile(protocol);
    const CsvTable rows = splitCsv(text, ';');
    // The head and one row per image are the least that a run over four images leaves behind.
    ASSERT_GE(rows.size(), 5u);
    // Rows of a header rewrite and a rename, as the apply driver wrote them (line 1 is the head).
    std::size_t renameRow = 0;
    // Starts at 1 to pass over the head, which also frees 0 to mean that no such row was found. In
    // these rows column 0 is the version, 1 the status, 3 the old path, 4 the new one, 5 the value
    // and 13 the kind.
    for (std::size_t i = 1; i < rows.size() && renameRow == 0; ++i) {
        if (rows[i][13] == "file" && rows[i][1] == "RENAMED") renameRow = i;
    }
    ASSERT_NE(renameRow, 0u);
    const std::string renameLine = std::to_string(renameRow + 1);
    const std::string nextLine = std::to_string(rows.size() + 1);

    struct Edit {
        const char* name;
        std::function<void(CsvTable&)> change;
        std::string message;
    };
    // Each edit breaks one thing in an otherwise genuine protocol. Name and value are checked
    // against each other, so changing either one alone gives the same message about the paths.
    const std::vector<Edit> edits{
        {"new name not following the value",
         [&](CsvTable& t) { t[renameRow][4] = toUtf8(fs::path(u8path(t[renameRow][4])).parent_path() / "anders.fits"); },
         "Protokollzeile " + renameLine + ": Ungueltige Datei- oder Ordnerpfade im Protokoll."},
        {"value changed", [&](CsvTable& t) { t[renameRow][5] = "21.5"; },
         "Protokollzeile " + renameLine + ": Ungueltige Datei- oder Ordnerpfade im Protokoll."},
        {"relative path", [&](CsvTable& t) { t[renameRow][3] = "Red/Red_0001.fits"; },
         "Protokollzeile " + renameLine + ": Ungueltige Datei- oder Ordnerpfade im Protokoll."},
        {"unknown status", [&](CsvTable& t) { t[renameRow][1] = "DONE"; },
         "Protokollzeile " + renameLine + ": Unbekannter Protokollstatus."},
        {"contradicting rows",
         [&](CsvTable& t) {
             // The copy describes the same rename with the number in column 9 raised by one. Two
             // rows about one change that disagree have to be refused, and the message names the
             // later of them.
             CsvRow copy = t[renameRow];
             copy[9] = std::to_string(std::stoull(copy[9]) + 1);
             t.push_back(copy);
         },
         "Protokollzeile " + nextLine + ": Widerspruechliche Protokollzeilen."},
        {"other version in a row", [&](CsvTable& t) { t[renameRow][0] = "2"; },
         "Protokollzeile " + renameLine + ": Widerspruechliche Protokollversion."},
        {"cut row", [&](CsvTable& t) { t[renameRow].pop_back(); },
         "Protokollzeile ist unvollstaendig: " + renameLine},
        {"unknown kind", [&](CsvTable& t) { t[renameRow][13] = "link"; },
         "Protokollzeile " + renameLine + ": Unbekannte Protokollart."},
        {"foreign head", [&](CsvTable& t) { t[0][0] = "LUMERIX_V3"; }, "Dies ist kein Velmora-Protokoll."},
    };

    const Snapshot applied = snapshot(true);
    const fs::path exported = scratch / "export.csv";
    int number = 0;
    for (const auto& edit : edits) {
        // A fresh copy for every edit, so that the damage does not add up from case to case.
        CsvTable table = rows;
        edit.change(table);
        std::string edited;
        for (const auto& row : table) edited += csvLine(row);
        // The edited copy goes to scratch under a new number. The genuine protocol stays as it
        // was, and the snapshot of the night can be compared after each attempt.
        const fs::path copy = scratch / ("Velmora_bearbeitet_" + std::to_string(++number) + ".csv");
        writeFile(copy, edited);

        const ProgramResult result = run({"undo", toUtf8(copy), "--yes", "--export", toUtf8(exported)});
        EXPECT_EQ(result.exitCode, 1) << edit.name;
        // Nothing on standard output means that the refusal comes before any row is listed, even
        // though one row alone is damaged.
        EXPECT_EQ(result.out, "") << edit.name;
        EXPECT_EQ(result.err, edit.message + "\n") << edit.name;
        EXPECT_EQ(snapshot(true), applied) << edit.name;
        EXPECT_FALSE(isThere(exported)) << edit.name;
    }

    // The meter's log is no protocol, and a missing file is named.
    const ProgramResult foreign = run({"undo", toUtf8(log), "--yes"});
    EXPECT_EQ(foreign.exitCode, 1);
    EXPECT_EQ(foreign.err, "Dies ist kein Velmora-Protokoll.\n");
    const fs::path missing = scratch / "Velmora_fehlt.csv";
    const ProgramResult absent = run({"undo", toUtf8(missing), "--yes"});
    EXPECT_EQ(absent.exitCode, 1);
    // 2 is the system's code for a file that does not exist, both as ENOENT and as the Windows
    // error, so one expectation serves either platform.
    EXPECT_EQ(absent.err, "Datei nicht lesbar (" + os::errorLabel(2) + "): " + toUtf8(missing) + "\n");
    EXPECT_EQ(snapshot(true), applied);
}

// ---- Undo with entries that cannot be reversed ------------------------------------------------

TEST_F(ApplyUndoTest, UndoWhoseEntriesAreAllBlockedNamesTheProtocolAndTheReasonsAndChangesNothing) {
    // With --no-header the protocol holds just the four renames, one entry per image.
    const fs::path protocol = appliedProtocol({"--no-rename-folders", "--no-header"});
    for (const std::string& original : std::vector<std::string>{"Red/Red_0001.fits", "Red/Red_0002.fits", "Blue/Blue_0001.fits",
                                       green + "/G_0001.fits"}) {
        // Puts a new file under each original name. Undo would have to overwrite it to rename the
        // image back, so all four entries are blocked.
        writeFile(object / u8path(original), "neu unter altem Namen");
    }
    const Snapshot edited = snapshot(true);
    const fs::path exported = scratch / "export.csv";

    const ProgramResult result = run({"undo", toUtf8(protocol), "--export", toUtf8(exported)}, "j\n");
    // Status 3 stands for entries that failed, as opposed to 1 for a protocol refused as a whole.
    EXPECT_EQ(result.exitCode, 3);
    // The message opens standard error, so no question came before it: the "j" waiting on the
    // input is not asked for when no entry can run.
    EXPECT_TRUE(result.err.starts_with("Im Protokoll " + toUtf8(protocol) + " kann nichts ")) << result.err;
    EXPECT_NE(result.err.find(": Originalname ist bereits belegt; kein Ueberschreiben.\n"), std::string::npos)
        << result.err;
    EXPECT_EQ(lastLines(result.out, 1),
              "4 FITS / 0 Ordner  \xC2\xB7  0 bereit  \xC2\xB7  0 \xC3\xBC" "bersprungen  \xC2\xB7  4 Fehler\n");
    EXPECT_EQ(snapshot(true), edited);
    EXPECT_FALSE(isThere(exported));
}

TEST_F(ApplyUndoTest, UndoWithSomeBlockedEntriesReversesTheRestAndEndsWithThree) {
    const fs::path protocol = appliedProtocol({"--no-rename-folders", "--no-header"});
    const fs::path edited = object / "Blue" / "Blue_0001_SQM_20.80.fits";
    // The old content is read completely before the file is opened for writing. The added text
    // makes it a different file from the one the protocol recorded, and undo has to leave it alone
    // instead of renaming a file that was edited since.
    writeFile(edited, readFile(edited) + "bearbeitet");

    const ProgramResult result = run({"undo", toUtf8(protocol), "--yes"});
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_EQ(result.err, "");
    // Of the four renames three are reversed and one fails; a blocked entry does not hold up the
    // others.
    EXPECT_EQ(lastLines(result.out, 2), jobResultText(JobKind::Undo, 3, 1) + "\nProtokoll: " + toUtf8(protocol) + "\n");
    EXPECT_TRUE(isThere(object / "Red" / "Red_0001.fits"));
    // The edited image keeps its new name, and no file turns up under the old one.
    EXPECT_TRUE(isThere(edited));
    EXPECT_FALSE(isThere(object / "Blue" / "Blue_0001.fits"));
}

// ---- A second run ----------------------------------------------------------------------------

TEST_F(ApplyUndoTest, UndoIsRefusedAtOnceWhileAnotherRunHoldsTheProtocol) {
    const fs::path protocol = appliedProtocol({"--no-rename-folders"});
    const Snapshot applied = snapshot(true);
    ProtocolWriter otherRun;
    // Opens the same protocol from the test's own process and keeps it open, which plays the part
    // of a second run in progress.
    otherRun.open(protocol, false, newestProtocolVersion);

    const ProgramResult refused = run({"undo", toUtf8(protocol), "--yes"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find(protocolInUseMessage(protocol)), std::string::npos) << refused.err;
    EXPECT_EQ(snapshot(true), applied);

    // Has to come before the next undo. That the same command now succeeds shows that the open
    // protocol was the one thing in its way.
    otherRun.close();
    EXPECT_EQ(run({"undo", toUtf8(protocol), "--yes"}).exitCode, 0);
}

TEST_F(ApplyUndoTest, ApplyIsRefusedAtOnceWhileAnotherRunHoldsTheObjectFolder) {
    const Snapshot original = snapshot(true);
    // The hold lasts as long as this object is open, so it needs a name; a discarded return value
    // would be released at once.
    os::File otherRun = os::holdFolder(object);

    const ProgramResult refused = run(applyArguments({"--yes"}));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Der Ordner " + toUtf8(object) + " wird gerade von einem anderen Velmora-Vorgang"),
              std::string::npos)
        << refused.err;
    // Compared with protocols included: the refused run may not leave a protocol of its own
    // behind.
    EXPECT_EQ(snapshot(true), original);

    // Released before the second attempt, which also renames the object folder itself.
    otherRun.close();
    EXPECT_EQ(run(applyArguments({"--yes"})).exitCode, 0);
}

// ---- Export ----------------------------------------------------------------------------------

TEST_F(ApplyUndoTest, ExportInsideARenamedFolderMovesAlongWithIt) {
    // The path is given before the run, when the folder is still called Red. By the time the
    // export is reported, both Red and M42 have new names.
    const fs::path chosen = object / "Red" / "zeilen.csv";
    const ProgramResult result = run(applyArguments({"--yes", "--export", toUtf8(chosen)}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const fs::path red = folderStartingWith(folderStartingWith(root, "M42_SQM_"), "Red_SQM_");
    ASSERT_FALSE(red.empty());
    EXPECT_TRUE(isThere(red / "zeilen.csv"));
    EXPECT_FALSE(isThere(object));
    // The program has to print where the file is now and not the path it was given, which no
    // longer exists.
    EXPECT_EQ(lastLines(result.out, 1), "Vorschau gespeichert: " + toUtf8(red / "zeilen.csv") + "\n");
}

// ---- Usage -----------------------------------------------------------------------------------

TEST_F(ApplyUndoTest, WrongUseOfApplyAndUndoExitsWithTwoAndRunsNothing) {
    const Snapshot original = snapshot(true);
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"undo"}, "Bitte das Protokoll angeben: velmora undo PROTOKOLL"},
        {{"undo", "--yes"}, "Bitte das Protokoll angeben: velmora undo PROTOKOLL"},
        {{"undo", "a.csv", "b.csv"}, "Nur ein Protokoll angeben: b.csv"},
        {{"undo", ""}, "Leerer Protokollpfad."},
        {{"undo", "a.csv", "--csv", toUtf8(log)}, "Unbekannte Option f\xC3\xBCr undo: --csv"},
        {{"undo", "a.csv", "--no-header"}, "Unbekannte Option f\xC3\xBCr undo: --no-header"},
        {{"undo", "a.csv", "--yes=ja"}, "Option --yes nimmt keinen Wert."},
        {{"undo", "a.csv", "--export"}, "Option --export braucht einen Wert."},
        {{"preview", "--yes"}, "Unbekannte Option: --yes"},
        {{"apply", "--yes=1"}, "Option --yes nimmt keinen Wert."},
        {{"apply", "Red"}, "Unbekannte Option: Red"},
    };
    // Statuses are kept apart throughout: 2 for wrong usage as here, 1 for a refused run, 3 for
    // entries that failed, 0 for success or a declined question.
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // The apply cases list just the faulty argument. It is put behind a complete and valid
        // command line, so the message can be due to that argument alone; the + 1 drops the
        // command, which applyArguments adds itself.
        if (arguments[0] == "apply") arguments = applyArguments({c.arguments.begin() + 1, c.arguments.end()});
        const ProgramResult result = run(arguments, "j\n");
        EXPECT_EQ(result.exitCode, 2) << c.message;
        EXPECT_EQ(result.out, "") << c.message;
        // Each message is followed by the pointer to the help, and standard output stays empty.
        EXPECT_EQ(result.err, c.message + "\nHilfe: velmora --help\n");
    }
    EXPECT_EQ(snapshot(true), original);
}

TEST_F(ApplyUndoTest, HelpDescribesApplyUndoTheirQuestionAndExitStatusThree) {
    const ProgramResult result = run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    for (const char* text : {"velmora apply [OPTIONEN] [--yes]", "velmora undo PROTOKOLL [--yes] [--export DATEI]",
                             "  --yes ", "3 mit fehlgeschlagenen Eintr\xC3\xA4gen"}) {
        EXPECT_NE(result.out.find(text), std::string::npos) << text;
    }
    // Asking for help wins over the missing protocol path, which would otherwise end with status
    // 2, and gives the same text as the general help.
    EXPECT_EQ(run({"undo", "--help"}).out, result.out);
}

}  // namespace
}  // namespace sqm::test
