// The terminal table of the command line.

#include "table.h"

#include <gtest/gtest.h>

#include <sstream>

namespace sqm::cli {
namespace {

// Checks shortenMiddle and renderTable against exact text and column positions. linesOf splits the
// single string renderTable returns, so index 0 is the heading and index i is the i-th row.
// Columns are measured with displayWidth, because umlauts and the ellipsis take several bytes but
// one position each.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ShortenMiddle, KeepsStartAndEndOfLongNames) {
    EXPECT_EQ(shortenMiddle("Red_0001.fits", 20), "Red_0001.fits");
    // The limit includes the ellipsis: 5 leaves four letters, two from each end. With 4, as below,
    // three are left and the odd one goes to the front.
    EXPECT_EQ(shortenMiddle("abcdefghij", 5), "ab\xE2\x80\xA6ij");
    // Characters, not bytes: the umlauts stay whole.
    const std::string shortened = shortenMiddle("\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC", 4);
    EXPECT_EQ(shortened, "\xC3\xBC\xC3\xBC\xE2\x80\xA6\xC3\xBC");
    EXPECT_EQ(displayWidth(shortened), 4u);
}

TEST(RenderTable, AlignsColumnsCutsLongNamesAndKeepsTheNoteWhole) {
    const std::string longName(60, 'x');
    const std::string note(120, 'n');
    std::vector<TableRow> rows{
        {{"Bereit", "a.fits", "2024-03-09 20:30:20", "20.10", "7.5", "a_SQM_20.10.fits", "kurz"}, std::nullopt},
        {{"Uebersprungen", longName + ".fits", "", "", "7320.0", "", note}, std::nullopt},
        {{"Fehler", "Gr\xC3\xBCn", "\xC3\x98 aus 2 Aufnahmen", "", "", "", "Zeile\nzwei\x1b[31m"}, std::nullopt},
    };
    const auto lines = linesOf(renderTable(rows));
    ASSERT_EQ(lines.size(), 4u);
    // Every row starts its columns at the same character positions.
    const std::size_t noteColumn = displayWidth(lines[0]) - displayWidth("Hinweis / FITS-Zeitquelle");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // The line break becomes a space and the escape byte is dropped, so a note can neither
        // split its row nor colour the terminal; "[31m" stays as plain text.
        const std::string last = i == 1 ? "kurz" : i == 2 ? note : "Zeile zwei [31m";
        EXPECT_TRUE(line.ends_with(last)) << line;
        EXPECT_EQ(displayWidth(line) - displayWidth(last), noteColumn) << line;
    }
    EXPECT_EQ(lines[2].find(longName), std::string::npos);
    EXPECT_NE(lines[2].find("\xE2\x80\xA6"), std::string::npos);
    EXPECT_NE(lines[2].find("x.fits"), std::string::npos);
    // The numbers are right-aligned: both end in the same place.
    EXPECT_EQ(lines[1].find("20.10") + 5 + 2 + displayWidth("Abstand s"), lines[1].find("7.5") + 3);
    EXPECT_EQ(lines[1].find('\x1b'), std::string::npos);
}

TEST(RenderTable, ColoursWholeRowsWhenAsked) {
    std::vector<TableRow> rows{{{"Fehler", "a.fits", "", "", "", "", "x"}, RowColour{165, 38, 38}}};
    const auto lines = linesOf(renderTable(rows));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].find('\x1b'), std::string::npos);
    // The colour opens before the first column and is reset after the last, so it cannot run into
    // the next line.
    EXPECT_TRUE(lines[1].starts_with("\x1b[38;2;165;38;38mFehler")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with("x\x1b[0m"));
}

}  // namespace
}  // namespace sqm::cli
