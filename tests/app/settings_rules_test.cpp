/*
 * Checks how list and dialog values are read from and written to an INI-like store, and what
 * happens when keys are missing or out of range. The tests fill or inspect a MemoryProfile
 * directly and pass it to loadList and saveList, or to loadSettingsValues and saveSettingsValues.
 * A load starts from the caller's current values, so some tests choose current values that tell a
 * kept value from a loaded one.
 */
#include "app/rules/settings_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "app/rules/ids.h"

namespace sqm::ui {
namespace {

// An INI file in memory that answers like the private-profile functions: integers are read
// from the leading digits (with a sign) and an absent key gives the caller's default.
class MemoryProfile : public ProfileStore {
public:
    std::map<std::string, std::map<std::string, std::string>> sections;

    std::string readString(const std::string& section, const std::string& key, const std::string& fallback) override {
        const auto* value = find(section, key);
        return value ? *value : fallback;
    }
    int readInt(const std::string& section, const std::string& key, int fallback) override {
        // A key that is present but does not start with a number gives 0 and not the fallback,
        // because strtol returns 0 when it converts nothing.
        const auto* value = find(section, key);
        return value ? static_cast<int>(std::strtol(value->c_str(), nullptr, 10)) : fallback;
    }
    void writeString(const std::string& section, const std::string& key, const std::string& value) override {
        sections[section][key] = value;
    }
    // Deleting an absent key does nothing, though the subscript creates the section if it was
    // missing.
    void deleteKey(const std::string& section, const std::string& key) override { sections[section].erase(key); }

private:
    // Null means that the section or key is absent, so a stored empty text stays distinct from a
    // missing key. The pointer leads into the map and is good only until that key is erased.
    const std::string* find(const std::string& section, const std::string& key) const {
        const auto s = sections.find(section);
        if (s == sections.end()) return nullptr;
        const auto k = s->second.find(key);
        return k == s->second.end() ? nullptr : &k->second;
    }
};

using Paths = std::vector<std::filesystem::path>;

TEST(SettingsLists, MissingKeysBelowTheCountAreSkipped) {
    MemoryProfile store;
    store.sections["CsvFiles"] = {{"Count", "3"}, {"File0", "a.csv"}, {"File2", "c.csv"}};
    // The index runs up to Count - 1 = 2 whatever is missing: File1 gives no entry and File2 is
    // still reached.
    EXPECT_EQ(loadList(store, "CsvFiles", idCsvList), (Paths{"a.csv", "c.csv"}));
}

TEST(SettingsLists, WithoutACountTheSingleOlderEntryIsUsed) {
    MemoryProfile store;
    // Key 101 holds the single path for idCsvList. The folder list has neither a Count nor its own
    // key here, so it loads empty and does not pick up the CSV path.
    store.sections["Settings"] = {{"101", "D:\\Logs\\a.csv"}};
    EXPECT_EQ(loadList(store, "CsvFiles", idCsvList), (Paths{"D:\\Logs\\a.csv"}));
    EXPECT_EQ(loadList(store, "ObjectFolders", idFolderList), Paths{});
}

TEST(SettingsLists, ANegativeCountReadsAsTheLargestList) {
    MemoryProfile store;
    // Count -5 is taken as 10000 entries: File9999 is the last one read and File10000 lies beyond
    // it. Key 103 is ignored because a Count is present, even a negative one.
    store.sections["ObjectFolders"] = {{"Count", "-5"}, {"File0", "x"}, {"File9999", "y"}, {"File10000", "z"}};
    store.sections["Settings"] = {{"103", "ignored"}};
    EXPECT_EQ(loadList(store, "ObjectFolders", idFolderList), (Paths{"x", "y"}));
}

TEST(SettingsLists, SavingAShorterListDeletesTheStaleKeys) {
    MemoryProfile store;
    store.sections["CsvFiles"] = {{"Count", "5"}, {"File0", "0"}, {"File1", "1"}, {"File2", "2"}, {"File3", "3"}, {"File4", "4"}};
    saveList(store, "CsvFiles", idCsvList, {"a.csv", "b.csv"});
    // Going from 5 entries to 2 leaves File2 to File4 to be deleted; comparing the whole section
    // catches any that stay.
    const std::map<std::string, std::string> expected{{"Count", "2"}, {"File0", "a.csv"}, {"File1", "b.csv"}};
    EXPECT_EQ(store.sections["CsvFiles"], expected);
    EXPECT_EQ(store.sections["Settings"]["101"], "a.csv");

    saveList(store, "CsvFiles", idCsvList, {});
    EXPECT_EQ(store.sections["CsvFiles"], (std::map<std::string, std::string>{{"Count", "0"}}));
    EXPECT_EQ(store.sections["Settings"]["101"], "");
    EXPECT_EQ(loadList(store, "CsvFiles", idCsvList), Paths{});
}

// The limits come from the default ChoiceCounts and differ by choice: key 105 accepts 3 and
// refuses 4, while key 106 accepts 4.
TEST(SettingsValues, OutOfRangeChoicesKeepTheCurrentSelection) {
    for (const char* stored : {"7", "-1", "4"}) {
        MemoryProfile store;
        store.sections["Settings"] = {{"105", stored}};
        const SettingsValues values = loadSettingsValues(store, SettingsValues{}, ChoiceCounts{});
        EXPECT_EQ(values.csvTimeBase, 0) << stored;
    }
    MemoryProfile store;
    store.sections["Settings"] = {{"105", "3"}, {"106", "4"}, {"107", "1"}};
    const SettingsValues values = loadSettingsValues(store, SettingsValues{}, ChoiceCounts{});
    EXPECT_EQ(values.csvTimeBase, 3);
    EXPECT_EQ(values.fitsTimeBase, 4);
    EXPECT_EQ(values.referenceInstant, 1);
}

// Missing keys are handled in two ways: the gap text keeps the caller's 600, while the rename box
// goes from false to true because its missing key reads as checked.
TEST(SettingsValues, AnEmptyFileKeepsTheEditTextsAndChecksEveryBox) {
    MemoryProfile store;
    SettingsValues current;
    current.maxGap = "600";
    current.renameFiles = false;
    const SettingsValues values = loadSettingsValues(store, current, ChoiceCounts{});
    EXPECT_EQ(values.maxGap, "600");
    EXPECT_EQ(values.clockCorrection, "0");
    EXPECT_TRUE(values.renameFiles);
    EXPECT_TRUE(values.includeSubfolders);
    EXPECT_EQ(values.chartSite, "") << "a file from before the chart window names no site";
    EXPECT_FALSE(values.headerValues) << "a file from before the header-values box leaves it off";
}

// The header-values box is the one box that is off by default: a file that lacks its key, or
// that holds any other box's keys, never turns it on.
TEST(SettingsValues, TheHeaderValuesBoxIsKeptUnder127AndOffUnlessStoredOn) {
    struct Case {
        std::map<std::string, std::string> settings;
        bool on;
    };
    // The value 2 turns the box on just as 1 does.
    const Case cases[] = {
        {{{"118", "1"}, {"119", "1"}, {"121", "1"}, {"Recursive", "1"}}, false},  // written before the box
        {{{"127", "0"}}, false},
        {{{"127", "1"}}, true},
        {{{"127", "2"}}, true},
    };
    for (const Case& c : cases) {
        MemoryProfile store;
        store.sections["Settings"] = c.settings;
        SettingsValues current;
        current.headerValues = !c.on;  // what the file says wins over the box's current state
        EXPECT_EQ(loadSettingsValues(store, current, ChoiceCounts{}).headerValues, c.on) << c.settings.size();
    }
    for (bool on : {true, false}) {
        SettingsValues saved;
        saved.headerValues = on;
        MemoryProfile store;
        saveSettingsValues(store, saved);
        EXPECT_EQ(store.sections["Settings"]["127"], on ? "1" : "0");
        EXPECT_EQ(loadSettingsValues(store, SettingsValues{}, ChoiceCounts{}).headerValues, on);
    }
}

// The load starts from fresh defaults, so a value that differs from its default must have come
// through the store.
TEST(SettingsValues, WhatIsSavedIsReadBack) {
    SettingsValues saved;
    saved.maxGap = "1000,5";
    saved.clockCorrection = "-2";
    saved.csvFiles = {"C:\\Logs\\n1.csv", "C:\\Logs\\n2.csv"};
    saved.objectFolders = {"C:\\Astro\\M42"};
    saved.csvTimeBase = 2;
    saved.fitsTimeBase = 1;
    saved.referenceInstant = 1;
    saved.includeSubfolders = false;
    saved.renameFiles = true;
    saved.renameFolders = false;
    saved.writeHeader = false;
    // The literal is split after the UTF-8 bytes of the degree sign: a hex escape takes in all hex
    // digits that follow, so the 12 would otherwise become part of it.
    saved.chartSite = "48\xC2\xB0" "12'N, 16.37";
    MemoryProfile store;
    saveSettingsValues(store, saved);
    EXPECT_EQ(store.sections["Settings"]["Recursive"], "0");
    EXPECT_EQ(store.sections["Settings"]["118"], "1");

    const SettingsValues loaded = loadSettingsValues(store, SettingsValues{}, ChoiceCounts{});
    EXPECT_EQ(loaded.maxGap, saved.maxGap);
    EXPECT_EQ(loaded.clockCorrection, saved.clockCorrection);
    EXPECT_EQ(loaded.csvFiles, saved.csvFiles);
    EXPECT_EQ(loaded.objectFolders, saved.objectFolders);
    EXPECT_EQ(loaded.csvTimeBase, 2);
    EXPECT_EQ(loaded.fitsTimeBase, 1);
    EXPECT_EQ(loaded.referenceInstant, 1);
    EXPECT_FALSE(loaded.includeSubfolders);
    EXPECT_TRUE(loaded.renameFiles);
    EXPECT_FALSE(loaded.renameFolders);
    EXPECT_FALSE(loaded.writeHeader);
    EXPECT_EQ(loaded.chartSite, saved.chartSite);
}

}  // namespace
}  // namespace sqm::ui
