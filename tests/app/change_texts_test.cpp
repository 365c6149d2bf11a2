#include "app/rules/change_texts.h"

#include <gtest/gtest.h>

#include <span>

#include "base/utf8.h"
#include "chart/chart_model.h"
#include "plan/preview_texts.h"
#include "support/temp_folder.h"
#include "velmora_version.h"

namespace sqm::ui {
namespace {

PlanItem row(ItemStatus status, bool folder, const std::filesystem::path& source = {},
             const std::filesystem::path& target = {}) {
    PlanItem item;
    item.status = status;
    item.isFolder = folder;
    item.source = source;
    item.target = target;
    return item;
}

std::filesystem::path path(std::string_view text) {
    return test::u8path(text);
}

// The questions and results come from the texts shared with the command line; these are the
// words the window shows.
TEST(ChangeTexts, TheApplyQuestionCountsOnlyReadyRowsImagesAndFoldersApart) {
    std::vector<PlanItem> rows;
    for (int i = 0; i < 5; ++i) rows.push_back(row(ItemStatus::Ready, false));
    rows.push_back(row(ItemStatus::Ready, true));
    rows.push_back(row(ItemStatus::Ready, true));
    for (ItemStatus other : {ItemStatus::AlreadyFine, ItemStatus::Skipped, ItemStatus::Failed, ItemStatus::Updated,
                             ItemStatus::Restored}) {
        rows.push_back(row(other, false));
        rows.push_back(row(other, true));
    }
    const ReadyCounts counts = readyCounts(rows);
    EXPECT_EQ(counts.files, 5u);
    EXPECT_EQ(counts.folders, 2u);
    const std::string question = applyConfirmationText(counts);
    EXPECT_TRUE(question.starts_with(
        "5 Dateien und 2 Ordner wie in der Vorschau aktualisieren?\r\n\r\nFilterordner: jeweiliger Mittelwert."));
    EXPECT_TRUE(question.ends_with("bei dessen Umbenennung im übergeordneten Ordner."));
    EXPECT_TRUE(undoConfirmationText(7).starts_with("7 Änderungen an Namen und FITS-Headern rückgängig machen?\r\n\r\n"));
}

TEST(ChangeTexts, ResultsNameTheCountsAndTheProtocol) {
    const std::filesystem::path protocol = path("/nacht/M42 Ödland/Velmora_20240301T200000Z.csv");
    const std::string where = sqm::toUtf8(protocol);
    const std::string applied = jobResultText(JobKind::Apply, 12, 1);
    EXPECT_EQ(applied, "12 Einträge aktualisiert · 1 Fehler");
    EXPECT_EQ(jobResultText(JobKind::Undo, 3, 0), "3 Änderungen wiederhergestellt · 0 Fehler");
    EXPECT_EQ(jobStatusText(JobKind::Apply, 12, 1, protocol), applied + " · Protokoll: " + where);
    EXPECT_EQ(jobResultMessageText(JobKind::Apply, 12, 1, protocol, ""), applied + ".\r\n\r\nProtokoll:\r\n" + where);
    EXPECT_EQ(jobResultMessageText(JobKind::Apply, 12, 1, protocol, "Protokoll kann nicht geschrieben werden."),
              applied +
                  "\r\n\r\nProtokoll kann nicht geschrieben werden.\r\n\r\nDas Protokoll enthält bereits gesicherte "
                  "Zuordnungen und kann mit Rückgängig geöffnet werden.");
}

// The night's object folder M42 and its filter folder Red were renamed by an apply; the undo
// gives them their old names back, inner folder first.
TEST(ChangeTexts, AfterAnUndoTheListsFollowEveryRestoredFolder) {
    const std::vector<PlanItem> undone = {
        row(ItemStatus::Restored, false, path("/n/M42_SQM_20.60/Red_SQM_20.60/a.fits"),
            path("/n/M42_SQM_20.60/Red_SQM_20.60/a_SQM_20.60.fits")),
        row(ItemStatus::Restored, true, path("/n/M42_SQM_20.60/Red"), path("/n/M42_SQM_20.60/Red_SQM_20.60")),
        row(ItemStatus::Restored, true, path("/n/M42"), path("/n/M42_SQM_20.60")),
        // Not restored: a folder whose undo failed keeps the lists where they are.
        row(ItemStatus::Failed, true, path("/n/M31"), path("/n/M31_SQM_19.00")),
    };
    InputLists lists;
    lists.csvFiles = {path("/n/M42_SQM_20.60/Red_SQM_20.60/log.csv"), path("/n/andere.csv")};
    lists.objectFolders = {path("/n/M42_SQM_20.60"), path("/n/M31_SQM_19.00"), path("/n/M42_SQM_20.60x")};
    const InputLists after = listsAfterUndo(lists, undone);
    EXPECT_EQ(after.csvFiles, (std::vector<std::filesystem::path>{path("/n/M42/Red/log.csv"), path("/n/andere.csv")}));
    EXPECT_EQ(after.objectFolders, (std::vector<std::filesystem::path>{path("/n/M42"), path("/n/M31_SQM_19.00"),
                                                                        path("/n/M42_SQM_20.60x")}));
}

TEST(ChangeTexts, TheHelpTextHasItsParagraphsAndEndsWithTheCredit) {
    const std::string text = helpText();
    EXPECT_TRUE(text.starts_with("Velmora " VELMORA_VERSION " · Korvant\r\n\r\n1. CSV-Dateien und Objektordner hinzufügen"));
    EXPECT_NE(text.find("Leeren setzt die jeweilige Liste zurück.\r\n2. Zeitbasis, Datei-/Ordnernamen und FITS-Header "
                        "wählen.\r\n3. Vorschau prüfen und anwenden.\r\n\r\nOrdner: Red → Red_SQM_20.85."),
              std::string::npos);
    EXPECT_NE(text.find("Kurzanleitung und Versionshistorie: Lesemich.txt. Lizenzhinweise: Schaltfläche Lizenzen."
                        "\r\n\r\n"),
              std::string::npos);
    // Eight general paragraphs, one per topic and the credit, each apart by one empty line; the
    // credit has two lines.
    std::size_t paragraphs = 1;
    for (std::size_t at = text.find("\r\n\r\n"); at != std::string::npos; at = text.find("\r\n\r\n", at + 4)) {
        ++paragraphs;
    }
    EXPECT_EQ(paragraphs, 9u + helpTopics().size());
    const std::size_t creditAt = text.find("\r\n\r\nEntwickelt von Korvant");
    ASSERT_NE(creditAt, std::string::npos);
    std::string credit = text.substr(creditAt + 4);
    credit = credit.substr(0, credit.find("\r\n\r\n"));
    const std::size_t lineBreak = credit.find("\r\n");
    ASSERT_NE(lineBreak, std::string::npos);
    EXPECT_EQ(credit.find("\r\n", lineBreak + 2), std::string::npos);
    EXPECT_TRUE(credit.substr(lineBreak + 2).starts_with("https://"));
}

// The topics follow the whole general text, credit included, in their order, each a paragraph
// of its own that opens with its name.
TEST(ChangeTexts, TheHelpTopicsFollowTheGeneralTextAndItsCredit) {
    const std::string text = helpText();
    const std::size_t general = text.find("https://www.korvant.de/velmora\r\n\r\n");
    ASSERT_NE(general, std::string::npos);
    std::size_t after = general;
    std::vector<std::string> names;
    for (const HelpTopic& topic : helpTopics()) {
        const std::string paragraph = "\r\n\r\n" + std::string(topic.name) + ": " + topic.text;
        const std::size_t at = text.find(paragraph);
        ASSERT_NE(at, std::string::npos) << topic.name;
        EXPECT_GT(at, after) << topic.name;
        after = at;
        names.push_back(topic.name);
        EXPECT_EQ(std::string(topic.text).find("\r\n"), std::string::npos) << topic.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Nachtverlauf", "Standort", "Uhrprüfung", "Messwerte aus FITS-Header"}));
    EXPECT_TRUE(text.ends_with(helpTopics().back().text));
}

// What the help promises about the site holds for the parser the field and --site use: every
// example it gives is read as the place it stands for.
TEST(ChangeTexts, EverySiteTheHelpGivesAsAnExampleIsReadAsThatPlace) {
    struct Case {
        const char* text;
        double latitude;
        double longitude;
    };
    const Case cases[] = {
        {"48.21, 16.37", 48.21, 16.37},
        {"48°12'36\"N, 16°22'12\"E", 48.21, 16.37},
        {"48 12 36, 16 22 12", 48.21, 16.37},
        {"48:12:36, 16:22:12", 48.21, 16.37},
        {"48,21; 16,37", 48.21, 16.37},
        {"48.21 16.37", 48.21, 16.37},
        {"48 12 36 N 16 22 12 O", 48.21, 16.37},
        // South and west: a minus before, or S and W at the end.
        {"-33.92, -70.6", -33.92, -70.6},
        {"33°55'12\"S, 70°36'W", -33.92, -70.6},
    };
    const std::string help = helpText();
    for (const Case& c : cases) {
        const ObserverSite site = parseSiteOption(c.text);
        EXPECT_NEAR(site.latitude, c.latitude, 1e-9) << c.text;
        EXPECT_NEAR(site.longitude, c.longitude, 1e-9) << c.text;
    }
    for (const Case& c : std::span(cases).first(7)) {
        EXPECT_NE(help.find(c.text), std::string::npos) << c.text;
    }
    EXPECT_NE(help.find("Nord und Ost sind positiv; Süd und West mit Minuszeichen davor oder S bzw. W am Ende."),
              std::string::npos);
}

}  // namespace
}  // namespace sqm::ui
