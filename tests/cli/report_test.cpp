// The texts around apply and undo that the window and the command line share, and the command
// line's report, answer and exit status built from them.

#include "report.h"

#include "plan/preview_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sqm::test {
namespace {

namespace fs = std::filesystem;

// Sets just the two fields that the counts depend on; the path test at the end adds source and
// target to it.
PlanItem row(bool isFolder, ItemStatus status) {
    PlanItem item;
    item.isFolder = isFolder;
    item.status = status;
    return item;
}

TEST(ApplyUndoTexts, ApplyQuestionCountsOnlyReadyFilesAndFoldersSeparately) {
    const std::vector<PlanItem> items{
        row(false, ItemStatus::Ready),  row(false, ItemStatus::Ready),       row(false, ItemStatus::Ready),
        row(false, ItemStatus::Ready),  row(false, ItemStatus::Ready),       row(false, ItemStatus::Skipped),
        row(false, ItemStatus::Failed), row(false, ItemStatus::AlreadyFine), row(true, ItemStatus::Ready),
        row(true, ItemStatus::Ready),   row(true, ItemStatus::Failed)};
    // Of the eleven rows, 5 of the 8 files and 2 of the 3 folders are ready. Skipped, failed and
    // already fitting rows are left out, so the question promises only what will be attempted.
    const ReadyCounts counts = readyCounts(items);
    EXPECT_EQ(counts.files, 5u);
    EXPECT_EQ(counts.folders, 2u);
    // Called without formats, which gives the FITS wording. The text keeps CR LF line ends; the
    // command line converts them itself.
    EXPECT_EQ(applyConfirmationText(counts),
              "5 Dateien und 2 Ordner wie in der Vorschau aktualisieren?\r\n\r\n"
              "Filterordner: jeweiliger Mittelwert. Jeder Objektordner erh\xC3\xA4lt sein eigenes Gesamtmittel "
              "\xC3\xBC" "ber alle Filter. Zwei Nachkommastellen.\r\n\r\n"
              "Bei aktivierter Header-Option wird SQM je Aufnahme in den FITS-Header geschrieben "
              "(mag/arcsec\xC2\xB2). Die Bilddaten bleiben erhalten.\r\n\r\n"
              "F\xC3\xBCr den gesamten Vorgang wird ein R\xC3\xBC" "ckg\xC3\xA4ngig-Protokoll erstellt. Das "
              "Protokoll liegt beim ersten Objektordner, bei dessen Umbenennung im \xC3\xBC" "bergeordneten "
              "Ordner.");
}

TEST(ApplyUndoTexts, UndoQuestionAndInformation) {
    EXPECT_EQ(undoConfirmationText(12),
              "12 \xC3\x84nderungen an Namen und FITS-Headern r\xC3\xBC" "ckg\xC3\xA4ngig machen?\r\n\r\n"
              "Bestehende Namen werden gesch\xC3\xBCtzt. Seitdem ver\xC3\xA4nderte FITS-Dateien werden "
              "\xC3\xBC" "bersprungen.");
    EXPECT_EQ(undoNothingToDoText(),
              "Keine \xC3\x84nderungen zum Wiederherstellen gefunden. Dateien wurden bereits wiederhergestellt, "
              "fehlen oder wurden ver\xC3\xA4ndert. F\xC3\xBCr Header muss auch die zugeh\xC3\xB6rige "
              ".headers-Datei vorhanden sein.");
    // The running texts end in the single character U+2026, not in three dots.
    EXPECT_EQ(jobRunningText(JobKind::Apply), "Aktualisiere Namen und FITS-Header \xE2\x80\xA6");
    EXPECT_EQ(jobRunningText(JobKind::Undo), "Stelle Namen und FITS-Header wieder her \xE2\x80\xA6");
}

// The questions name the headers and files of the images the rows hold; FITS alone reads as above.
TEST(ApplyUndoTexts, QuestionsNameTheFormatsOfTheImages) {
    // The two flags stand for FITS and XISF in that order. With both set, the apply question joins
    // them with "oder", since an image has one header of one kind, while the undo question uses
    // "und" for the whole set.
    const struct {
        ImageFormats formats;
        const char* header;  // as the apply question has it
        const char* kind;    // as the undo question has it
    } cases[] = {
        {{true, false}, "in den FITS-Header geschrieben", "FITS"},
        {{false, true}, "in den XISF-Header geschrieben", "XISF"},
        {{true, true}, "in den FITS- oder XISF-Header geschrieben", "FITS- und XISF"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(applyConfirmationText({1, 0}, c.formats).find(c.header), std::string::npos) << c.header;
        const std::string undo = undoConfirmationText(2, c.formats);
        // The expected start breaks off after the r of the next word, just before its umlaut,
        // which is enough to fix the format name in place.
        EXPECT_TRUE(undo.starts_with("2 \xC3\x84nderungen an Namen und " + std::string(c.kind) + "-Headern r")) << undo;
        EXPECT_NE(undo.find("Seitdem ver\xC3\xA4nderte " + std::string(c.kind) + "-Dateien werden"), std::string::npos)
            << undo;
    }
    // Pins the default argument: leaving out the formats must mean FITS alone.
    EXPECT_EQ(applyConfirmationText({1, 0}, {true, false}), applyConfirmationText({1, 0}));
    EXPECT_EQ(jobRunningText(JobKind::Apply, {false, true}), "Aktualisiere Namen und XISF-Header \xE2\x80\xA6");
    EXPECT_EQ(jobRunningText(JobKind::Undo, {true, true}), "Stelle Namen und FITS- und XISF-Header wieder her \xE2\x80\xA6");
}

TEST(ApplyUndoTexts, ResultLineStatusLineAndMessage) {
    const fs::path protocol = fs::path("Nacht") / "Velmora_20240611T080000Z.csv";
    // Converted with the platform's own separators, so the expected texts match on Windows as well
    // as elsewhere.
    const std::string path = protocol.string();
    EXPECT_EQ(jobResultText(JobKind::Apply, 12, 0), "12 Eintr\xC3\xA4ge aktualisiert \xC2\xB7 0 Fehler");
    EXPECT_EQ(jobResultText(JobKind::Undo, 3, 1), "3 \xC3\x84nderungen wiederhergestellt \xC2\xB7 1 Fehler");
    EXPECT_EQ(jobStatusText(JobKind::Apply, 12, 0, protocol),
              "12 Eintr\xC3\xA4ge aktualisiert \xC2\xB7 0 Fehler \xC2\xB7 Protokoll: " + path);
    // An empty stop message means the run went through: the result line then gets a full stop and
    // the protocol's path follows.
    EXPECT_EQ(jobResultMessageText(JobKind::Apply, 12, 0, protocol, ""),
              "12 Eintr\xC3\xA4ge aktualisiert \xC2\xB7 0 Fehler.\r\n\r\nProtokoll:\r\n" + path);
    // With a stop message the result line has no full stop, and the path gives way to the reason
    // and the hint that the protocol can still be used for an undo. A stopped run may well report
    // 0 failures, so the counts alone do not show it.
    EXPECT_EQ(jobResultMessageText(JobKind::Apply, 4, 0, protocol, "Protokoll konnte nicht dauerhaft geschrieben werden. Vorgang gestoppt."),
              "4 Eintr\xC3\xA4ge aktualisiert \xC2\xB7 0 Fehler\r\n\r\n"
              "Protokoll konnte nicht dauerhaft geschrieben werden. Vorgang gestoppt.\r\n\r\n"
              "Das Protokoll enth\xC3\xA4lt bereits gesicherte Zuordnungen und kann mit R\xC3\xBC" "ckg\xC3\xA4ngig "
              "ge\xC3\xB6" "ffnet werden.");
}

// The four accepted answers are matched exactly, without trimming or folding case: "Ja" passes but
// "JA" and "j " do not. An empty answer counts as no, in keeping with the capital N in the prompt.
TEST(CommandLineReport, OnlyAnExplicitYesGoesOn) {
    for (const char* yes : {"j", "J", "ja", "Ja"}) EXPECT_TRUE(cli::isYes(yes)) << yes;
    for (const char* no : {"", "n", "N", "nein", "JA", "jA", "y", "yes", " j", "j ", "ja!", "jaa", "\xC3\xBC"}) {
        EXPECT_FALSE(cli::isYes(no)) << no;
    }
}

TEST(CommandLineReport, QuestionIsTheWindowsTextOnTerminalLines) {
    // The window's CR LF pairs become single line feeds, and the prompt is added on the same line
    // as the end of the text, with a blank for the answer.
    EXPECT_EQ(cli::questionText("3 Fragen?\r\n\r\nMehr.\r\nEnde."), "3 Fragen?\n\nMehr.\nEnde. [j/N] ");
    // Just the pair is replaced; a carriage return standing alone is kept.
    EXPECT_EQ(cli::terminalLines("a\rb\r\n"), "a\rb\n");
}

TEST(CommandLineReport, ReportStopAndExitStatus) {
    ApplyResult result;
    result.protocolPath = fs::path("Nacht") / "Velmora_1.csv";
    // Kept equal to the seven updated rows below, so the result's own count and the count of its
    // rows agree.
    result.succeeded = 7;
    // The counts are those of the rows, as the info line shows them.
    result.items.resize(7);
    for (PlanItem& item : result.items) item.status = ItemStatus::Updated;
    EXPECT_EQ(cli::runReportText(JobKind::Apply, result),
              "7 Eintr\xC3\xA4ge aktualisiert \xC2\xB7 0 Fehler\nProtokoll: " + result.protocolPath.string() + "\n");
    EXPECT_EQ(cli::runExitStatus(result), cli::exitDone);

    ApplyResult failed = result;
    // The rows still say Updated, so the exit status must follow this count and not the rows.
    failed.failed = 1;
    EXPECT_EQ(cli::runExitStatus(failed), cli::exitIncomplete);

    ApplyResult stopped = result;
    // No failure is counted here; the stop message alone must be enough to make the run
    // incomplete.
    stopped.stopMessage = "Protokoll konnte nicht dauerhaft geschrieben werden. Vorgang gestoppt.";
    EXPECT_EQ(cli::runExitStatus(stopped), cli::exitIncomplete);
    // The same sentences as in the window, but each on its own line without blank lines between,
    // and closed by a line feed.
    EXPECT_EQ(cli::stopReportText(stopped.stopMessage),
              "Protokoll konnte nicht dauerhaft geschrieben werden. Vorgang gestoppt.\n"
              "Das Protokoll enth\xC3\xA4lt bereits gesicherte Zuordnungen und kann mit R\xC3\xBC" "ckg\xC3\xA4ngig "
              "ge\xC3\xB6" "ffnet werden.\n");
}

TEST(CommandLineReport, PathsFollowOnlyTheFoldersTheRunRenamed) {
    // Absolute, so that the paths compared do not depend on how a relative one would be resolved.
    const fs::path base = fs::absolute("Nacht");
    // Builds a folder row with both ends below the base. Targets keep the old name of the parent,
    // as in M42/Red_SQM_20.65, which is why the order of the rows matters below.
    auto folder = [&](const char* source, const char* target, ItemStatus status) {
        PlanItem item = row(true, status);
        item.source = base / source;
        item.target = base / target;
        return item;
    };
    // Apply: inner folders before outer ones, as the plan lists them.
    const std::vector<PlanItem> applied{folder("M42/Red", "M42/Red_SQM_20.65", ItemStatus::Updated),
                                        folder("M42/Blue", "M42/Blue_SQM_20.80", ItemStatus::Failed),
                                        folder("M42", "M42_SQM_20.75", ItemStatus::Updated)};
    // Traced in list order: M42/Red/x.csv becomes M42/Red_SQM_20.65/x.csv, then the outer rename
    // gives M42_SQM_20.75/Red_SQM_20.65/x.csv. With the outer row first, the path would no longer
    // begin with M42/Red and the inner rename would be missed.
    EXPECT_EQ(cli::pathAfterRun(base / "M42/Red/x.csv", JobKind::Apply, applied), base / "M42_SQM_20.75/Red_SQM_20.65/x.csv");
    // The rename of Blue failed, so that folder keeps its name, but the path still follows the
    // renamed parent.
    EXPECT_EQ(cli::pathAfterRun(base / "M42/Blue/x.csv", JobKind::Apply, applied), base / "M42_SQM_20.75/Blue/x.csv");
    // A path outside the renamed folders comes back unchanged.
    EXPECT_EQ(cli::pathAfterRun(base / "andere.csv", JobKind::Apply, applied), base / "andere.csv");

    // Undo: the newest rename first, each from its target back to its source.
    const std::vector<PlanItem> undone{folder("M42", "M42_SQM_20.75", ItemStatus::Restored),
                                       folder("M42/Red", "M42/Red_SQM_20.65", ItemStatus::Restored),
                                       folder("M42/Blue", "M42/Blue_SQM_20.80", ItemStatus::Failed)};
    // Backwards, the outer folder has to come first: its step gives M42/Red_SQM_20.65/x.csv, and
    // only then does the path match the target of the Red row and become M42/Red/x.csv.
    EXPECT_EQ(cli::pathAfterRun(base / "M42_SQM_20.75/Red_SQM_20.65/x.csv", JobKind::Undo, undone), base / "M42/Red/x.csv");
    // Blue could not be restored, so it keeps the name with the value inside the restored M42.
    EXPECT_EQ(cli::pathAfterRun(base / "M42_SQM_20.75/Blue_SQM_20.80/x.csv", JobKind::Undo, undone),
              base / "M42/Blue_SQM_20.80/x.csv");
}

}  // namespace
}  // namespace sqm::test
