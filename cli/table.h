// The preview rows as an aligned text table for a terminal.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/preview_texts.h"

namespace sqm::cli {

// Columns as wide as the characters of the text (code points), so "Ø" and "ü" count once.
std::size_t displayWidth(std::string_view utf8);

// The text cut to `width` characters by replacing its middle with "…", so the start of a name
// and its ending (SQM value, extension) both stay visible. Shorter text is returned unchanged.
std::string shortenMiddle(std::string_view utf8, std::size_t width);

struct TableRow {
    PreviewRow cells;
    std::optional<RowColour> colour;  // text colour, only when writing to a terminal
};

// A table gathered row by row. Each row is kept only as the text it will show (made printable,
// cut to its column, the cells joined in one string), so the table of a night of a hundred
// thousand images costs little more than its printed text.
class TableBuilder {
public:
    void add(PreviewRow cells, std::optional<RowColour> colour);
    // The column titles, then every row; columns separated by two blanks, the numbers
    // right-aligned, the last column unpadded, names longer than their column shortened with "…".
    // Then `tail`, placed in the same allocation as the table.
    std::string text(std::string_view tail = {}) const;
    // The same text handed to `write` in pieces of some 64 KiB: the table of a large night is
    // megabytes, which a terminal or a file takes as well piece by piece as whole.
    void write(const std::function<void(std::string_view)>& write, std::string_view tail = {}) const;

private:
    // The widths of the columns: their widest cell or title.
    std::array<std::size_t, previewColumnCount> shownWidths() const;

    struct Row {
        std::string cells;  // the shown cells, each followed by '\0' (cells hold no control characters)
        std::optional<RowColour> colour;
    };
    std::vector<Row> rows_;
    std::array<std::size_t, previewColumnCount> widths_{};
};

// The same for rows gathered beforehand.
std::string renderTable(std::vector<TableRow> rows);

}  // namespace sqm::cli
