// velmora with community-standard logs (the *.dat files of meters' logger software and network
// photometers): the real program previews, applies and undoes a generated night whose readings
// come from such a log, alone and beside a device CSV, and refuses a faulty one untouched.

#include "run_program.h"

#include "base/utf8.h"
#include "files/stamp.h"
#include "plan/preview_texts.h"
#include "report.h"
#include "support/community_log_builder.h"
#include "support/fits_builder.h"
#include "support/temp_folder.h"
#include "time/instant.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace sqm::test {
namespace {

namespace fs = std::filesystem;

// Wine moves a folder's creation time whenever something inside it changes, where NTFS keeps
// it; a filter folder whose images got their headers then fails its stamp check before its
// rename. The native build runs the folder renames; under Wine the files-and-headers variant.
constexpr const char* wineFolderStampGap =
    "Wine moves a folder's creation time with its content; renaming a changed folder needs NTFS";

// 2024-06-10 21:00:00 UTC, 23:00 in Vienna's summer time.
const double nightStart = 1718053200;

using Snapshot = std::map<std::string, std::string>;

bool isProtocolFile(const fs::path& path) { return path.filename().string().starts_with("Velmora_"); }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

std::string lineWith(const std::string& text, const std::string& part) {
    for (const std::string& line : lines(text)) {
        if (line.find(part) != std::string::npos) return line;
    }
    return "(keine Zeile mit " + part + ")";
}

// The first folder below `parent` whose name begins with `prefix`.
fs::path folderStartingWith(const fs::path& parent, const std::string& prefix) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(parent, error)) {
        if (entry.is_directory() && toUtf8(entry.path().filename()).starts_with(prefix)) return entry.path();
    }
    return parent / (prefix + "(fehlt)");
}

// A night whose meter logged through its logger software: one reading a minute from 21:00 to
// 21:10 UTC, 20,50 mpsas rising by 0,10, in a log beside the object folder; three images in two
// filter folders at 21:01, 21:02 and 21:03 UTC. The program runs with its default CSV time base
// (local time), which must not touch the log's UTC instants.
class CommunityLogCli : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path root = temp / "Nacht";
    fs::path object = root / "M42";
    fs::path log = root / "SQM_2024-06-10.dat";
    fs::path scratch = temp / "scratch";

    void SetUp() override {
        writeFile(log, logText());
        stampWholeSecond(log, 0);
        addImage("Red/Red_0001.fits", 1);
        addImage("Red/Red_0002.fits", 2);
        addImage("Blue/Blue_0001.fits", 3);
        fs::create_directories(scratch);
    }

    static std::vector<CommunityRow> rows() {
        std::vector<CommunityRow> rows;
        for (int minute = 0; minute <= 10; ++minute) {
            const double instant = nightStart + 60 * minute;
            char value[16];
            std::snprintf(value, sizeof value, "%.2f", 20.5 + minute / 10.0);
            rows.push_back({isoUtcCell(instant), isoUtcCell(instant + 7200), value});
        }
        return rows;
    }

    static std::string logText() { return communityLogText(rows(), {CommunityShape::Logger, "\r\n", true}); }

    // Whole seconds, as the protocol keeps them: a restored header gets back exactly this time.
    static void stampWholeSecond(const fs::path& file, int offset) {
        const std::int64_t morningAfter = 1718092800 + offset;  // 2024-06-11 08:00 UTC
        setModificationTime(file, (morningAfter - fileClockEpochOffset) * 1'000'000'000);
    }

    void addImage(const std::string& relative, int minute) const {
        const fs::path image = object / relative;
        writeFile(image, fitsImage({card("DATE-OBS", fitsString(isoUtcCell(nightStart + 60 * minute, ""))),
                                    card("EXPTIME", "0")}));
        stampWholeSecond(image, 10 + minute);
    }

    ProgramResult run(const std::vector<std::string>& arguments, const std::string& input = {}) const {
        return runVelmora(arguments, scratch, input);
    }

    std::vector<std::string> arguments(const std::string& command, std::vector<std::string> extra = {}) const {
        std::vector<std::string> result{command, "--csv", toUtf8(log), "--folder", toUtf8(object), "--fits-time", "utc"};
        result.insert(result.end(), extra.begin(), extra.end());
        return result;
    }

    // Every entry below the night with its bytes and modification time, protocols included.
    Snapshot snapshot(bool withProtocols = true) const {
        Snapshot entries;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!withProtocols && isProtocolFile(entry.path())) continue;
            const std::string name = toUtf8(fs::relative(entry.path(), root));
            entries[name] = entry.is_directory()
                                ? std::string("<Ordner>")
                                : readFile(entry.path()) + "@" + std::to_string(fileStamp(entry.path()).modified);
        }
        return entries;
    }

    std::vector<fs::path> protocols() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (isProtocolFile(entry.path()) && entry.path().extension() == ".csv") found.push_back(entry.path());
        }
        return found;
    }
};

