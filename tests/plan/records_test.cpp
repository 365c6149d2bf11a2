/*
 * Pins what plan rows show to the user: the time source text chosen for each kind of row, and the
 * number and German text of each status. Both are table tests that compare a free function's
 * answer with a literal, so changing a text or renumbering a status fails here.
 */
#include "plan/plan_records.h"

#include <gtest/gtest.h>

#include <string>

namespace sqm {
namespace {

// The time source of details and exports: one source per kind of row.
TEST(TimeSourceText, ShowsWhatEachKindOfRowExplains) {
    PlanItem image;
    image.timeKeyword = "DATE-OBS (HDU 0)";
    image.folderExplanation = "never shown for an image";
    PlanItem folder;
    folder.isFolder = true;
    folder.timeKeyword = "never shown for a folder";
    folder.folderExplanation = "Arithmetisches SQM-Mittel dieses Ordners";
    // The copy keeps isFolder and the explanation, so expecting "17" proves that an action id
    // takes precedence over both.
    PlanItem undoFolder = folder;
    undoFolder.actionId = 17;
    PlanItem undoFirstAction = image;
    undoFirstAction.actionId = 0;  // an id of 0 is still an id
    const PlanItem fresh;

    struct Case {
        const char* name;
        // A reference, not a copy: the items above must outlive the table.
        const PlanItem& item;
        std::string hint;
    };
    const Case cases[] = {
        {"image", image, "DATE-OBS (HDU 0)"},
        {"folder", folder, "Arithmetisches SQM-Mittel dieses Ordners"},
        {"undo entry of a folder", undoFolder, "17"},
        {"undo entry with id 0", undoFirstAction, "0"},
        {"fresh item", fresh, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(timeSourceText(c.item), c.hint) << c.name;
}

TEST(ItemStatus, NumbersAndTextsAreFixed) {
    struct Case {
        ItemStatus status;
        std::int32_t number;
        std::string_view text;
    };
    const Case cases[] = {
        {ItemStatus::Ready, 0, "Bereit"},
        {ItemStatus::AlreadyFine, 1, "Schon passend"},
        {ItemStatus::Skipped, 2, "Uebersprungen"},
        {ItemStatus::Failed, 3, "Fehler"},
        {ItemStatus::Updated, 4, "Aktualisiert"},
        {ItemStatus::Restored, 5, "Wiederhergestellt"},
    };
    // The number is checked apart from the text, so reordering the enumerators fails even if each
    // keeps its text.
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<std::int32_t>(c.status), c.number);
        EXPECT_EQ(statusText(c.status), c.text);
    }
}

TEST(ItemStatus, ValueOutsideTheKnownOnesHasNoText) {
    // 6 and -1 are the direct neighbours of the known range 0 to 5.
    EXPECT_EQ(statusText(static_cast<ItemStatus>(6)), "");
    EXPECT_EQ(statusText(static_cast<ItemStatus>(-1)), "");
}

}  // namespace
}  // namespace sqm
