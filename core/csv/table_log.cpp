/*
 * Turns a delimited text with a named header row into a set of brightness readings. findHeader
 * walks the lines until headerOf recognises one, and the resulting Header carries the column
 * indexes, separator and body offset that the row walk relies on. isPlainTable runs the same
 * search, so a text it accepts also gets past the header check in parsePlainTable. Rows are
 * gathered in one LogReadings; faults and clashes are held back until the whole body has been
 * scanned, and only then thrown.
 */
#include "csv/table_log.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/csv_scan.h"
#include "base/error.h"
#include "base/text.h"
#include "base/utf8.h"
#include "csv/device_log.h"
#include "csv/log_readings.h"
#include "time/instant.h"

namespace sqm {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Names as they are compared: ASCII lower case, without blanks, without a leading "#".
constexpr std::string_view instantNames[] = {"datetime", "date_time", "datetime_obs", "timestamp",
                                             "time_utc", "utc",       "ut"};
// A subset of instantNames: the column is found through that list first, so a name added only here
// would have no effect.
constexpr std::string_view utcNames[] = {"time_utc", "utc", "ut"};
constexpr std::string_view valueNames[] = {"mpsas", "msas", "sqm", "mag/arcsec^2", "mag_arcsec2"};

template <std::size_t N>
bool isOneOf(std::string_view name, const std::string_view (&names)[N]) noexcept {
    for (const std::string_view candidate : names) {
        if (name == candidate) return true;
    }
    return false;
}

// Blanks go before the "#" is looked for, so "# Date Time" becomes "datetime" and a commented
// header can still name its columns. Only one leading "#" is dropped.
std::string comparableName(std::string_view cell) {
    std::string name;
    for (const char c : cell) {
        if (c != ' ' && c != '\t') name += c;
    }
    if (!name.empty() && name.front() == '#') name.erase(0, 1);
    return asciiLower(name);
}

struct Header {
    std::size_t instant = 0;
    std::size_t value = 0;
    bool utc = false;
    std::size_t line = 0;       // the header's line number
    std::size_t bodyStart = 0;  // offset of the text after the header line
    char separator = ',';
};

// One line's cells with the tokenizer's rules; nullopt when its quoting is faulty.
std::optional<CsvRow> cellsOf(std::string_view line, char separator) {
    std::optional<CsvRow> cells;
    try {
        scanCsvRows(line, separator, [&](CsvRow& row) { cells = std::move(row); });
    } catch (const Error&) {
        return std::nullopt;
    }
    return cells;
}

// The columns the line names, when it names a date-time and a value column.
std::optional<Header> headerOf(std::string_view line, bool deviceCandidate) {
    const char separator = detectSeparator(std::string(line));
    const std::optional<CsvRow> cells = cellsOf(line, separator);
    if (!cells) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(cells->size());
    for (const std::string& cell : *cells) names.push_back(comparableName(cell));
    bool hasDate = false;
    for (const std::string& name : names) hasDate = hasDate || name == "date";
    // The device CSV's own header, as its reader compares it (trimmed, lower case).
    if (deviceCandidate) {
        // Such a header may also carry a column like "utc", which the search below would accept.
        // The check is therefore needed to leave the file to the device reader, and it applies
        // only to the first line that is not blank.
        bool deviceDate = false, deviceTime = false, deviceMpsas = false;
        for (const std::string& cell : *cells) {
            const std::string name = asciiLower(trim(cell));
            deviceDate = deviceDate || name == "date";
            deviceTime = deviceTime || name == "time";
            deviceMpsas = deviceMpsas || name == "mpsas";
        }
        if (deviceDate && deviceTime && deviceMpsas) return std::nullopt;
    }
    std::optional<std::size_t> instant, value;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // The leftmost match wins. A "time" column beside a "date" column holds only half of the
        // instant, so "date,time,sqm" yields no header, while "time,sqm" does.
        if (!instant && (isOneOf(name, instantNames) || (name == "time" && !hasDate))) instant = i;
        if (!value && isOneOf(name, valueNames)) value = i;
    }
    if (!instant || !value) return std::nullopt;
    Header header;
    header.instant = *instant;
    header.value = *value;
    header.utc = isOneOf(names[*instant], utcNames);
    header.separator = separator;
    return header;
}