// ---- Preview, apply and undo --------------------------------------------------------------

struct RoundTrip {
    const char* name;
    std::vector<std::string> options;
    bool renamesFolders;
};

class CommunityLogRoundTrip : public CommunityLogCli, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(CommunityLogRoundTrip, PreviewApplyAndUndoWorkAsWithADeviceLog) {
    const RoundTrip& trip = GetParam();
    if (trip.renamesFolders && runningUnderWine()) GTEST_SKIP() << wineFolderStampGap;
    const Snapshot original = snapshot();

    const ProgramResult previewed = run(arguments("preview", trip.options));
    ASSERT_EQ(previewed.exitCode, 0) << previewed.out << previewed.err;
    EXPECT_EQ(snapshot(), original);
    const std::string red = lineWith(previewed.out, "Red_0001.fits");
    EXPECT_TRUE(red.starts_with("Bereit")) << red;
    EXPECT_NE(red.find("Red_0001_SQM_20.60.fits"), std::string::npos) << red;
    EXPECT_EQ(lines(previewed.out).back(), "1 CSV-Datei(en) \xC2\xB7 11 Messzeitpunkte \xC2\xB7 2024-06-10 23:00:00 "
                                           "+02:00 bis 2024-06-10 23:10:00 +02:00");

    const ProgramResult applied = run(arguments("apply", trip.options), "ja\n");
    ASSERT_EQ(applied.exitCode, 0) << applied.out << applied.err;
    const auto written = protocols();
    ASSERT_EQ(written.size(), 1u);
    const fs::path redFolder =
        trip.renamesFolders ? folderStartingWith(folderStartingWith(root, "M42_SQM_"), "Red_SQM_") : object / "Red";
    const fs::path image = redFolder / "Red_0001_SQM_20.60.fits";
    ASSERT_TRUE(fs::exists(image)) << applied.out;
    EXPECT_NE(readFile(image).find("SQM     = "), std::string::npos);
    EXPECT_TRUE(fs::exists(redFolder / "Red_0002_SQM_20.70.fits"));
    EXPECT_EQ(readFile(log), logText());

    const ProgramResult undone = run({"undo", toUtf8(written.front())}, "j\n");
    ASSERT_EQ(undone.exitCode, 0) << undone.out << undone.err;
    EXPECT_EQ(snapshot(false), original);
}

INSTANTIATE_TEST_SUITE_P(Variants, CommunityLogRoundTrip,
                         ::testing::Values(RoundTrip{"FilesFoldersAndHeaders", {}, true},
                                           RoundTrip{"FilesAndHeaders", {"--no-rename-folders"}, false}),
                         [](const ::testing::TestParamInfo<RoundTrip>& trip) { return std::string(trip.param.name); });

// ---- Beside a device log -------------------------------------------------------------------

