/*
 * Covers the path rules that plans depend on: how a path is brought to one spelling, when it lies
 * inside a folder, how it follows a renamed folder, and how a list of files loses its duplicates.
 * Most cases are pure text work on paths below the platform's root; the list tests that need real
 * files make them in a temporary folder. Where letter case matters, os::pathsIgnoreCase() picks
 * the expected answer at run time, so one set of cases serves both kinds of platform.
 */
#include "plan/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "plan/stored_path.h"
#include "platform/platform.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;

// Example paths start at the root of the current platform (a drive on Windows, "/" on POSIX).
fs::path root() { return fs::current_path().root_path().make_preferred(); }
// Cases can be written with forward slashes throughout; make_preferred turns them into the
// platform's own separator.
fs::path under(const fs::path& relative) { return (root() / relative).make_preferred(); }

// The last character is compared as a path of its own because native text is wide on Windows and
// narrow on POSIX.
bool endsWithSeparator(const fs::path& path) {
    const auto& text = path.native();
    return !text.empty() && fs::path(text.substr(text.size() - 1)) == fs::path("/").make_preferred();
}

// A record's path is held as text; it must still compare and split as the path it was made from.
TEST(StoredPath, GivesBackItsPathAndComparesAsPathsDo) {
    const fs::path image = under(fs::path("Nacht") / "Red" / "Red_0001.fits");
    // The conversion from a path is implicit, so code that assigns a path to a record's field
    // needs no change of spelling.
    const StoredPath stored = image;
    EXPECT_EQ(stored.path(), image);
    EXPECT_EQ(stored.native(), image.native());
    EXPECT_EQ(stored.filename(), fs::path("Red_0001.fits"));
    EXPECT_EQ(stored.parent_path(), image.parent_path());
    EXPECT_EQ(stored / "x", image / "x");
    // Equal as paths, element by element, though spelled with a doubled separator.
    const StoredPath doubled = fs::path(under("Nacht").native() + fs::path("//Red").make_preferred().native());
    // Comparison must work against a plain path as well as another StoredPath, and in both cases
    // by elements: the raw texts differ here by one separator.
    EXPECT_TRUE(doubled == under(fs::path("Nacht") / "Red"));
    EXPECT_TRUE(doubled == StoredPath(under(fs::path("Nacht") / "Red")));
    EXPECT_FALSE(stored == under("Nacht"));
    EXPECT_TRUE(StoredPath().empty());
}

// The folders a and b are not created here, so ".." has to cancel the name before it without a
// look at the disk.
TEST(CanonicalPath, ResolvesDotDotAsTextAgainstTheCurrentFolder) {
    const fs::path expected = (fs::current_path() / "a" / "c.csv").make_preferred();
    EXPECT_EQ(canonicalPath("a/b/../c.csv"), expected);
    EXPECT_EQ(canonicalPath("a/./c.csv"), expected);
    EXPECT_EQ(canonicalPath(fs::path("a") / "c.csv"), expected);
}

TEST(CanonicalPath, DropsTrailingSeparatorsExceptOnARoot) {
    const fs::path folder = under("Data/M31");
    const std::string separator = fs::path("/").make_preferred().string();
    // A trailing separator gives a path an extra empty element, so "M31/" and "M31" would not
    // compare equal unless it is dropped.
    EXPECT_EQ(canonicalPath(folder.string() + separator), folder);
    EXPECT_EQ(canonicalPath(folder.string() + separator + separator), folder);
    EXPECT_EQ(canonicalPath(under("Data/M31/Red/..")), folder);
    // Looks at the text itself, so the result does not hang on how paths compare.
    EXPECT_FALSE(endsWithSeparator(canonicalPath(folder.string() + separator)));

    // A root must keep its separator: on Windows a drive without it means the current folder of
    // that drive, and on POSIX nothing would be left.
    EXPECT_EQ(canonicalPath(root()), root());
    EXPECT_EQ(canonicalPath(under("Data/..")), root());
    EXPECT_TRUE(endsWithSeparator(canonicalPath(under("Data/.."))));
}

