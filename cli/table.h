// The preview rows as an aligned text table for a terminal.
#pragma once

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

// The column titles, then every row; columns separated by two blanks, the numbers right-aligned,
// the last column unpadded, names longer than their column shortened with "…".
std::string renderTable(std::vector<TableRow> rows);

}  // namespace sqm::cli
