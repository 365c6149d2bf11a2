// Small fixtures shared by the test programs: a private scratch folder and whole-file helpers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sqm::test {

// A fresh, empty folder below the system's temporary folder, removed with everything in it
// when the object goes away.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

// Writes bytes to a file, creating missing parent folders.
void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);

// A path from UTF-8 text (for names with umlauts and other non-ASCII characters).
std::filesystem::path u8path(std::string_view text);

// True when the test runs as a Windows program under Wine (detected through ntdll's
// wine_get_version). Tests that need what Wine lacks skip with the reason.
bool runningUnderWine();

}  // namespace sqm::test
