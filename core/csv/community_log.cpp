#include "csv/community_log.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/angle.h"
#include "base/error.h"
#include "base/text.h"
#include "csv/log_readings.h"
#include "time/instant.h"

namespace sqm {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// First lines that name the format: the standard's own definition, the meter maker's Device
// Manager and the logger programs; a version number follows each. A file with another title is
// still recognised by its header's shape.
constexpr std::string_view signatures[] = {
    "# Definition of the community standard for skyglow observations",
    "# Light Pollution Monitoring Data Format",
    "# Community Standard Skyglow Data Format",
};

constexpr std::string_view endOfHeader = "END OF HEADER";
constexpr std::string_view utcColumn = "UTC Date & Time";
constexpr std::string_view localColumn = "Local Date & Time";
constexpr std::string_view valueColumn = "MSAS";

constexpr const char* missingColumnLineMessage =
    "Community-Standard-Kopf ohne Spaltenzeile '# UTC Date & Time, Local Date & Time, ...'.";
constexpr const char* missingValueColumnMessage =
    "Community-Standard-Kopf: Die Spaltenzeile nennt keine Spalte MSAS.";

char lowerAscii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) noexcept {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lowerAscii(text[i]) != lowerAscii(prefix[i])) return false;
    }
    return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && startsWithIgnoringCase(a, b);
}

std::string_view withoutByteOrderMark(std::string_view text) noexcept {
    return text.starts_with(byteOrderMark) ? text.substr(byteOrderMark.size()) : text;
}

// The lines of a text with their numbers from 1. CR LF, CR and LF each end a line, as in every
// other text the system reads, so the numbers are those an editor shows.
class Lines {
public:
    explicit Lines(std::string_view text) noexcept : text_(text) {}

    // The next line without its line end; false after the last one.
    bool next(std::string_view& line) noexcept {
        if (position_ >= text_.size()) return false;
        std::size_t end = position_;
        while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
        line = text_.substr(position_, end - position_);
        position_ = end;
        if (position_ < text_.size()) {
            if (text_[position_] == '\r' && position_ + 1 < text_.size() && text_[position_ + 1] == '\n') ++position_;
            ++position_;
        }
        ++number_;
        return true;
    }
    std::size_t number() const noexcept { return number_; }

private:
    std::string_view text_;
    std::size_t position_ = 0;
    std::size_t number_ = 0;
};

struct Columns {
    std::size_t utc = 0;
    std::optional<std::size_t> local;
    std::size_t value = 0;
};

struct Header {
    std::optional<Columns> columns;
    bool hasPosition = false;
    bool hasTimezone = false;
    ObservingSite site;
};

// The value behind "Name:" or "Name (details):" when the header line is that entry, else
// nullopt. The name must stand alone, so "Positional accuracy" is not a position.
std::optional<std::string_view> entryValue(std::string_view content, std::string_view name) {
    if (!startsWithIgnoringCase(content, name)) return std::nullopt;
    const std::string_view rest = trimmed(content.substr(name.size()));
    if (rest.empty() || (rest.front() != ':' && rest.front() != '(')) return std::nullopt;
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return trimmed(rest.substr(colon + 1));
}

std::optional<double> coordinate(std::string_view text, double limit) {
    std::string number(text);
    try {
        const double value = parseNumber(number);
        if (value >= -limit && value <= limit) return value;
    } catch (const Error&) {
    }
    return std::nullopt;
}

