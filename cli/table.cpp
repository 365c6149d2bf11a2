#include "table.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace sqm::cli {

namespace {

// The widest a column may grow; the note column is last and never cut. The exposure column
// holds a wall-clock time, or a UTC time with " UTC" where the time base cannot show it.
constexpr std::array<std::size_t, previewColumnCount> maxWidths{17, 44, 23, 6, 9, 44, 0};
constexpr std::array<bool, previewColumnCount> rightAligned{false, false, false, true, true, false, false};

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte offset after the first `count` characters.
std::size_t offsetOfCharacter(std::string_view utf8, std::size_t count) {
    std::size_t offset = 0;
    while (offset < utf8.size() && count > 0) {
        ++offset;
        while (offset < utf8.size() && isContinuation(utf8[offset])) ++offset;
        --count;
    }
    return offset;
}

// Appends the text padded with blanks to `width` characters.
void pad(std::string& line, std::string_view text, std::size_t width, bool right) {
    const std::size_t used = displayWidth(text);
    const std::size_t blanks = used >= width ? 0 : width - used;
    if (right) line.append(blanks, ' ');
    line += text;
    if (!right) line.append(blanks, ' ');
}

// A file name or note can hold line breaks or escape characters; in a terminal they would
// break the table or be taken as commands, so every control character shows as one blank.
std::string printable(std::string text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return text;
}

// The longest colour start ("\x1b[38;2;255;255;255m") and the reset behind it.
constexpr std::size_t colourBytes = 19 + 4;

std::string colourStart(const RowColour& colour) {
    return "\x1b[38;2;" + std::to_string(colour.red) + ";" + std::to_string(colour.green) + ";" +
           std::to_string(colour.blue) + "m";
}

}  // namespace

std::size_t displayWidth(std::string_view utf8) {
    std::size_t width = 0;
    for (char c : utf8) width += isContinuation(c) ? 0 : 1;
    return width;
}

std::string shortenMiddle(std::string_view utf8, std::size_t width) {
    const std::size_t length = displayWidth(utf8);
    if (length <= width) return std::string(utf8);
    if (width == 0) return {};
    const std::size_t keep = width - 1;  // one place for the ellipsis
    const std::size_t tail = keep / 2;
    const std::size_t head = keep - tail;
    const std::size_t headEnd = offsetOfCharacter(utf8, head);
    const std::size_t tailStart = offsetOfCharacter(utf8, length - tail);
    return std::string(utf8.substr(0, headEnd)) + "\xE2\x80\xA6" + std::string(utf8.substr(tailStart));
}

void TableBuilder::add(PreviewRow cells, std::optional<RowColour> colour) {
    Row row{{}, colour};
    for (std::size_t c = 0; c < previewColumnCount; ++c) {
        std::string cell = printable(std::move(cells[c]));
        if (maxWidths[c] > 0) cell = shortenMiddle(cell, maxWidths[c]);
        widths_[c] = std::max(widths_[c], displayWidth(cell));
        row.cells += cell;
        row.cells += '\0';
    }
    row.cells.shrink_to_fit();
    rows_.push_back(std::move(row));
}

std::array<std::size_t, previewColumnCount> TableBuilder::shownWidths() const {
    std::array<std::size_t, previewColumnCount> widths = widths_;
    for (std::size_t c = 0; c < previewColumnCount; ++c) {
        widths[c] = std::max(widths[c], displayWidth(previewColumnTitles()[c]));
    }
    return widths;
}

std::string TableBuilder::text(std::string_view tail) const {
    // Sized once: the table of a large night is megabytes, and growing it by doubling would
    // copy it several times.
    const std::array<std::size_t, previewColumnCount> widths = shownWidths();
    std::size_t lineBytes = 1 + 2 * (previewColumnCount - 1) + colourBytes;
    for (std::size_t c = 0; c < previewColumnCount; ++c) lineBytes += widths[c];
    std::string out;
    out.reserve((rows_.size() + 1) * lineBytes + tail.size());
    write([&out](std::string_view piece) { out += piece; }, tail);
    return out;
}

void TableBuilder::write(const std::function<void(std::string_view)>& write, std::string_view tail) const {
    const std::array<std::size_t, previewColumnCount> widths = shownWidths();
    constexpr std::size_t pieceBytes = 64 * 1024;
    std::string out;
    out.reserve(pieceBytes);

    std::string line;
    const auto addLine = [&](const std::array<std::string_view, previewColumnCount>& cells,
                             const std::optional<RowColour>& colour) {
        line.clear();
        for (std::size_t c = 0; c < previewColumnCount; ++c) {
            if (c > 0) line += "  ";
            if (c + 1 == previewColumnCount) line += cells[c];
            else pad(line, cells[c], widths[c], rightAligned[c]);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (colour) out += colourStart(*colour);
        out += line;
        if (colour) out += "\x1b[0m";
        out += '\n';
        if (out.size() >= pieceBytes) {
            write(out);
            out.clear();
        }
    };
    addLine(previewColumnTitles(), std::nullopt);
    for (const Row& row : rows_) {
        std::array<std::string_view, previewColumnCount> cells;
        std::string_view rest = row.cells;
        for (std::string_view& cell : cells) {
            const std::size_t end = rest.find('\0');
            cell = rest.substr(0, end);
            rest.remove_prefix(end + 1);
        }
        addLine(cells, row.colour);
    }
    out += tail;
    write(out);
}

std::string renderTable(std::vector<TableRow> rows) {
    TableBuilder table;
    for (TableRow& row : rows) table.add(std::move(row.cells), row.colour);
    return table.text();
}

}  // namespace sqm::cli
