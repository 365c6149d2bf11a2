// The CSV tokenizer as a row-by-row walk, so that a large log can be read without holding its
// whole table. splitCsv is this walk collecting every row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"

namespace sqm {

inline constexpr const char* csvUnclosedQuoteMessage = "CSV: Nicht geschlossenes Anfuehrungszeichen.";
inline constexpr const char* csvTextAfterQuoteMessage = "CSV: Zeichen hinter einem geschlossenen Anfuehrungszeichen.";

inline bool isCsvBlankByte(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Calls onRow(std::vector<std::string>& cells) for every row that holds at least one non-blank
// cell, in order; a callback that also takes a std::size_t gets the number of the line the row
// begins on (from 1; CR LF, CR and LF each end a line, inside quotes too). The callback may keep
// the cells by moving them out. A quoting fault throws sqm::Error; rows before the fault have
// been handed out already, so a caller that must not act on part of a faulty text walks it once
// without acting first.
template <class OnRow>
void scanCsvRows(std::string_view text, char separator, OnRow&& onRow) {
    std::vector<std::string> row;
    std::string cell;
    bool inQuotes = false;
    bool closed = false;  // a quoted section of the current cell has ended
    bool rowHasContent = false;
    std::size_t line = 1;
    std::size_t rowLine = 1;

    const auto endCell = [&] {
        for (const char c : cell) {
            if (!isCsvBlankByte(c)) {
                rowHasContent = true;
                break;
            }
        }
        row.push_back(cell);
        cell.clear();
        closed = false;
    };
    const auto endRow = [&] {
        endCell();
        if (rowHasContent) {
            if constexpr (std::is_invocable_v<OnRow&, std::vector<std::string>&, std::size_t>) {
                onRow(row, rowLine);
            } else {
                onRow(row);
            }
        }
        row.clear();
        rowHasContent = false;
    };

    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < size && text[i + 1] == '"') {
                    cell.push_back('"');
                    ++i;
                } else {
                    inQuotes = false;
                    closed = true;
                }
            } else {
                if (c == '\n' || (c == '\r' && !(i + 1 < size && text[i + 1] == '\n'))) ++line;
                cell.push_back(c);
            }
        } else if (c == '"') {
            if (closed) throw Error(csvTextAfterQuoteMessage);
            if (cell.empty()) {
                inQuotes = true;
            } else {
                cell.push_back(c);
            }
        } else if (c == separator) {
            endCell();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < size && text[i + 1] == '\n') ++i;
            endRow();
            rowLine = ++line;
        } else {
            if (closed && c != ' ' && c != '\t') throw Error(csvTextAfterQuoteMessage);
            cell.push_back(c);
        }
    }
    if (inQuotes) throw Error(csvUnclosedQuoteMessage);
    if (!cell.empty() || !row.empty()) endRow();
}

// The length of the complete records at the start of text: up to and including the last LF
// that ends a row, read with the quoting rules of scanCsvRows. An LF inside a quoted cell (a
// file name may hold one) ends nothing. 0 when no row is complete. What lies beyond is a row
// an interrupted write left unfinished.
inline std::size_t completeCsvRecordsLength(std::string_view text, char separator) noexcept {
    std::size_t complete = 0;
    bool inQuotes = false;
    bool atCellStart = true;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < size && text[i + 1] == '"') {
                    ++i;
                } else {
                    inQuotes = false;
                }
            }
        } else if (c == '"' && atCellStart) {
            inQuotes = true;
            atCellStart = false;
        } else if (c == separator || c == '\r') {
            atCellStart = true;
        } else if (c == '\n') {
            atCellStart = true;
            complete = i + 1;
        } else {
            atCellStart = false;
        }
    }
    return complete;
}

}  // namespace sqm
