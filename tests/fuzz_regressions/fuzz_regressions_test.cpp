// Every input a fuzz target once failed on (fuzz/regressions/<target>/) and every seed of its
// corpus (fuzz/corpus/<target>/) goes through the target's entry point again. An entry point
// refuses bad input with sqm::Error and aborts when a property it checks is broken, so a
// returning call is a pass; any other exception escaping is a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "entries.h"

namespace {

namespace fs = std::filesystem;

fs::path sourceDir() {
    const char* dir = std::getenv("VELMORA_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::path();
}

std::vector<fs::path> inputsOf(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.') files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzRegressions : public testing::TestWithParam<sqm::fuzz::Target> {};

TEST_P(FuzzRegressions, EveryFindingAndSeedPassesItsEntryPointAgain) {
    const fs::path root = sourceDir();
    ASSERT_FALSE(root.empty()) << "VELMORA_SOURCE_DIR is not set";
    const sqm::fuzz::Target target = GetParam();
    const std::vector<fs::path> seeds = inputsOf(root / "fuzz" / "corpus" / target.name);
    ASSERT_FALSE(seeds.empty()) << "no seed corpus for " << target.name;
    std::vector<fs::path> inputs = inputsOf(root / "fuzz" / "regressions" / target.name);
    inputs.insert(inputs.end(), seeds.begin(), seeds.end());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        EXPECT_NO_THROW(target.run(bytesOf(input)));
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, testing::ValuesIn(sqm::fuzz::targets),
                         [](const testing::TestParamInfo<sqm::fuzz::Target>& param) { return std::string(param.param.name); });

}  // namespace