// "lat, lon, elev" as written; what cannot be read stays unset, since the position plays no
// part in matching and must not cost the user the log.
void readPosition(std::string_view value, ObservingSite& site) {
    site.position = std::string(value);
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t comma = value.find(',', start);
        parts.push_back(trimmed(value.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (parts.size() >= 2) {
        // Read as the chart reads any other site, so a log may also write "48 12 30".
        const auto latitude = parseAngle(parts[0], 90);
        const auto longitude = parseAngle(parts[1], 180);
        if (latitude && longitude) {
            site.latitude = latitude;
            site.longitude = longitude;
        }
    }
    if (parts.size() >= 3) site.elevation = coordinate(parts[2], 100000);  // metres; no site lies 100 km up
}

Columns findColumns(std::string_view names) {
    std::optional<std::size_t> utc;
    std::optional<std::size_t> value;
    Columns columns;
    std::size_t index = 0;
    for (std::size_t start = 0;; ++index) {
        const std::size_t comma = names.find(',', start);
        const std::string_view name =
            trimmed(names.substr(start, comma == std::string_view::npos ? comma : comma - start));
        // As in the device CSV, a later column of the same name wins.
        if (equalsIgnoringCase(name, utcColumn)) utc = index;
        if (equalsIgnoringCase(name, localColumn)) columns.local = index;
        if (equalsIgnoringCase(name, valueColumn)) value = index;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (!utc) throw Error(missingColumnLineMessage);
    if (!value) throw Error(missingValueColumnMessage);
    columns.utc = *utc;
    columns.value = *value;
    return columns;
}

// Reads the header lines up to "# END OF HEADER". The number of header lines and the declared
// number of fields are not trusted: loggers differ from the standard in both.
Header readHeader(Lines& lines) {
    Header header;
    std::string_view line;
    while (lines.next(line)) {
        const std::string_view text = trimmed(line);
        if (text.empty()) continue;
        if (text.front() != '#') break;  // a data row before the end of the header
        const std::string_view content = trimmed(text.substr(1));
        if (content == endOfHeader) {
            if (!header.columns) throw Error(missingColumnLineMessage);
            return header;
        }
        if (!header.columns && startsWithIgnoringCase(content, utcColumn)) {
            header.columns = findColumns(content);
        } else if (const auto position = entryValue(content, "Position"); position && !header.hasPosition) {
            header.hasPosition = true;
            readPosition(*position, header.site);
        } else if (const auto zone = entryValue(content, "Local timezone"); zone && !header.hasTimezone) {
            header.hasTimezone = true;
            header.site.localTimezone = std::string(*zone);
        }
    }
    throw Error("Kopf der Messdatei endet nicht mit '# END OF HEADER'.");
}

std::string_view cellAt(const std::vector<std::string_view>& cells, std::size_t index) {
    if (index >= cells.size()) throw Error("Zu wenige Spalten.");
    return trimmed(cells[index]);
}

void splitCells(std::string_view line, std::vector<std::string_view>& cells) {
    cells.clear();
    for (std::size_t start = 0;;) {
        const std::size_t separator = line.find(';', start);
        if (separator == std::string_view::npos) {
            cells.push_back(line.substr(start));
            return;
        }
        cells.push_back(line.substr(start, separator - start));
        start = separator + 1;
    }
}

}  // namespace

bool isCommunityLog(std::string_view text) noexcept {
    const std::string_view body = withoutByteOrderMark(text);
    const std::string_view firstLine = body.substr(0, body.find_first_of("\r\n"));
    for (const std::string_view signature : signatures) {
        if (firstLine.starts_with(signature)) return true;
    }
    // Its shape: "#" lines from the first one on, up to "# END OF HEADER". A device CSV has its
    // column names, not a comment, before its first row.
    Lines lines(body);
    std::string_view line;
    while (lines.next(line)) {
        const std::string_view content = trimmed(line);
        if (content.empty()) continue;
        if (content.front() != '#') return false;
        if (trimmed(content.substr(1)) == endOfHeader) return true;
    }
    return false;
}

MeasurementSet parseCommunityLog(std::string text, const std::filesystem::path& path,
                                 double clockCorrectionMinutes) {
    Lines lines(withoutByteOrderMark(text));
    Header header = readHeader(lines);
    const Columns columns = *header.columns;

    LogReadings readings;
    std::vector<std::string_view> cells;
    std::string timeText;
    std::string valueText;
    std::string_view line;
    while (lines.next(line)) {
        const std::string_view content = trimmed(line);
        if (content.empty() || content.front() == '#') continue;
        try {
            splitCells(line, cells);
            const std::string_view utcCell = cellAt(cells, columns.utc);
            const std::string_view localCell = columns.local ? cellAt(cells, *columns.local) : utcCell;
            const std::string_view valueCell = cellAt(cells, columns.value);
            // Photometers and logger programs write the row without a value when they have no
            // reading.
            if (valueCell.empty()) {
                ++readings.rowsWithoutReading;
                continue;
            }
            timeText.assign(utcCell);
            // The cell is UTC whatever time base the user chose for device logs; the clock
            // correction still applies, since it corrects the logger's clock.
            const double utc = parseTimestamp(timeText, TimeBase::Utc) + 60.0 * clockCorrectionMinutes;
            valueText.assign(valueCell);
            const double value = parseNumber(valueText);
            keepLoggedReading(readings, utc, value, std::string(localCell), lines.number());
        } catch (const std::exception& e) {
            // After a clash the walk only looks for further clashes; the clash is the refusal.
            if (!readings.firstClash) throw Error("CSV-Zeile " + std::to_string(lines.number()) + ": " + e.what());
        }
    }
    std::string().swap(text);
    throwOnClashes(readings);

    LogOrigin origin;
    origin.format = LogFormat::CommunityStandard;
    origin.site = std::move(header.site);
    return finishReadings(std::move(readings), path, std::move(origin));
}

}  // namespace sqm
