// What settings.ini holds and how it is read and written, over an abstract private-profile
// store (sections of key = value lines). Everything the window remembers between runs goes
// through here: the two edits, both input lists, the three choices, the five check boxes and the
// site typed into the chart window.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sqm::ui {

// The private-profile operations the settings use. Texts are UTF-8.
class ProfileStore {
public:
    virtual ~ProfileStore() = default;
    // The value, or `fallback` when the key is absent.
    virtual std::string readString(const std::string& section, const std::string& key,
                                   const std::string& fallback) = 0;
    // The value read as a decimal integer, or `fallback` when the key is absent.
    virtual int readInt(const std::string& section, const std::string& key, int fallback) = 0;
    virtual void writeString(const std::string& section, const std::string& key, const std::string& value) = 0;
    virtual void deleteKey(const std::string& section, const std::string& key) = 0;
};

// At most this many "File" keys are read or cleaned up per list section.
inline constexpr unsigned maxListEntries = 10000;

// The state the settings file keeps.
struct SettingsValues {
    std::string maxGap = "1000";      // edit 108
    std::string clockCorrection = "0";  // edit 109
    std::vector<std::filesystem::path> csvFiles;
    std::vector<std::filesystem::path> objectFolders;
    int csvTimeBase = 0;         // combo 105
    int fitsTimeBase = 0;        // combo 106
    int referenceInstant = 0;    // combo 107
    bool includeSubfolders = true;  // 110, stored as "Recursive"
    bool renameFiles = true;        // 118
    bool renameFolders = true;      // 119
    bool writeHeader = true;        // 121
    bool headerValues = false;      // 127: off unless the user ticked it, also in older files
    std::string chartSite;          // the chart window's site, as typed; empty: none of the user's
};

// One input list: "Count" and "File0".."File<n-1>" of the section, or, when the section has
// no count, the single path stored under the list's id in "Settings".
std::vector<std::filesystem::path> loadList(ProfileStore& store, const std::string& section, int listId);
void saveList(ProfileStore& store, const std::string& section, int listId,
              const std::vector<std::filesystem::path>& list);

// How many items each combo box has, so that an out-of-range stored index is ignored.
struct ChoiceCounts {
    int csvTimeBase = 4;
    int fitsTimeBase = 5;
    int referenceInstant = 2;
};

// The stored settings over `current`: every value the file lacks or that does not fit keeps
// its current value (combo indexes) or its default (check boxes are checked by default, but
// the header-values box, which a file written before it existed lacks, is not).
SettingsValues loadSettingsValues(ProfileStore& store, const SettingsValues& current, const ChoiceCounts& counts);
void saveSettingsValues(ProfileStore& store, const SettingsValues& values);

// True when a stored combo index, taken as unsigned, names an item.
bool isChoiceIndex(int stored, int count);

}  // namespace sqm::ui
