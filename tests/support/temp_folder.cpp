/*
 * Gives tests a scratch folder tied to an object's lifetime, and helpers for binary files, UTF-8
 * paths and detecting Wine. Failures while setting up throw, whereas the destructor passes an
 * error_code so that file system errors during clean-up are ignored.
 */
#include "support/temp_folder.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

namespace sqm::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    // Shared by the whole process, so two folders get different names even if random_device
    // repeats a number.
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    const auto base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / ("velmora-test-" + std::to_string(entropy()) + "-" +
                                     std::to_string(counter++));
        // False means the folder already existed, so another name is tried; the destructor thus
        // deletes only a folder this object created.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no free temporary test folder");
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Tests may leave read-only or unreadable entries behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
         !ignored && it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Runs before the increment descends into a directory, so an unreadable folder is opened
        // up in time. With nofollow a link's target keeps its permissions.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ignored);
    }
    fs::remove_all(path_, ignored);
}

void writeFile(const fs::path& path, std::string_view bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write test file " + path.string());
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read test file " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path u8path(std::string_view text) {
    // The char8_t string makes the path read the bytes as UTF-8, whatever the platform's narrow
    // encoding is.
    return fs::path(std::u8string(text.begin(), text.end()));
}

bool runningUnderWine() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace sqm::test