// Finds the header: "#" lines before it are comments unless one names the columns itself.
std::optional<Header> findHeader(std::string_view text) {
    std::size_t position = 0;
    std::size_t number = 0;
    bool first = true;
    while (position < text.size()) {
        std::size_t end = position;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        const std::string_view line = text.substr(position, end - position);
        std::size_t next = end;
        // A CR LF pair is one line break; counting it as two would double the line numbers in
        // messages.
        if (next < text.size()) next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
        ++number;
        const std::string_view content = trimmed(line);
        if (!content.empty()) {
            std::optional<Header> header = headerOf(line, first);
            if (header) {
                header->line = number;
                header->bodyStart = next;
                return header;
            }
            // The first line with content that is neither a header nor a "#" line ends the search,
            // so data rows are never tried as headers.
            if (content.front() != '#') return std::nullopt;
            first = false;
        }
        position = next;
    }
    return std::nullopt;
}

std::string_view withoutByteOrderMark(std::string_view text) noexcept {
    return text.starts_with(byteOrderMark) ? text.substr(byteOrderMark.size()) : text;
}

const std::string& cellAt(const CsvRow& row, std::size_t index) {
    if (index >= row.size()) throw Error("Zu wenige Spalten.");
    return row[index];
}

bool isComment(const std::string& firstCell) {
    const std::string_view content = trimmed(firstCell);
    return !content.empty() && content.front() == '#';
}

}  // namespace

bool isPlainTable(std::string_view text) { return findHeader(withoutByteOrderMark(text)).has_value(); }

MeasurementSet parsePlainTable(std::string text, const std::filesystem::path& path, TimeBase base,
                               double clockCorrectionMinutes) {
    const std::string_view body = withoutByteOrderMark(text);
    const std::optional<Header> header = findHeader(body);
    if (!header) throw Error("Keine Kopfzeile mit Datum/Zeit- und mpsas-Spalte gefunden.");
    // The column's name overrides the caller's time base.
    const TimeBase instantBase = header->utc ? TimeBase::Utc : base;

    // As in the device CSV, a quoting fault anywhere wins over a fault in an earlier row; a
    // clash, once found, is the refusal, and the walk then only looks for further clashes.
    LogReadings readings;
    std::optional<Error> firstFault;
    std::string timeText;
    std::string valueText;
    // bodyStart was counted without the byte order mark, so it must be applied to body and not to
    // text, where it would land three bytes early.
    scanCsvRows(body.substr(header->bodyStart), header->separator, [&](CsvRow& row, std::size_t rowLine) {
        // Returning skips the row but keeps the scan going, so that a later quoting fault is still
        // found.
        if (firstFault || isComment(row[0])) return;
        const std::size_t line = header->line + rowLine;
        try {
            const std::string_view instantCell = trimmed(cellAt(row, header->instant));
            const std::string_view valueCell = trimmed(cellAt(row, header->value));
            // Tested before the time is parsed, so an unreadable time in a row without a value is
            // no fault. A row too short for either column has already failed in cellAt.
            if (valueCell.empty()) {
                ++readings.rowsWithoutReading;
                return;
            }
            timeText.assign(instantCell);
            // The correction is given in minutes and added in seconds: -1.5 shifts the instant by
            // -90.
            const double utc = parseTimestamp(timeText, instantBase) + 60.0 * clockCorrectionMinutes;
            valueText.assign(valueCell);
            const double value = parseNumber(valueText);
            keepLoggedReading(readings, utc, value, std::string(instantCell), line);
        } catch (const std::exception& e) {
            if (!readings.firstClash) firstFault = Error("CSV-Zeile " + std::to_string(line) + ": " + e.what());
        }
    });
    // Swapping with an empty string releases the file's text before the readings are finished.
    // body points into that text and must not be used from here on.
    std::string().swap(text);

    // A fault is stored only while no clash is known, and it stops later rows from being read, so
    // at most one of these two throws applies.
    if (firstFault) throw *firstFault;
    throwOnClashes(readings);
    LogOrigin origin;
    origin.format = LogFormat::PlainTable;
    return finishReadings(std::move(readings), path, std::move(origin));
}

}  // namespace sqm