TEST(CanonicalPath, UsesThePlatformSeparator) {
    // Joined as text so that the forward slashes reach canonicalPath unchanged; under() would
    // already have converted them.
    const fs::path canonical = canonicalPath(root().string() + "Data/M31/Red");
    EXPECT_EQ(canonical, under("Data/M31/Red"));
    // The letter-case question doubles as the test for Windows here.
    if (os::pathsIgnoreCase()) {
        // Searched in the native text because path comparison on Windows treats both separators
        // alike and would miss a slash left behind.
        EXPECT_EQ(canonical.native().find(fs::path::value_type('/')), fs::path::string_type::npos);
    } else {
        // A backslash is an ordinary character in a POSIX name, not a separator.
        EXPECT_EQ(canonicalPath(under("Data/a\\b.csv")).filename(), fs::path("a\\b.csv"));
    }
}

// Where the platform's file system ignores letter case (Windows) the comparison does too.
struct ElementCase {
    fs::path path;
    fs::path base;
    bool ignoringCase;  // the answer where names ignore case
    bool exact;         // the answer where names are case-sensitive
};

TEST(IsWithin, ComparesWholeElementsFromTheFront) {
    // A path lies within itself, but a parent does not lie within its child.
    const ElementCase cases[] = {
        {under("Data/M31/Red"), under("Data/M31"), true, true},
        {under("Data/M31"), under("Data/M31"), true, true},
        {under("Data/M31x"), under("Data/M31"), false, false},  // not a text prefix test
        {under("Data"), under("Data/M31"), false, false},
        {under("Data/M31/Red"), under("data/m31"), true, false},
        {under("Other/M31"), under("Data/M31"), false, false},
        {under("Data/M31"), root(), true, true},
        {under("Data/M31"), fs::path(), true, true},  // an empty base contains everything
    };
    const bool ignoreCase = os::pathsIgnoreCase();
    for (const ElementCase& c : cases) {
        EXPECT_EQ(isWithin(c.path, c.base), ignoreCase ? c.ignoringCase : c.exact) << c.path << " in " << c.base;
    }
}

TEST(RemapPath, MovesPathsInsideTheRenamedFolderAndNothingElse) {
    // Every case uses this new folder name; only the path and the old folder vary.
    const fs::path renamed = under("Obj/Red_SQM_20.85");
    struct Case {
        fs::path path;
        fs::path from;
        fs::path ignoringCase;
        fs::path exact;
    };
    // The matching elements at the front are replaced and the rest is appended:
    // Obj/Red/Night1/a.fits from Obj/Red keeps Night1/a.fits behind the new name. A path outside
    // the old folder comes back unchanged, and so does the old folder's parent.
    const Case cases[] = {
        {under("Obj/Red/a.fits"), under("Obj/Red"), under("Obj/Red_SQM_20.85/a.fits"), under("Obj/Red_SQM_20.85/a.fits")},
        {under("Obj/Red/a.fits"), under("obj/red"), under("Obj/Red_SQM_20.85/a.fits"), under("Obj/Red/a.fits")},
        {under("Obj/Red/Night1/a.fits"), under("Obj/Red"), under("Obj/Red_SQM_20.85/Night1/a.fits"),
         under("Obj/Red_SQM_20.85/Night1/a.fits")},
        {under("Obj/Redder/a.fits"), under("Obj/Red"), under("Obj/Redder/a.fits"), under("Obj/Redder/a.fits")},
        {under("Obj/Red"), under("Obj/Red"), renamed, renamed},
        {under("Obj"), under("Obj/Red"), under("Obj"), under("Obj")},
        {under("Other/a.fits"), under("Obj/Red"), under("Other/a.fits"), under("Other/a.fits")},
    };
    const bool ignoreCase = os::pathsIgnoreCase();
    for (const Case& c : cases) {
        EXPECT_EQ(remapPath(c.path, c.from, renamed), ignoreCase ? c.ignoringCase : c.exact)
            << c.path << " from " << c.from;
    }
}

