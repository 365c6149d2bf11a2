#include "csv/device_log.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/csv_scan.h"
#include "base/error.h"
#include "base/text.h"
#include "base/utf8.h"
#include "csv/log_readings.h"
#include "time/instant.h"

namespace sqm {
namespace {

struct Columns {
    std::size_t date = 0;
    std::size_t time = 0;
    std::size_t mpsas = 0;
};

Columns findColumns(const CsvRow& header) {
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < header.size(); ++i) index[asciiLower(trim(header[i]))] = i;  // later wins
    Columns columns;
    for (const auto& [name, target] : {std::pair<const char*, std::size_t*>{"date", &columns.date},
                                       {"time", &columns.time},
                                       {"mpsas", &columns.mpsas}}) {
        const auto found = index.find(name);
        if (found == index.end()) throw Error(std::string("CSV-Spalte fehlt: ") + name);
        *target = found->second;
    }
    return columns;
}

std::string cellAt(const CsvRow& row, std::size_t index) {
    if (index >= row.size()) throw Error("Zu wenige Spalten.");
    return trim(row[index]);
}

bool isComment(const std::string& firstCell) {
    for (const char c : firstCell) {
        if (!isCsvBlankByte(c)) return c == '#';
    }
    return false;
}

}  // namespace

char detectSeparator(const std::string& text) {
    std::size_t semicolons = 0, commas = 0, tabs = 0;
    for (const char c : text) {
        if (c == '\r' || c == '\n') break;
        if (c == ';') ++semicolons;
        if (c == ',') ++commas;
        if (c == '\t') ++tabs;
    }
    const char candidate = semicolons > commas ? ';' : ',';
    const std::size_t candidateCount = semicolons > commas ? semicolons : commas;
    return tabs > candidateCount ? '\t' : candidate;
}

MeasurementSet readDeviceCsv(const std::filesystem::path& path, TimeBase base, double clockCorrectionMinutes) {
    return parseDeviceCsv(readWholeFile(path, maxInputFileBytes), path, base, clockCorrectionMinutes);
}

MeasurementSet parseDeviceCsv(std::string text, const std::filesystem::path& path, TimeBase base,
                              double clockCorrectionMinutes) {
    const char separator = detectSeparator(text);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

    // The rows are handled while the text is tokenised, so a large log never exists as a whole
    // table. A quoting fault anywhere in the file still wins over a fault in an earlier row, as
    // if the file had been split first: the first row fault is kept and the walk goes on
    // checking the quoting only.
    LogReadings readings;
    std::optional<Columns> columns;
    std::optional<Error> firstFault;
    std::size_t rowNumber = 0;

    scanCsvRows(text, separator, [&](const CsvRow& row) {
        ++rowNumber;
        if (firstFault) return;
        if (!columns) {
            try {
                columns = findColumns(row);
            } catch (const Error& e) {
                firstFault = e;
            }
            return;
        }
        if (isComment(row[0])) return;
        try {
            const std::string time = cellAt(row, columns->time);
            const std::string date = cellAt(row, columns->date);
            std::string localText;
            localText.reserve(date.size() + 1 + time.size());
            localText.append(date).append(1, ' ').append(time);
            std::string parsed = localText;
            // The correction shifts the instant after the zone rule has judged the local time.
            const double utc = parseTimestamp(parsed, base) + 60.0 * clockCorrectionMinutes;
            std::string valueText = cellAt(row, columns->mpsas);
            const double value = parseNumber(valueText);
            keepReading(readings, utc, value, std::move(localText));
        } catch (const std::exception& e) {
            firstFault = Error("CSV-Zeile " + std::to_string(rowNumber) + ": " + e.what());
        }
    });
    std::string().swap(text);

    if (firstFault) throw *firstFault;
    if (rowNumber == 0) throw Error("Die CSV ist leer.");
    return finishReadings(std::move(readings), path, LogOrigin{});
}

}  // namespace sqm
