/*
 * Covers the rules that turn what the user passes, drops, picks or sets into input lists, run
 * options and window texts. Command line arguments and dropped paths are sorted into logs and
 * object folders, and the raw values of the controls become RunOptions, where a text that is no
 * number raises an Error. The other tests fix the list rows, captions, guidance and the save
 * dialog's start path. The paths are made up; no test creates a file for them.
 */
#include "app/rules/input_rules.h"

#include <gtest/gtest.h>

#include "app/rules/ids.h"
#include "app/rules/option_mapping.h"
#include "base/error.h"

namespace sqm::ui {
namespace {

using Arguments = std::vector<std::wstring>;

TEST(CommandLine, RepeatedOptionsCollectTheirValuesAndAFinalOptionWithoutValueIsSkipped) {
    // "stray" follows a completed pair and belongs to no option, so it is dropped. The last
    // --folder has nothing after it and adds no empty entry.
    const CommandLinePaths paths = commandLinePaths(
        {L"Velmora.exe", L"--csv", L"a.csv", L"stray", L"--csv", L"b.csv", L"--folder", L"D:\\Obj", L"--folder"});
    EXPECT_EQ(paths.csvFiles, (Arguments{L"a.csv", L"b.csv"}));
    EXPECT_EQ(paths.objectFolders, (Arguments{L"D:\\Obj"}));
}

TEST(CommandLine, OptionsAreCaseSensitiveAndTheProgramNameIsNoArgument) {
    // The first --csv stands in the program name's place and is passed over. --CSV matches no
    // option, so x.csv is not collected, and --folder takes the next argument as its value even
    // though that looks like an option.
    const CommandLinePaths paths = commandLinePaths({L"--csv", L"--CSV", L"x.csv", L"--folder", L"--csv"});
    EXPECT_TRUE(paths.csvFiles.empty());
    EXPECT_EQ(paths.objectFolders, (Arguments{L"--csv"}));
}

TEST(Drops, FoldersAndLogFilesGoToTheirListsAndEverythingElseIsIgnored) {
    EXPECT_EQ(dropTarget("night", true), DropTarget::FolderList);
    // The folder flag is decided before the extension, so a directory named like a log still goes
    // to the folder list.
    EXPECT_EQ(dropTarget("night.dat", true), DropTarget::FolderList);
    EXPECT_EQ(dropTarget("data.CSV", false), DropTarget::CsvList);
    EXPECT_EQ(dropTarget("data.csv", false), DropTarget::CsvList);
    EXPECT_EQ(dropTarget("SQM_2024-02.dat", false), DropTarget::CsvList);
    EXPECT_EQ(dropTarget("SQM.DAT", false), DropTarget::CsvList);
    // A dropped .txt is ignored although the picker's filter offers *.txt.
    EXPECT_EQ(dropTarget("notes.txt", false), DropTarget::Ignored);
    // A bare "csv" or "dat" is a name without an extension, and ".data" merely begins like ".dat".
    EXPECT_EQ(dropTarget("csv", false), DropTarget::Ignored);
    EXPECT_EQ(dropTarget("dat", false), DropTarget::Ignored);
    EXPECT_EQ(dropTarget("image.data", false), DropTarget::Ignored);
}

TEST(Picker, OffersLogsOfBothFormatsFirstAndThenEveryFile) {
    const auto types = logPickerFileTypes();
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].second, L"*.csv;*.dat;*.txt");
    EXPECT_NE(types[0].first.find(L"(*.csv;*.dat;*.txt)"), std::wstring::npos);
    EXPECT_EQ(types[1], (std::pair<std::wstring, std::wstring>{L"Alle Dateien", L"*.*"}));
}

TEST(InputRows, NameAndLocationOfAPathAndOfARoot) {
    const std::filesystem::path file = std::filesystem::path("/data") / "night" / "sqm.csv";
    const auto cells = inputRowTexts(file);
    EXPECT_EQ(cells[0], "sqm.csv");
    // Compared as paths, element by element, so the kind of separator in the text does not matter.
    EXPECT_EQ(std::filesystem::path(cells[1]), file.parent_path());
    const std::filesystem::path root = file.root_path();
    // A root has no file name; it stands as its own name, with the location left empty, so the row
    // is not blank.
    EXPECT_EQ(inputRowTexts(root)[0], root.string());
    EXPECT_EQ(inputRowTexts(root)[1], "");
    EXPECT_EQ(listCaption(idCsvList, 3), "Lumerix-CSV-Dateien (3)");
    EXPECT_EQ(listCaption(idFolderList, 0), "Objektordner (0)");
}