TEST(NormalizePathList, KeepsOneEntryPerSpellingInFirstOccurrenceOrder) {
    const std::string separator = fs::path("/").make_preferred().string();
    // Six entries shrink to three. The second and fourth both become a/c.csv below the current
    // folder, the fifth differs from the first only by its trailing separator, and the last
    // resolves to Data/A. Each survivor keeps the place of its first occurrence.
    const std::vector<fs::path> input = {
        under("Data/B"), "a/b/../c.csv", under("Data/A"), "a/c.csv", under("Data/B").string() + separator,
        under("Data/X/../A"),
    };
    const std::vector<fs::path> expected = {under("Data/B"), canonicalPath("a/c.csv"), under("Data/A")};
    EXPECT_EQ(normalizePathList(input), expected);
}

TEST(NormalizePathList, LetterCaseMakesTwoEntriesOnlyWhereTheFileSystemKeepsThemApart) {
    test::TempFolder temp;
    test::writeFile(temp / "a.csv", "lower");
    // Written only where it is a second file; elsewhere this would overwrite a.csv.
    if (!os::pathsIgnoreCase()) test::writeFile(temp / "A.csv", "upper");

    // The two spellings are passed on every platform, although only a case-sensitive one has two
    // files behind them.
    const std::vector<fs::path> result = normalizePathList({temp / "a.csv", temp / "A.csv"});

    if (os::pathsIgnoreCase()) {
        EXPECT_EQ(result, std::vector<fs::path>{canonicalPath(temp / "a.csv")});
    } else {
        // Two distinct logs: folding them would silently lose one night of readings.
        EXPECT_EQ(result, (std::vector<fs::path>{canonicalPath(temp / "a.csv"), canonicalPath(temp / "A.csv")}));
    }
}

TEST(NormalizePathList, RecognisesOneFileUnderAnotherNameThroughItsIdentity) {
    test::TempFolder temp;
    test::writeFile(temp / "log.csv", "x");
    std::error_code error;
    // The form with an error code does not throw, so a file system without hard links skips the
    // test instead of failing it.
    fs::create_hard_link(temp / "log.csv", temp / "other name.csv", error);
    if (error) GTEST_SKIP() << "no hard links here: " << error.message();

    // The two names share no spelling, so only the identity of the file on disk can join them. The
    // name given first is the one kept.
    const std::vector<fs::path> result = normalizePathList({temp / "log.csv", temp / "other name.csv"});

    EXPECT_EQ(result, std::vector<fs::path>{canonicalPath(temp / "log.csv")});
}

TEST(NormalizePathList, KeepsDistinctMissingFiles) {
    test::TempFolder temp;
    // Neither file can be looked up, and that alone must not make them count as the same one.
    const std::vector<fs::path> result = normalizePathList({temp / "missing1.csv", temp / "missing2.csv"});
    EXPECT_EQ(result.size(), 2u);
}

TEST(NormalizePathList, RefusesTheWholeListWhenAnyEntryIsEmpty) {
    // The empty entry stands alone, in the middle and at the end, so a check of the first entry
    // only would not pass.
    const std::vector<std::vector<fs::path>> lists = {
        {fs::path()},
        {under("Data/a.csv"), fs::path(), under("Data/b.csv")},
        {under("Data/a.csv"), under("Data/b.csv"), fs::path()},
    };
    for (const auto& list : lists) {
        try {
            normalizePathList(list);
            // ADD_FAILURE records the failure and goes on, so the remaining lists are still tried.
            ADD_FAILURE() << "accepted a list with an empty entry";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), "Leerer CSV-Dateipfad.");
        }
    }
}

TEST(NormalizePathList, EmptyListStaysEmpty) {
    // A list without entries is valid, unlike a list that holds an empty path.
    EXPECT_TRUE(normalizePathList({}).empty());
}

}  // namespace
}  // namespace sqm
