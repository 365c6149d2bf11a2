/*
 * Checks how a sky value becomes part of a file or folder name. The tests start with the number
 * text from formatFixed and the extensions isFitsFile accepts, then cover the three functions that
 * strip old suffixes and append a new one. These differ in what they strip: fileTargetPath takes
 * one SQM suffix before the extension, folderTargetPath a whole run of SQM and mag suffixes,
 * legacyFolderTargetPath a run of mag suffixes.
 */
#include "plan/naming.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;

// A folder to put the names in, so every case also shows that the item stays where it is.
fs::path folder() { return fs::path("Night") / "M31"; }

// The threads need no lock: results has its full size before the first one starts, and each writes
// just its own element.
TEST(Naming, PatternsAreSafeWhenManyThreadsUseThemAtOnce) {
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The index is captured by value because the loop changes i while earlier threads may
        // still be running.
        threads.emplace_back([&results, i] {
            results[i] = toUtf8(fileTargetPath("Red_SQM_1.00.fits", 20.85).filename()) + "|" +
                         toUtf8(folderTargetPath("Red_20.9_mag", 20.85, 2)) + "|" +
                         toUtf8(legacyFolderTargetPath("Red_20.8_mag", 20.86));
        });
    }
    // Joining comes before the results are read, and a std::thread destroyed while still joinable
    // would end the program.
    for (std::thread& thread : threads) thread.join();
    for (const std::string& result : results) {
        EXPECT_EQ(result, "Red_SQM_20.85.fits|Red_SQM_20.85|Red_20.9_mag");
    }
}

