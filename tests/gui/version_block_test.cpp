// The program's resources carry the version of project() in CMakeLists.txt: the version block
// that Explorer's properties show and the manifest's assembly identity.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velmora_version.h"

namespace sqm::test {
namespace {

// The resource bytes of this program (test_gui.exe links the same resources as Velmora.exe).
std::vector<char> ownResource(LPCWSTR type, LPCWSTR name) {
    HRSRC found = FindResourceW(nullptr, name, type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    const char* bytes = loaded != nullptr ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (bytes == nullptr) return {};
    return {bytes, bytes + SizeofResource(nullptr, found)};
}

std::wstring versionString(std::vector<char>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040704B0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return {};
    return static_cast<const wchar_t*>(value);
}

TEST(VersionBlock, NumbersAndTextsNameTheProjectVersion) {
    // VerQueryValueW works on a writable copy of the block.
    std::vector<char> block = ownResource(RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO));
    ASSERT_FALSE(block.empty());

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    const DWORD high = MAKELONG(VELMORA_VERSION_MINOR, VELMORA_VERSION_MAJOR);
    const DWORD low = MAKELONG(0, VELMORA_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);

    EXPECT_EQ(versionString(block, L"FileVersion"), L"" VELMORA_VERSION);
    EXPECT_EQ(versionString(block, L"ProductVersion"), L"" VELMORA_VERSION);
    EXPECT_EQ(versionString(block, L"ProductName"), L"Velmora");
}

TEST(VersionBlock, TheManifestNamesTheProjectVersion) {
    const std::vector<char> manifest = ownResource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    const std::string text(manifest.begin(), manifest.end());
    EXPECT_NE(text.find("name=\"Korvant.Velmora\" version=\"" VELMORA_VERSION ".0\""), std::string::npos) << text;
}

}  // namespace
}  // namespace sqm::test
