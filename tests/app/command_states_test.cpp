/*
 * Pins down which commands are enabled for a given state of the window's inputs and preview. A
 * test fills a CommandFacts, hands it with the preview's rows to statesOf, and looks up the
 * commands it cares about by id. Outside the busy case the facts start at their defaults, so a
 * test sets just the fields its case turns on.
 */
#include "app/rules/command_states.h"

#include <gtest/gtest.h>

#include <map>

#include "app/rules/ids.h"

namespace sqm::ui {
namespace {

// Keyed by id, so a test can ask for one command whatever its place in the list. The callers read
// with at(), which throws for an id that is not there, so a command dropped from the list fails
// the test instead of passing as disabled.
std::map<int, bool> statesOf(const CommandFacts& facts, const std::vector<PlanItem>& rows) {
    std::map<int, bool> states;
    for (const CommandState& state : commandStates(facts, rows)) states[state.id] = state.enabled;
    return states;
}

std::vector<PlanItem> rowsWith(std::initializer_list<ItemStatus> statuses) {
    std::vector<PlanItem> rows;
    for (ItemStatus status : statuses) {
        PlanItem item;
        item.status = status;
        rows.push_back(item);
    }
    return rows;
}

TEST(CommandStates, BusyDisablesEverything) {
    // The values go in by position: reordering the fields of CommandFacts changes what this line
    // sets.
    CommandFacts facts{true, true, 2, 2, 2, 2, 1, 1};
    const auto states = statesOf(facts, rowsWith({ItemStatus::Ready}));
    // The loop below would pass on an empty map, so the number of distinct ids is checked first. A
    // new command has to raise it.
    EXPECT_EQ(states.size(), 25u);
    for (const auto& [id, enabled] : states) EXPECT_FALSE(enabled) << id;
}

TEST(CommandStates, IdleWithEmptyListsOffersOnlyInputsAndDocumentation) {
    const auto states = statesOf(CommandFacts{}, {});
    for (int id : {idAddCsv, idAddFolder, idMaxGap, idUndo, idHelp, idLicences, idCsvTimeBase}) {
        EXPECT_TRUE(states.at(id)) << id;
    }
    for (int id : {idPreview, idApply, idExport, idRemoveCsv, idClearCsv, idRemoveFolders, idClearFolders}) {
        EXPECT_FALSE(states.at(id)) << id;
    }
}

TEST(CommandStates, PreviewNeedsBothListsAndApplyACurrentPreviewWithAReadyRow) {
    struct Case {
        std::size_t csv, folders;
        bool current;
        std::vector<PlanItem> rows;
        bool preview, apply, exportable;
    };
    // Columns: logs, folders, preview current, rows, then the expected preview, apply and export.
    // The sixth case has rows but none Ready, so it can be exported and not applied; the last is
    // current without rows and allows neither.
    const Case cases[] = {
        {1, 0, false, {}, false, false, false},
        {0, 1, false, {}, false, false, false},
        {1, 1, false, {}, true, false, false},
        {1, 1, true, rowsWith({ItemStatus::Ready}), true, true, true},
        {1, 1, false, rowsWith({ItemStatus::Ready}), true, false, true},  // stale: export only
        {1, 1, true, rowsWith({ItemStatus::AlreadyFine, ItemStatus::Skipped, ItemStatus::Failed}), true, false, true},
        {1, 1, true, {}, true, false, false},
    };
    for (const Case& c : cases) {
        CommandFacts facts;
        facts.csvFiles = c.csv;
        facts.objectFolders = c.folders;
        facts.previewCurrent = c.current;
        const auto states = statesOf(facts, c.rows);
        EXPECT_EQ(states.at(idPreview), c.preview);
        EXPECT_EQ(states.at(idApply), c.apply);
        EXPECT_EQ(states.at(idExport), c.exportable);
    }
}

// A night whose images carry the meter's values needs no log, but still its folders.
TEST(CommandStates, WithHeaderValuesThePreviewNeedsOnlyTheFolders) {
    struct Case {
        std::size_t csv, folders;
        bool headerValues, preview;
    };
    // {0, 1, true} enables the preview with no log at all, while {1, 0, true} stays disabled:
    // header values replace the log, never the folders.
    for (const Case& c : {Case{0, 1, true, true}, Case{0, 1, false, false}, Case{1, 1, true, true},
                          Case{0, 0, true, false}, Case{1, 0, true, false}}) {
        CommandFacts facts;
        facts.csvFiles = c.csv;
        facts.objectFolders = c.folders;
        facts.headerValues = c.headerValues;
        EXPECT_EQ(statesOf(facts, {}).at(idPreview), c.preview) << c.csv << c.folders << c.headerValues;
        // The same facts again while busy: even a case that has just enabled the preview loses it.
        facts.busy = true;
        EXPECT_FALSE(statesOf(facts, {}).at(idPreview));
        EXPECT_FALSE(statesOf(facts, {}).at(idHeaderValues));
    }
}

TEST(CommandStates, RemoveFollowsTheSelectionAndClearTheRows) {
    CommandFacts facts;
    facts.csvRows = 3;
    facts.csvSelected = 1;
    facts.folderRows = 0;
    const auto states = statesOf(facts, {});
    EXPECT_TRUE(states.at(idRemoveCsv));
    EXPECT_TRUE(states.at(idClearCsv));
    EXPECT_FALSE(states.at(idRemoveFolders));
    EXPECT_FALSE(states.at(idClearFolders));
}

TEST(CommandStates, TheNightChartOpensForAHeldPreviewCurrentOrStale) {
    struct Case {
        bool busy, current, hasPreview, chart;
    };
    const Case cases[] = {
        {false, true, true, true},
        {false, false, true, true},  // stale: shown greyed
        {false, false, false, false},
        {true, false, true, false},
    };
    // A Ready row is passed in every case, so the third one shows that rows alone do not open the
    // chart; hasPreview does.
    for (const Case& c : cases) {
        CommandFacts facts;
        facts.busy = c.busy;
        facts.previewCurrent = c.current;
        facts.hasPreview = c.hasPreview;
        EXPECT_EQ(statesOf(facts, rowsWith({ItemStatus::Ready})).at(idNightChart), c.chart)
            << c.busy << c.current << c.hasPreview;
    }
}

}  // namespace
}  // namespace sqm::ui