TEST(OptionMapping, ControlsBecomeRunOptions) {
    SettingsValues controls;
    // The time bases are list positions, and the two lists differ: UtcPlus2 is 3 for the CSV but 4
    // for the FITS times, so one mapping cannot serve both.
    controls.csvTimeBase = 3;
    controls.fitsTimeBase = 4;
    controls.referenceInstant = 1;
    controls.includeSubfolders = false;
    controls.renameFolders = false;
    // Surrounding spaces are dropped and a decimal comma is read like a point: " 1000,5 " gives
    // 1000.5, and "-1.5" below works as well.
    controls.maxGap = " 1000,5 ";
    controls.clockCorrection = "-1.5";
    controls.csvFiles = {"a.csv"};
    controls.objectFolders = {"M42", "M31"};
    const RunOptions options = runOptionsFrom(controls);
    EXPECT_EQ(options.csvTimeBase, TimeBase::UtcPlus2);
    EXPECT_EQ(options.fitsTimeBase, FitsTimeBase::UtcPlus2);
    EXPECT_FALSE(options.useExposureMid);
    EXPECT_FALSE(options.includeSubfolders);
    EXPECT_TRUE(options.renameFiles);
    EXPECT_FALSE(options.renameFolders);
    EXPECT_TRUE(options.writeHeader);
    EXPECT_DOUBLE_EQ(options.maxGapSeconds, 1000.5);
    EXPECT_DOUBLE_EQ(options.clockCorrectionMinutes, -1.5);
    EXPECT_EQ(options.csvFiles, controls.csvFiles);
    EXPECT_EQ(options.objectFolders, controls.objectFolders);
    // The inputs travel in the lists; the single-path fields stay empty.
    EXPECT_TRUE(options.csvPath.empty());
    EXPECT_TRUE(options.objectFolder.empty());
    EXPECT_FALSE(options.useHeaderValues);
    controls.headerValues = true;
    EXPECT_TRUE(runOptionsFrom(controls).useHeaderValues);
}

TEST(OptionMapping, AnInvalidNumberIsRefusedAndTheMaximumGapIsCheckedFirst) {
    SettingsValues controls;
    controls.maxGap = "1000";
    controls.clockCorrection = "x";
    try {
        runOptionsFrom(controls);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Ungueltige Zahl: x");
    }
    // The correction is still "x", so both numbers are now invalid. The error naming "abc" proves
    // that the gap is parsed first.
    controls.maxGap = "abc";
    try {
        runOptionsFrom(controls);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Ungueltige Zahl: abc");
    }
}

}  // namespace
TEST(InputGuidance, SaysWhatIsNextUntilAPreviewIsShown) {
    const struct {
        InputState state;
        std::string text;
    } cases[] = {
        {{false, false, false, false}, initialInfoText},
        {{false, true, false, false}, initialInfoText},
        {{false, false, true, false},
         "Keine CSV-Datei gewählt: CSV-Dateien hinzufügen oder „Messwerte aus FITS-Header“ ankreuzen, um die Werte "
         "der Aufnahmen zu verwenden."},
        {{false, false, true, true}, "Bereit: „1. Vorschau erstellen“ prüft jede Aufnahme, bevor etwas geändert wird."},
        {{false, true, true, false}, "Bereit: „1. Vorschau erstellen“ prüft jede Aufnahme, bevor etwas geändert wird."},
        {{true, true, true, false}, "Einstellungen geändert – bitte Vorschau erneut erstellen."},
        {{true, false, false, false}, "Einstellungen geändert – bitte Vorschau erneut erstellen."},
    };
    // The flags are previewShown, hasLogs, hasFolders, headerValues. A shown preview outranks the
    // rest, even with both lists empty; after that a missing folder is reported before a missing
    // log, so logs alone still get the initial text.
    for (const auto& c : cases) {
        EXPECT_EQ(inputGuidanceText(c.state), c.text)
            << c.state.previewShown << c.state.hasLogs << c.state.hasFolders << c.state.headerValues;
    }
}

TEST(SaveDialogStart, OpensInTheNightsFolder) {
    namespace fs = std::filesystem;
    const fs::path night = fs::path("D:") / "Astro" / "2024-03-09";
    // Object folders lead to the directory that holds them, not into M42 itself. Without folders
    // the log's own directory is used, and with neither the bare file name remains.
    EXPECT_EQ(saveDialogStart({night / "M42", night / "M31"}, {night / "sqm.csv"}, "SQM-Vorschau.csv"),
              night / "SQM-Vorschau.csv");
    EXPECT_EQ(saveDialogStart({}, {night / "logs" / "sqm.csv"}, "Nachtverlauf.svg"), night / "logs" / "Nachtverlauf.svg");
    EXPECT_EQ(saveDialogStart({}, {}, "SQM-Vorschau.csv"), fs::path("SQM-Vorschau.csv"));
}

}  // namespace sqm::ui
