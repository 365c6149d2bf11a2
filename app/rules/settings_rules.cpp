/*
 * Loads and saves the window's remembered state through a ProfileStore. Single values are keys of
 * the "Settings" section, named by control id or by a word such as "Recursive", while each input
 * list has its own section. Loading and saving name the same keys separately, so a key changed in
 * one must change in the other.
 */
#include "app/rules/settings_rules.h"

#include <algorithm>

#include "app/rules/ids.h"
#include "base/utf8.h"

namespace sqm::ui {

namespace {

const std::string settingsSection = "Settings";

std::string fileKey(std::size_t index) {
    return "File" + std::to_string(index);
}

// "Count" as the private-profile functions hand it back: an unsigned value, so a negative
// count reads as a huge one and is clamped.
unsigned clampedCount(int count) {
    // A count of -2 becomes 4294967294 and comes back as 10000; 3 stays 3.
    return std::min(static_cast<unsigned>(count), maxListEntries);
}

}  // namespace

std::vector<std::filesystem::path> loadList(ProfileStore& store, const std::string& section, int listId) {
    std::vector<std::filesystem::path> list;
    // -1 marks an absent count. A stored 0 is therefore an empty list and does not fall back to
    // the single path.
    const int count = store.readInt(section, "Count", -1);
    if (count == -1) {
        // Files written before the lists had their own sections keep one path per list.
        const std::string single = store.readString(settingsSection, std::to_string(listId), "");
        if (!single.empty()) {
            list.push_back(pathFromUtf8(single));
        }
        return list;
    }
    const unsigned n = clampedCount(count);
    for (unsigned i = 0; i < n; ++i) {
        // A missing or empty entry is skipped without ending the loop: with a count of 3 and no
        // "File1", the list holds "File0" and "File2".
        const std::string value = store.readString(section, fileKey(i), "");
        if (!value.empty()) {
            list.push_back(pathFromUtf8(value));
        }
    }
    return list;
}

void saveList(ProfileStore& store, const std::string& section, int listId,
              const std::vector<std::filesystem::path>& list) {
    // Must be read before "Count" is overwritten below, because it bounds the cleanup. Going from
    // 5 entries to 2 deletes "File2" to "File4"; without a stored count nothing is deleted.
    const unsigned old = clampedCount(store.readInt(section, "Count", 0));
    for (std::size_t j = 0; j < list.size(); ++j) {
        store.writeString(section, fileKey(j), toUtf8(list[j]));
    }
    // Keys of a longer earlier list would otherwise come back as entries if "Count" is lost.
    for (std::size_t i = list.size(); i < old; ++i) {
        store.deleteKey(section, fileKey(i));
    }
    store.writeString(section, "Count", std::to_string(list.size()));
    // The first path also goes under the list's id, where loadList looks when the section has no
    // count. An empty list stores empty text, which loadList takes as no path.
    store.writeString(settingsSection, std::to_string(listId), list.empty() ? std::string() : toUtf8(list.front()));
}

bool isChoiceIndex(int stored, int count) {
    // As unsigned, -1 becomes 4294967295 and fails against a count of 4. The count is tested for
    // being positive first, since a negative one would turn huge as well and accept nearly any
    // index.
    return count > 0 && static_cast<unsigned>(stored) < static_cast<unsigned>(count);
}

SettingsValues loadSettingsValues(ProfileStore& store, const SettingsValues& current, const ChoiceCounts& counts) {
    SettingsValues values = current;
    // Kept as text without a number check; a malformed entry surfaces only when runOptionsFrom
    // parses it.
    values.maxGap = store.readString(settingsSection, std::to_string(idMaxGap), current.maxGap);
    values.clockCorrection = store.readString(settingsSection, std::to_string(idClockCorrection), current.clockCorrection);
    // Both lists come from the store alone: with neither a count nor a single path stored they end
    // up empty, whatever `current` held.
    values.csvFiles = loadList(store, "CsvFiles", idCsvList);
    values.objectFolders = loadList(store, "ObjectFolders", idFolderList);

    auto choice = [&](int id, int count, int currentIndex) {
        // An absent key reads as 0 and so picks the first item. The current index stays only when
        // the stored one is out of range, such as 7 of 5.
        const int stored = store.readInt(settingsSection, std::to_string(id), 0);
        return isChoiceIndex(stored, count) ? stored : currentIndex;
    };
    values.csvTimeBase = choice(idCsvTimeBase, counts.csvTimeBase, current.csvTimeBase);
    values.fitsTimeBase = choice(idFitsTimeBase, counts.fitsTimeBase, current.fitsTimeBase);
    values.referenceInstant = choice(idReferenceInstant, counts.referenceInstant, current.referenceInstant);

    // Any nonzero number counts as ticked, and the fallbacks here are fixed rather than taken from
    // `current`.
    values.includeSubfolders = store.readInt(settingsSection, "Recursive", 1) != 0;
    values.renameFiles = store.readInt(settingsSection, std::to_string(idRenameFiles), 1) != 0;
    values.renameFolders = store.readInt(settingsSection, std::to_string(idRenameFolders), 1) != 0;
    values.writeHeader = store.readInt(settingsSection, std::to_string(idWriteHeader), 1) != 0;
    values.headerValues = store.readInt(settingsSection, std::to_string(idHeaderValues), 0) != 0;
    values.chartSite = store.readString(settingsSection, "ChartSite", current.chartSite);
    return values;
}

void saveSettingsValues(ProfileStore& store, const SettingsValues& values) {
    store.writeString(settingsSection, std::to_string(idMaxGap), values.maxGap);
    store.writeString(settingsSection, std::to_string(idClockCorrection), values.clockCorrection);
    saveList(store, "CsvFiles", idCsvList, values.csvFiles);
    saveList(store, "ObjectFolders", idFolderList, values.objectFolders);
    store.writeString(settingsSection, std::to_string(idCsvTimeBase), std::to_string(values.csvTimeBase));
    store.writeString(settingsSection, std::to_string(idFitsTimeBase), std::to_string(values.fitsTimeBase));
    store.writeString(settingsSection, std::to_string(idReferenceInstant), std::to_string(values.referenceInstant));
    auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    store.writeString(settingsSection, "Recursive", flag(values.includeSubfolders));
    store.writeString(settingsSection, std::to_string(idRenameFiles), flag(values.renameFiles));
    store.writeString(settingsSection, std::to_string(idRenameFolders), flag(values.renameFolders));
    store.writeString(settingsSection, std::to_string(idWriteHeader), flag(values.writeHeader));
    store.writeString(settingsSection, std::to_string(idHeaderValues), flag(values.headerValues));
    store.writeString(settingsSection, "ChartSite", values.chartSite);
}

}  // namespace sqm::ui