TEST(FormatFixed, RoundsTheExactDoubleLikePrintf) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    // Ties are judged on the stored binary value. 20.125, 20.25 and 2.5 are exact in binary and go
    // to the even digit, giving 20.12, 20.2 and 2; scaling 20.125 by 100 and rounding half up
    // would give 20.13 instead.
    const Case cases[] = {
        {20.845, 2, "20.84"},  // the stored double lies just below the tie
        {20.855, 2, "20.86"},
        {20.125, 2, "20.12"},  // an exact tie goes to the even digit
        {20.375, 2, "20.38"},
        {21, 2, "21.00"},
        {-0.004, 2, "-0.00"},  // the sign stays when the value rounds to zero
        {-0.5, 2, "-0.50"},
        {20.25, 1, "20.2"},
        {20.75, 1, "20.8"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {1234567.891, 2, "1234567.89"},  // no grouping
        {0.0005, 3, "0.001"},            // just above the tie as a double
        {1000.0000005, 1, "1000.0"},
        {20.85, 3, "20.850"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatFixed(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
    }
}

// Number punctuation in the German style, under which a stream using the global locale would print
// 12345.678 as 12.345,68. The grouping string holds the character with value 3, not the digit '3'.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(FormatFixed, IgnoresTheGlobalLocale) {
    // The new locale takes ownership of the facet, so it is not deleted here. The old locale
    // returns before the comparison, so neither a failure message nor a later test formats numbers
    // with commas.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    const std::string text = formatFixed(12345.678, 2);
    std::locale::global(previous);
    EXPECT_EQ(text, "12345.68");
}

TEST(IsFitsFile, KnowsTheThreeExtensionsAndTheirCompressedFormsInAnyCase) {
    struct Case {
        fs::path path;
        bool expected;
    };
    // A name such as ".fits" or ".fz" is a stem without an extension to std::filesystem, hence
    // false. "x.fz" passes without an inner FITS extension, while "x.fits/y.txt" fails because the
    // last path component decides.
    const Case cases[] = {
        {"x.fits", true},          {"x.FITS", true},           {"x.Fts", true},
        {"x.fit", true},           {"x.FiT", true},            {folder() / "Red_0001.fits", true},
        {"x.fits.gz", false},      {"x.fz", true},             {".fits", false},
        {"x.fits.fz", true},       {"x.FIT.FZ", true},         {"x.fts.fz", true},
        {".fz", false},            {"x.fz.bak", false},        {"x.tif", false},
        {"x", false},              {"x.fitsx", false},         {"fits", false},
        {"x.fits.bak", false},     {"x.fits" / fs::path("y.txt"), false},
        {"a.b.fts", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isFitsFile(c.path), c.expected) << c.path;
    }
}

TEST(FileTargetPath, ReplacesOneTrailingSqmSuffixAndKeepsTheRest) {
    struct Case {
        const char* name;
        double value;
        const char* expected;
    };
    // The old suffix may be in any case and have a comma, a sign or no decimals: "_sqm_20,84" and
    // "_SQM_+21" are both replaced. With two suffixes the earlier one stays, so
    // M31_SQM_20.85_SQM_21.00 becomes M31_SQM_20.85_SQM_20.50 for 20.5. A mag suffix counts as
    // part of a file's name and is kept.
    const Case cases[] = {
        {"Red_0001.fits", 20.845, "Red_0001_SQM_20.84.fits"},
        {"Red_0001.fits", 20.855, "Red_0001_SQM_20.86.fits"},
        {"Red_0001_SQM_20.84.fits", 20.84, "Red_0001_SQM_20.84.fits"},
        {"Red_0001_sqm_20,84.FITS", 20.9, "Red_0001_SQM_20.90.FITS"},
        {"Red_0001_20.9_mag.fits", 20.9, "Red_0001_20.9_mag_SQM_20.90.fits"},
        {"M31_SQM_20.85_SQM_21.00.fits", 20.5, "M31_SQM_20.85_SQM_20.50.fits"},
        {"Red_SQM_+21.fit", 21, "Red_SQM_21.00.fit"},
        {"Red_SQM_-0.50.fts", -0.5, "Red_SQM_-0.50.fts"},
        {"Red_0001.fits", -0.5, "Red_0001_SQM_-0.50.fits"},
        {"Red_SQM_20.85_0001.fits", 21, "Red_SQM_20.85_0001_SQM_21.00.fits"},  // not at the end
        {"Red_SQM_20..fits", 21, "Red_SQM_20._SQM_21.00.fits"},  // a point needs digits after it
        {"M31.2024.fits", 20.85, "M31.2024_SQM_20.85.fits"},     // only the last dot starts the extension
        {"Red_0001", 20.85, "Red_0001_SQM_20.85"},
        // Tile-compressed images keep their whole extension.
        {"Red_0001.fits.fz", 20.85, "Red_0001_SQM_20.85.fits.fz"},
        {"Red_0001_SQM_19.00.FITS.fz", 20.85, "Red_0001_SQM_20.85.FITS.fz"},
        {"x.fz", 20.85, "x_SQM_20.85.fz"},
        {"M31.2024.fit.fz", 20.85, "M31.2024_SQM_20.85.fit.fz"},
    };
    for (const Case& c : cases) {
        const fs::path result = fileTargetPath(folder() / c.name, c.value);
        EXPECT_EQ(result, folder() / c.expected) << c.name << " with " << c.value;
    }
}

TEST(FileTargetPath, KeepsNonAsciiNames) {
    // The umlaut is written as UTF-8 bytes, so the test does not depend on the encoding of the
    // source file.
    const fs::path result = fileTargetPath(folder() / test::u8path("M\xC3\xB6nch_SQM_20,10.fits"), 20.85);
    EXPECT_EQ(toUtf8(result.filename()), "M\xC3\xB6nch_SQM_20.85.fits");
    EXPECT_EQ(result.parent_path(), folder());
}

TEST(FolderTargetPath, ReplacesTheWholeRunOfSqmAndMagSuffixes) {
    struct Case {
        const char* name;
        double value;
        int decimals;
        const char* expected;
    };
    // Stripping goes on from the end while a suffix of either kind is found:
    // Red_20.9_mag_sqm_20,85_21_MAG loses three and leaves Red. In "Red_SQM_20.85x" the trailing x
    // means there is no suffix at the end, so a second one is appended.
    const Case cases[] = {
        {"Red", 20.851, 2, "Red_SQM_20.85"},
        {"Red_SQM_20.85_SQM_20.91", 21.0, 2, "Red_SQM_21.00"},
        {"Red_20.9_mag", 20.9, 2, "Red_SQM_20.90"},
        {"Red_20.9_mag_sqm_20,85_21_MAG", 20.9, 2, "Red_SQM_20.90"},
        {"M31.2024", 20.85, 2, "M31.2024_SQM_20.85"},  // dots in folder names are no extensions
        {"Red_SQM_20.85", 20.85, 2, "Red_SQM_20.85"},
        {"Red_SQM_20.85", 20.86, 1, "Red_SQM_20.9"},
        {"Red_SQM_20.85x", 20.85, 2, "Red_SQM_20.85x_SQM_20.85"},
        {"Red", -0.5, 2, "Red_SQM_-0.50"},
    };
    for (const Case& c : cases) {
        const fs::path result = folderTargetPath(folder() / c.name, c.value, c.decimals);
        EXPECT_EQ(result, folder() / c.expected) << c.name << " with " << c.value;
    }
}

TEST(LegacyFolderTargetPath, ReplacesOnlyMagSuffixes) {
    struct Case {
        const char* name;
        double value;
        const char* expected;
    };
    // The legacy form has one decimal, so 20.86 becomes 20.9 and the exact tie 20.25 becomes 20.2.
    // An SQM suffix stops the stripping and stays in front of the new mag suffix.
    const Case cases[] = {
        {"Red_SQM_20.85", 20.86, "Red_SQM_20.85_20.9_mag"},
        {"Red_20.8_mag", 20.86, "Red_20.9_mag"},
        {"Red_20.8_mag_21,0_MAG", 20.86, "Red_20.9_mag"},
        {"Red", 20.25, "Red_20.2_mag"},
    };
    for (const Case& c : cases) {
        const fs::path result = legacyFolderTargetPath(folder() / c.name, c.value);
        EXPECT_EQ(result, folder() / c.expected) << c.name << " with " << c.value;
    }
}

}  // namespace
}  // namespace sqm