TEST_F(CommunityLogCli, MixesWithADeviceLogInOneSelection) {
    // The meter's own CSV in local summer time: 23:10 repeats the community log's last reading,
    // 23:20 matches an image that only it covers.
    const fs::path device = root / "sqm.csv";
    writeFile(device, "date;time;mpsas\r\n10.06.2024;23:10:00;21,5\r\n10.06.2024;23:20:00;21,80\r\n");
    addImage("Blue/Blue_0002.fits", 20);

    std::vector<std::string> both = arguments("preview");
    both.insert(both.begin() + 1, {"--csv", toUtf8(device)});
    const ProgramResult result = run(both);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(lineWith(result.out, "Blue_0002.fits").find("Blue_0002_SQM_21.80.fits"), std::string::npos) << result.out;
    EXPECT_NE(lineWith(result.out, "Blue_0001.fits").find("Blue_0001_SQM_20.80.fits"), std::string::npos) << result.out;
    EXPECT_EQ(lines(result.out).back(), "2 CSV-Datei(en) \xC2\xB7 12 Messzeitpunkte \xC2\xB7 2024-06-10 23:00:00 "
                                        "+02:00 bis 2024-06-10 23:20:00 +02:00 \xC2\xB7 1 identisches Duplikat entfernt");
}

// ---- Refusals ------------------------------------------------------------------------------

TEST_F(CommunityLogCli, AFaultyLogIsRefusedWithItsLineAndNothingChanges) {
    // The header has 38 lines (the logger software's count), the readings take lines 39 to 49.
    struct Fault {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::string good = logText();
    std::string withoutEnd = good;
    withoutEnd.erase(withoutEnd.find("# END OF HEADER\r\n"), 17);
    const std::vector<Fault> faults{
        {"bad value", good + "2024-06-10T21:11:00.000;2024-06-10T23:11:00.000;19.0;4.99;21.6x;1\r\n",
         "CSV-Zeile 50: Ungueltige Zahl: 21.6x"},
        {"bad time after a blank line", good + "\r\n2024-06-10 21:11;x;19.0;4.99;21.6;1\r\n",
         "CSV-Zeile 51: Datum mit Uhrzeit erwartet: 2024-06-10 21:11"},
        {"too few cells", good + "2024-06-10T21:11:00.000;x;19.0;4.99\r\n", "CSV-Zeile 50: Zu wenige Spalten."},
        {"contradiction", good + "2024-06-10T21:05:00;x;19.0;4.99;19.0;1\r\n",
         "CSV-Zeile 50: Widerspruechliche mpsas-Werte zur selben Uhrzeit. 2024-06-10 21:05:00 UTC: Zeile 44 21, "
         "Zeile 50 19."},
        {"no end of header", withoutEnd, "Kopf der Messdatei endet nicht mit '# END OF HEADER'."},
    };
    for (const Fault& fault : faults) {
        writeFile(log, fault.text);
        const Snapshot before = snapshot();
        const ProgramResult result = run(arguments("apply", {"--yes"}));
        EXPECT_EQ(result.exitCode, 1) << fault.name;
        EXPECT_EQ(result.out, "") << fault.name;
        EXPECT_EQ(result.err, "CSV " + toUtf8(log) + ": " + fault.message + "\n") << fault.name;
        EXPECT_EQ(snapshot(), before) << fault.name;
    }
}

TEST_F(CommunityLogCli, TheExportNeverReplacesASelectedCommunityLog) {
    // A community log may be saved with the extension .csv; as a selected log it is protected
    // like the meter's own CSV, under any spelling of its name.
    const fs::path named = root / "SQM-Log.csv";
    fs::rename(log, named);
    log = named;
    const Snapshot before = snapshot();
    for (const fs::path& target : {named, root / "sqm-log.CSV", object / ".." / "SQM-Log.csv"}) {
        const ProgramResult result = run(arguments("preview", {"--export", toUtf8(target)}));
        EXPECT_EQ(result.exitCode, 1) << toUtf8(target);
        EXPECT_EQ(result.err, "Eine Lumerix-Original-CSV darf nicht durch die Vorschau ersetzt werden.\n")
            << toUtf8(target);
        EXPECT_EQ(snapshot(), before) << toUtf8(target);
    }
}

TEST_F(CommunityLogCli, HelpSaysThatCsvTakesEveryKindOfLog) {
    const ProgramResult result = run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("Lumerix-CSV, Log im Community-Standard"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("oder Tabelle mit einer Datum/Zeit-"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("--csv-time gilt daf\xC3\xBCr nicht"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace sqm::test
