/*
 * Entry points for a fuzzer: each takes arbitrary bytes, feeds them to one reader or writer of the
 * program and checks what must hold of the outcome. Most write the bytes into a shared scratch
 * folder first, because the code under test reads files. An Error thrown by that code is a
 * legitimate refusal, while a broken property goes through expect, which aborts, and other
 * exceptions largely escape to the fuzzer. The log, timestamp and number targets compare with
 * simpler reference readers kept here; the image and undo targets check ranges, lengths and round
 * trips. Choices of options come from a hash of the input, so a finding repeats with the same
 * bytes.
 */
#include "entries.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <locale>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/csv_scan.h"
#include "base/error.h"
#include "base/hash.h"
#include "base/text.h"
#include "base/utf8.h"
#include "change/header_backup.h"
#include "chart/chart_model.h"
#include "plan/site_cards.h"
#include "plan/sky_cards.h"
#include "change/protocol_reader.h"
#include "change/undo_plan.h"
#include "csv/community_log.h"
#include "csv/device_log.h"
#include "csv/log_file.h"
#include "csv/table_log.h"
#include "fits/background_level.h"
#include "fits/exposure_time.h"
#include "fits/pixel_sample.h"
#include "fits/primary_header.h"
#include "fits/sqm_header.h"
#include "files/stamp.h"
#include "image/image_header.h"
#include "image/image_pixels.h"
#include "image/sqm_compose.h"
#include "time/instant.h"

namespace sqm::fuzz {

namespace fs = std::filesystem;

namespace {

// A broken property is a finding like a crash: report it and stop where a fuzzer sees it.
void expect(bool holds, const char* property, std::string_view detail = {}) {
    if (holds) return;
    std::fprintf(stderr, "fuzz property broken: %s\n", property);
    // The detail is a string_view and need not end in a NUL byte, so its length is passed as the
    // precision.
    if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// Owns one folder below the system's temporary folder for as long as the object lives. Copying is
// disabled because the destructor of a copy would delete the folder while the other still uses it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device entropy;
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        const fs::path base = fs::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            fs::path candidate =
                base / ("velmora-fuzz-" + std::to_string(entropy()) + "-" + std::to_string(stamp + attempt));
            // create_directory returns true only when this call made the folder, so an existing
            // one, perhaps of a parallel fuzzer process, is skipped and the next name is tried.
            if (fs::create_directory(candidate)) {
                path_ = candidate;
                return;
            }
        }
        std::fprintf(stderr, "no free scratch folder\n");
        std::abort();
    }
    ~ScratchFolder() {
        // The overload with an error code keeps remove_all from throwing for a file it cannot
        // delete, which in a destructor would end the process.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void writeBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then is still seen by the test below.
    // A file that is not written would make every later comparison meaningless, hence the abort.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        std::abort();
    }
}

// The last entry is cast from a bare number, so the readers also meet a time base that is none of
// the four named before it.
constexpr TimeBase allTimeBases[] = {TimeBase::Local, TimeBase::Utc, TimeBase::UtcPlus1, TimeBase::UtcPlus2,
                                     static_cast<TimeBase>(7)};

// Compares the bits, which is stricter than ==: 0.0 and -0.0 differ, while a NaN equals itself
// when its bits are the same.
bool sameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A message as what() hands it out: up to a NUL byte the text may carry.
std::string asMessage(const std::string& text) { return std::string(text.c_str()); }

// ---- device log ------------------------------------------------------------------------------

// The log read as its format describes it: the separator from the first line, the whole table
// from splitCsv, then row by row.
MeasurementSet referenceDeviceCsv(std::string text, TimeBase base, double correction) {
    // Only the first line is counted. A tie between semicolons and commas goes to the comma, and
    // tabs win only when they outnumber both: "a;b;c,d" has two semicolons and one comma and is
    // split at ';'.
    std::size_t semicolons = 0, commas = 0, tabs = 0;
    for (const char c : text) {
        if (c == '\r' || c == '\n') break;
        semicolons += c == ';';
        commas += c == ',';
        tabs += c == '\t';
    }
    const char candidate = semicolons > commas ? ';' : ',';
    const char separator = tabs > (semicolons > commas ? semicolons : commas) ? '\t' : candidate;
    const CsvTable table = splitCsv(text, separator);
    if (table.empty()) throw Error("Die CSV ist leer.");

    std::map<std::string, std::size_t> columns;
    // Names are compared trimmed and in lower case. When one occurs twice, the later column
    // overwrites the earlier one.
    for (std::size_t i = 0; i < table[0].size(); ++i) columns[asciiLower(trim(table[0][i]))] = i;
    for (const char* name : {"date", "time", "mpsas"}) {
        if (!columns.count(name)) throw Error(std::string("CSV-Spalte fehlt: ") + name);
    }
    std::map<double, Measurement> kept;
    MeasurementSet set;
    for (std::size_t n = 1; n < table.size(); ++n) {
        const CsvRow& row = table[n];
        const std::string first = trim(row[0]);
        // Comment rows are passed over before any cell is looked up, so they may be shorter than
        // the header. Reading row[0] needs at least one cell in every row.
        if (!first.empty() && first[0] == '#') continue;
        try {
            const auto cell = [&](const char* name) {
                const std::size_t index = columns.at(name);
                if (index >= row.size()) throw Error("Zu wenige Spalten.");
                return trim(row[index]);
            };
            const std::string time = cell("time");
            const std::string date = cell("date");
            const std::string localText = date + " " + time;
            // parseTimestamp takes its text by reference and may rewrite it, so it gets a copy and
            // the reading keeps the text as the file has it.
            std::string parsed = localText;
            // The instant is in seconds and the correction in minutes: 1.5 moves a reading by 90
            // seconds.
            const double utc = parseTimestamp(parsed, base) + 60 * correction;
            std::string valueText = cell("mpsas");
            const double value = parseNumber(valueText);
            if (value < -10 || value > 40) throw Error("Unplausibler mpsas-Wert (erwartet -10 bis 40).");
            const auto found = kept.find(utc);
            if (found != kept.end()) {
                // A second row for the same instant is a harmless repetition up to a difference of
                // 1e-7, and the first row stays. Two rows with 20.85 at one instant give one
                // reading and a duplicate count of 1; 20.85 and 20.90 throw.
                if (std::fabs(found->second.mpsas - value) > 1e-7) {
                    throw Error("Widerspruechliche mpsas-Werte zur selben Uhrzeit.");
                }
                ++set.identicalDuplicates;
                continue;
            }
            kept.emplace(utc, Measurement{utc, value, localText, 0});
        } catch (const std::exception& e) {
            // The row's number counts the header as 1, so the first data row, n = 1, is reported
            // as "CSV-Zeile 2". The range and contradiction errors thrown above get this prefix as
            // well.
            throw Error("CSV-Zeile " + std::to_string(n + 1) + ": " + e.what());
        }
    }
    if (kept.empty()) throw Error("Die CSV enthaelt keine Messwerte.");
    // The map is ordered by instant, so the readings come out ascending whatever their order in
    // the file.
    for (auto& [utc, reading] : kept) set.readings.push_back(reading);
    return set;
}

}  // namespace

const fs::path& scratchFolder() {
    // Made at the first call and removed at a normal exit. abort() runs no destructors, so after a
    // broken property the folder with the offending file remains.
    static const ScratchFolder folder;
    return folder.path();
}

void deviceCsv(std::string_view bytes) {
    const fs::path path = scratchFolder() / "log.csv";
    writeBytes(path, bytes);
    // The local rule always, and one more time base with a clock correction picked by the bytes.
    constexpr double corrections[] = {0, 0, 1.5, -90, -0.25};
    // Gives an index from 1 to 4: the hash modulo 4, plus 1. Index 0, the local rule without
    // correction, is run for every input anyway.
    const std::size_t pick = 1 + fnv1a(bytes) % (std::size(allTimeBases) - 1);
    for (const std::size_t i : {std::size_t{0}, pick}) {
        const TimeBase base = allTimeBases[i];
        std::optional<MeasurementSet> got;
        std::string gotMessage;
        try {
            // Only Error is caught here and below. Another exception type is not a proper refusal
            // and leaves the function as a finding.
            got = readDeviceCsv(path, base, corrections[i]);
        } catch (const Error& e) {
            gotMessage = e.what();
        }
        std::optional<MeasurementSet> want;
        std::string wantMessage;
        try {
            want = referenceDeviceCsv(std::string(bytes), base, corrections[i]);
        } catch (const Error& e) {
            wantMessage = e.what();
        }
        expect(got.has_value() == want.has_value(), "device log: read and reference disagree on success",
               gotMessage + " | " + wantMessage);
        // Both messages are empty when both reads succeeded, so this compares the refusals,
        // including the row number and the reason they name.
        expect(gotMessage == wantMessage, "device log: message differs from the reference",
               gotMessage + " | " + wantMessage);
        if (!got) continue;
        expect(got->identicalDuplicates == want->identicalDuplicates, "device log: duplicate count differs");
        expect(got->readings.size() == want->readings.size(), "device log: reading count differs");
        expect(got->sources.size() == 1 && got->sources[0] == path, "device log: sources");
        for (std::size_t r = 0; r < got->readings.size(); ++r) {
            const Measurement& a = got->readings[r];
            const Measurement& b = want->readings[r];
            expect(sameDouble(a.utc, b.utc) && sameDouble(a.mpsas, b.mpsas) && a.localText == b.localText &&
                       a.sourceIndex == 0,
                   "device log: reading differs from the reference", a.localText + " | " + b.localText);
            // Strictly ascending also means that no instant occurs twice, so repeated rows must
            // have been merged.
            expect(r == 0 || got->readings[r - 1].utc < a.utc, "device log: readings not strictly ascending");
        }
    }
}

// ---- community-standard logs and plain tables ------------------------------------------------

namespace {

// What a reference reader hands back: the readings and the site that the file's header describes.
struct LogReference {
    MeasurementSet set;
    ObservingSite site;
};

struct Line {
    std::string text;
    std::size_t next = 0;  // offset of the following line
};

// Every line of the text, as its format describes them: CR LF, CR and LF each end one.
std::vector<Line> allLines(const std::string& text) {
    std::vector<Line> lines;
    std::string line;
    // Tells whether text follows the last line ending, so that "a\n" is one line and "a\nb" is
    // two. An empty text has no lines at all.
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // Skips the LF of a CR LF pair before the offset is taken: in "a\r\nb" the first line
            // is "a" and the next one starts at offset 3.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back({line, i + 1});
            line.clear();
            open = false;
        } else {
            line += c;
            open = true;
        }
    }
    if (open) lines.push_back({line, text.size()});
    return lines;
}

// Splits at every separator and knows no quoting. The result has one part more than the text has
// separators, so an empty text gives one empty part.
std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// The value of a header entry "Name: value" or "Name (details): value", else nullopt.
std::optional<std::string> headerEntry(const std::string& content, const std::string& name) {
    // The name is compared without regard to case. Content shorter than the name cannot match,
    // because substr then returns fewer characters.
    if (asciiLower(content.substr(0, name.size())) != asciiLower(name)) return std::nullopt;
    const std::string rest = trim(content.substr(name.size()));
    // Keeps longer words out: "Positions: 3" leaves "s: 3" behind the name "Position" and is no
    // such entry.
    if (rest.empty() || (rest[0] != ':' && rest[0] != '(')) return std::nullopt;
    // The first colon ends the name and its details. "Position (lat, lon): 50, 8" gives "50, 8",
    // and "Local timezone: UTC+01:00" keeps the colon inside its value.
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return trim(rest.substr(colon + 1));
}

// Turns text that is no number, and a number whose magnitude exceeds the limit, into nullopt,
// because a bad elevation does not make the log unreadable. The limit itself is allowed.
std::optional<double> numberWithin(const std::string& text, double limit) {
    std::string copy = text;
    try {
        const double value = parseNumber(copy);
        if (std::fabs(value) <= limit) return value;
    } catch (const Error&) {
    }
    return std::nullopt;
}

std::string withoutBom(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

// A community log by its title, or by its shape: "#" lines up to "# END OF HEADER".
bool referenceIsCommunity(const std::string& bytes) {
    const std::string text = withoutBom(bytes);
    const std::string first = text.substr(0, text.find_first_of("\r\n"));
    for (const char* title : {"# Definition of the community standard for skyglow observations",
                              "# Light Pollution Monitoring Data Format", "# Community Standard Skyglow Data Format"}) {
        // The title needs to match only at the start of the first line, so a version or other text
        // behind it does not matter.
        if (first.rfind(title, 0) == 0) return true;
    }
    for (const Line& line : allLines(text)) {
        const std::string content = trim(line.text);
        if (content.empty()) continue;
        // The first line that is neither blank nor a '#' line ends the search by shape, since the
        // header has to be complete before any data.
        if (content[0] != '#') return false;
        if (trim(content.substr(1)) == "END OF HEADER") return true;
    }
    return false;
}

// What both readers of loggers' files do with a row's value: marks counted, repetitions
// counted, the first clash remembered with the span of all of them.
struct LoggedReadings {
    // Keyed by instant. The second part of the value is the line the kept reading came from, which
    // a later contradiction names beside its own line.
    std::map<double, std::pair<Measurement, std::size_t>> kept;
    std::uint64_t duplicates = 0;
    std::uint64_t marks = 0;
    std::string firstClash;
    std::size_t clashes = 0;
    double earliest = 0, latest = 0;

    void keep(double utc, double mpsas, const std::string& local, std::size_t line) {
        // Written as a negation so that a NaN, for which both comparisons are false, counts as a
        // mark as well. Zero, negative values and values above 30 are marks; 30 itself is a
        // reading.
        if (!(mpsas > 0 && mpsas <= 30)) {
            ++marks;
            return;
        }
        const auto found = kept.find(utc);
        if (found == kept.end()) {
            kept.emplace(utc, std::make_pair(Measurement{utc, mpsas, local, 0}, line));
            return;
        }
        // The comparison is with the reading kept first, which stays in place even when the new
        // value differs slightly.
        if (std::fabs(found->second.first.mpsas - mpsas) <= 1e-7) {
            ++duplicates;
            return;
        }
        const auto shortest = [](double value) {
            char text[32];
            // to_chars without a format gives the shortest text that reads back as the same
            // double, so 20.85 appears as "20.85".
            const auto result = std::to_chars(text, text + sizeof text, value);
            return std::string(text, result.ptr);
        };
        // Only the first contradiction writes the message. Later ones just widen the span from
        // earliest to latest, which finish needs for its hint.
        if (clashes == 0) {
            firstClash = "CSV-Zeile " + std::to_string(line) +
                         ": Widerspruechliche mpsas-Werte zur selben Uhrzeit. " + formatUtc(utc) + " UTC: Zeile " +
                         std::to_string(found->second.second) + " " + shortest(found->second.first.mpsas) +
                         ", Zeile " + std::to_string(line) + " " + shortest(mpsas) + ".";
            earliest = latest = utc;
        }
        ++clashes;
        earliest = std::min(earliest, utc);
        latest = std::max(latest, utc);
    }

    // Called once after the last row. Contradictions are reported before an empty result, so a
    // file with both problems gets the message about the contradiction.
    MeasurementSet finish() {
        if (clashes > 0) {
            std::string message = firstClash;
            // At least two contradictions less than an hour apart suggest a repeated clock hour:
            // instants 3000 seconds apart get the hint, 3600 seconds apart do not, nor does a
            // single contradiction.
            if (clashes >= 2 && latest - earliest < 3600) {
                message += " Eine Stunde kommt doppelt vor: vermutlich schreibt der Logger die Zeitumstellung falsch.";
            }
            throw Error(message);
        }
        if (kept.empty()) {
            // When rows were read but all of them were marks, the message says how many, to
            // distinguish this from a file without rows.
            throw Error(marks == 0 ? std::string("Die CSV enthaelt keine Messwerte.")
                                   : "Die CSV enthaelt keine Messwerte. " + std::to_string(marks) +
                                         " Zeilen ohne Messwert (Tag, Saettigung oder Platzhalter).");
        }
        MeasurementSet set;
        for (auto& [utc, reading] : kept) set.readings.push_back(reading.first);
        set.identicalDuplicates = duplicates;
        set.rowsWithoutReading = marks;
        return set;
    }
};

LogReference referenceCommunityLog(const std::string& bytes, double correction) {
    const std::string noColumnLine =
        "Community-Standard-Kopf ohne Spaltenzeile '# UTC Date & Time, Local Date & Time, ...'.";
    const std::vector<Line> lines = allLines(withoutBom(bytes));
    std::optional<std::map<std::string, std::size_t>> columns;
    LogReference result;
    bool position = false, zone = false, ended = false;
    std::size_t n = 0;
    // The loop ends through its condition after the END OF HEADER line, and n has moved on by
    // then, so the second loop starts at the first line behind the header with the line count
    // intact.
    for (; n < lines.size() && !ended; ++n) {
        const std::string line = trim(lines[n].text);
        if (line.empty()) continue;
        // Data before the end of the header stops the search; ended stays false and leads to the
        // error below.
        if (line[0] != '#') break;
        const std::string content = trim(line.substr(1));
        if (content == "END OF HEADER") {
            ended = true;
        } else if (!columns && asciiLower(content).rfind("utc date & time", 0) == 0) {
            columns.emplace();
            // The header's column line is separated by commas, whereas the data rows further down
            // are split at semicolons. The position of a name is the index of its cell.
            const std::vector<std::string> names = splitAt(content, ',');
            for (std::size_t i = 0; i < names.size(); ++i) (*columns)[asciiLower(trim(names[i]))] = i;
            // The branch is entered on a prefix alone, so "UTC Date & Time (x), MSAS" gets here
            // without a column of the exact name and is refused.
            if (!columns->count("utc date & time")) throw Error(noColumnLine);
            if (!columns->count("msas")) throw Error("Community-Standard-Kopf: Die Spaltenzeile nennt keine Spalte MSAS.");
        } else if (const auto value = headerEntry(content, "Position"); value && !position) {
            // The first Position entry is the one that counts, even when its numbers turn out
            // unreadable; later ones are ignored. The text itself is kept in either case.
            position = true;
            result.site.position = *value;
            const std::vector<std::string> parts = splitAt(*value, ',');
            if (parts.size() >= 2) {
                // An angle reads as every site's angles do (decimal or sexagesimal); the
                // reference checks which part becomes what.
                const auto latitude = parseAngle(trim(parts[0]), 90);
                const auto longitude = parseAngle(trim(parts[1]), 180);
                // Latitude and longitude are set together or not at all, because half a position
                // is of no use. The elevation below is judged on its own.
                if (latitude && longitude) {
                    result.site.latitude = latitude;
                    result.site.longitude = longitude;
                }
            }
            if (parts.size() >= 3) result.site.elevation = numberWithin(trim(parts[2]), 100000);
        } else if (const auto name = headerEntry(content, "Local timezone"); name && !zone) {
            zone = true;
            result.site.localTimezone = *name;
        }
    }
    // Tested before the missing column line: a header that lacks both is reported as not ended,
    // and the order decides which message the comparison expects.
    if (!ended) throw Error("Kopf der Messdatei endet nicht mit '# END OF HEADER'.");
    if (!columns) throw Error(noColumnLine);

    LoggedReadings readings;
    for (; n < lines.size(); ++n) {
        const std::string line = trim(lines[n].text);
        if (line.empty() || line[0] == '#') continue;
        try {
            // Blank and comment lines are judged on the trimmed text, but the cells come from the
            // raw line and are trimmed one by one, so tabs or spaces at its ends make no
            // difference.
            const std::vector<std::string> cells = splitAt(lines[n].text, ';');
            const auto cell = [&](const char* name) {
                const std::size_t index = columns->at(name);
                if (index >= cells.size()) throw Error("Zu wenige Spalten.");
                return trim(cells[index]);
            };
            const std::string instant = cell("utc date & time");
            // Without a column for the local time the UTC text stands in as the reading's label.
            const std::string local = columns->count("local date & time") ? cell("local date & time") : instant;
            std::string value = cell("msas");
            // An empty value is a mark like an implausible one. The row is left before its
            // timestamp is parsed, so an unreadable time does not matter there.
            if (value.empty()) {
                ++readings.marks;
                continue;
            }
            std::string parsed = instant;
            const double utc = parseTimestamp(parsed, TimeBase::Utc) + 60 * correction;
            readings.keep(utc, parseNumber(value), local, n + 1);
        } catch (const std::exception& e) {
            // Once a contradiction is known, later unreadable rows no longer throw, so that finish
            // can report the contradiction and its whole span.
            if (readings.clashes == 0) throw Error("CSV-Zeile " + std::to_string(n + 1) + ": " + e.what());
        }
    }
    result.set = readings.finish();
    return result;
}

// ---- plain table ----

struct TableHeader {
    // The indices of the cells that hold the time and the sky brightness in each row.
    std::size_t instant = 0, value = 0;
    // Set when the time column's name itself says UTC; the time base passed by the caller then has
    // no effect on the table.
    bool utc = false;
    char separator = ',';
    std::size_t line = 0;   // from 1
    std::size_t body = 0;   // offset after the header line
};

char separatorOf(const std::string& line) {
    std::size_t semicolons = 0, commas = 0, tabs = 0;
    for (const char c : line) {
        semicolons += c == ';';
        commas += c == ',';
        tabs += c == '\t';
    }
    const std::size_t most = std::max(semicolons, commas);
    // Follows the same tie rule as the device log's reference, and a line without any of the three
    // characters falls back to the comma.
    return tabs > most ? '\t' : semicolons > commas ? ';' : ',';
}

// Walks down the lines until one names both a time and a value column. Lines starting with '#' may
// precede it, and one of them may itself be the header; the first other line that is no header
// ends the search.
std::optional<TableHeader> referenceTableHeader(const std::string& text) {
    const std::vector<Line> lines = allLines(text);
    bool first = true;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string content = trim(lines[n].text);
        if (content.empty()) continue;
        const char separator = separatorOf(lines[n].text);
        // The tokenizer splitCsv is built on, which leaves a byte-order mark inside a line alone.
        std::optional<CsvTable> table;
        // A line the tokenizer refuses leaves table without a value and so cannot be the header,
        // but the search may still go on when it starts with '#'.
        try {
            CsvTable rows;
            scanCsvRows(lines[n].text, separator, [&](CsvRow& row) { rows.push_back(row); });
            table = std::move(rows);
        } catch (const Error&) {
        }
        // Anything but exactly one row from this single line is not taken as a header.
        if (table && table->size() == 1) {
            const CsvRow& cells = table->front();
            std::vector<std::string> names;
            std::set<std::string> deviceNames;
            for (const std::string& cell : cells) {
                std::string name;
                // Inner spaces are dropped as well and one leading '#' is removed, so "# Date
                // Time" becomes "datetime". The names for the device test are only trimmed and
                // lowered.
                for (const char c : cell) {
                    if (c != ' ' && c != '\t') name += c;
                }
                if (!name.empty() && name[0] == '#') name.erase(0, 1);
                names.push_back(asciiLower(name));
                deviceNames.insert(asciiLower(trim(cell)));
            }
            // A device log's header as the first line that is not blank is left to the device
            // reader, although its "mpsas" is also a table's value column.
            const bool device = first && deviceNames.count("date") && deviceNames.count("time") && deviceNames.count("mpsas");
            const bool hasDate = std::find(names.begin(), names.end(), "date") != names.end();
            const std::set<std::string> instants{"datetime", "date_time", "datetime_obs", "timestamp",
                                                 "time_utc", "utc", "ut"};
            const std::set<std::string> values{"mpsas", "msas", "sqm", "mag/arcsec^2", "mag_arcsec2"};
            std::optional<std::size_t> instant, value;
            for (std::size_t i = 0; i < names.size(); ++i) {
                // The leftmost matching column wins. A bare "time" counts only without a "date"
                // column, since beside one it would be just the clock time.
                if (!instant && (instants.count(names[i]) || (names[i] == "time" && !hasDate))) instant = i;
                if (!value && values.count(names[i])) value = i;
            }
            if (!device && instant && value) {
                const std::string& name = names[*instant];
                // Keeps the line number, counted from 1, and the offset of the next line, where
                // the rows begin.
                return TableHeader{*instant, *value, name == "utc" || name == "ut" || name == "time_utc", separator,
                                   n + 1, lines[n].next};
            }
        }
        if (content[0] != '#') return std::nullopt;
        first = false;
    }
    return std::nullopt;
}

// The table from splitCsv after its header line, row by row; messages carry line numbers that
// the comparison leaves out (splitCsv does not tell them).
MeasurementSet referencePlainTable(const std::string& bytes, const TableHeader& header, TimeBase base,
                                   double correction) {
    // A blank line first, so that splitCsv leaves a byte-order mark at the start of the body alone.
    std::string body = "\n" + withoutBom(bytes).substr(header.body);
    // Starts behind the header line, so the separator found there must be passed on; the rows are
    // not asked for their own.
    const CsvTable table = splitCsv(body, header.separator);
    LoggedReadings readings;
    std::optional<Error> fault;
    for (const CsvRow& row : table) {
        const std::string first = trim(row[0]);
        if (!first.empty() && first[0] == '#') continue;
        try {
            const auto cell = [&](std::size_t index) {
                if (index >= row.size()) throw Error("Zu wenige Spalten.");
                return trim(row[index]);
            };
            const std::string instant = cell(header.instant);
            std::string value = cell(header.value);
            if (value.empty()) {
                ++readings.marks;
                continue;
            }
            std::string parsed = instant;
            // A column named as UTC overrides the caller's time base. The correction in minutes is
            // applied in both cases.
            const double utc = parseTimestamp(parsed, header.utc ? TimeBase::Utc : base) + 60 * correction;
            readings.keep(utc, parseNumber(value), instant, 0);
        } catch (const std::exception& e) {
            if (readings.clashes == 0) {
                // The rows from splitCsv carry no line numbers, so a 0 stands in;
                // withoutLineNumbers turns it and the real number into the same "#" before
                // comparing. As in the community log, an earlier contradiction takes precedence.
                fault = Error(std::string("CSV-Zeile 0: ") + e.what());
                break;
            }
        }
    }
    if (fault) throw *fault;
    return readings.finish();
}

// A message with every line number replaced by "#", for comparing a reading that knows lines
// with one that does not.
std::string withoutLineNumbers(const std::string& message) {
    static const std::regex number("Zeile [0-9]+");
    return std::regex_replace(message, number, "Zeile #");
}

// Two missing values are equal, a missing and a present one are not, and two present ones must
// agree bit for bit.
bool sameOptional(const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || sameDouble(*a, *b));
}

// Any file through the reader that picks its format, held to the reference of the format the
// reference itself recognises.
void logFile(std::string_view bytes, const char* fileName) {
    const fs::path path = scratchFolder() / fileName;
    writeBytes(path, bytes);
    constexpr double corrections[] = {0, 0, 1.5, -90, -0.25};
    const std::size_t pick = 1 + fnv1a(bytes) % (std::size(allTimeBases) - 1);
    // The reference judges the format from the bytes alone, first community log, then plain table,
    // and whatever is left counts as a device log. Both detections are checked before any reading
    // is compared.
    const bool community = referenceIsCommunity(std::string(bytes));
    expect(isCommunityLog(bytes) == community, "log file: community detection differs from the reference");
    const std::optional<TableHeader> table =
        community ? std::nullopt : referenceTableHeader(withoutBom(std::string(bytes)));
    // For a community log the table detector's answer is not checked, since the community format
    // takes precedence.
    expect(community || isPlainTable(bytes) == table.has_value(), "log file: table detection differs from the reference");
    const LogFormat format = community ? LogFormat::CommunityStandard
                             : table   ? LogFormat::PlainTable
                                       : LogFormat::DeviceCsv;

    // The first successful read of a community log, kept for comparison with the read under the
    // other time base.
    std::optional<MeasurementSet> first;
    for (const std::size_t i : {std::size_t{0}, pick}) {
        // The same correction for both reads, so a community log must not notice the time base.
        const double correction = corrections[pick];
        std::optional<MeasurementSet> got;
        std::string gotMessage;
        try {
            got = readLogFile(path, allTimeBases[i], correction);
        } catch (const Error& e) {
            gotMessage = e.what();
        }
        std::optional<MeasurementSet> want;
        std::optional<ObservingSite> wantSite;
        std::string wantMessage;
        try {
            if (community) {
                LogReference reference = referenceCommunityLog(std::string(bytes), correction);
                want = std::move(reference.set);
                wantSite = std::move(reference.site);
            } else if (table) {
                want = referencePlainTable(std::string(bytes), *table, allTimeBases[i], correction);
            } else {
                // For this format the device reader serves as the reference, so the check is that
                // readLogFile passes the file on unchanged; the deviceCsv target compares that
                // reader itself with an independent one.
                want = readDeviceCsv(path, allTimeBases[i], correction);
            }
        } catch (const Error& e) {
            wantMessage = e.what();
            // A file of no known kind says so after the device reader's missing column.
            if (!community && !table && wantMessage.starts_with("CSV-Spalte fehlt: ")) {
                wantMessage += ". " + std::string(notALogText);
            }
        }
        expect(got.has_value() == want.has_value(), "log file: read and reference disagree on success",
               gotMessage + " | " + wantMessage);
        if (table) {
            // Only the numbers are masked, so the reason and the rest of the text still have to
            // agree.
            expect(withoutLineNumbers(gotMessage) == withoutLineNumbers(wantMessage),
                   "log file: message differs from the reference", gotMessage + " | " + wantMessage);
        } else {
            expect(gotMessage == wantMessage, "log file: message differs from the reference",
                   gotMessage + " | " + wantMessage);
        }
        if (!got) continue;
        expect(got->identicalDuplicates == want->identicalDuplicates, "log file: duplicate count differs");
        expect(got->rowsWithoutReading == want->rowsWithoutReading, "log file: count of rows without reading differs");
        expect(got->readings.size() == want->readings.size(), "log file: reading count differs");
        expect(got->sources.size() == 1 && got->sources[0] == path, "log file: sources");
        expect(got->origins.size() == 1, "log file: one origin per source");
        const LogOrigin& origin = got->origins[0];
        expect(origin.format == format, "log file: format");
        if (community) {
            expect(origin.site.position == wantSite->position && origin.site.localTimezone == wantSite->localTimezone &&
                       sameOptional(origin.site.latitude, wantSite->latitude) &&
                       sameOptional(origin.site.longitude, wantSite->longitude) &&
                       sameOptional(origin.site.elevation, wantSite->elevation),
                   "community log: site differs from the reference", origin.site.position);
            // The reference sets the two angles together, and this states the rule on its own: a
            // lone latitude would be a finding.
            expect(origin.site.latitude.has_value() == origin.site.longitude.has_value(),
                   "community log: latitude without longitude");
        }
        for (std::size_t r = 0; r < got->readings.size(); ++r) {
            const Measurement& a = got->readings[r];
            const Measurement& b = want->readings[r];
            expect(sameDouble(a.utc, b.utc) && sameDouble(a.mpsas, b.mpsas) && a.localText == b.localText &&
                       a.sourceIndex == 0,
                   "log file: reading differs from the reference", a.localText + " | " + b.localText);
            expect(r == 0 || got->readings[r - 1].utc < a.utc, "log file: readings not strictly ascending");
            // A device log may hold values from -10 to 40, so the narrower range applies only to
            // the two formats in which values outside it are marks.
            expect(format == LogFormat::DeviceCsv || (a.mpsas > 0 && a.mpsas <= 30),
                   "log file: a logger's mark became a reading");
        }
        if (community) {
            // The time base never reaches a community log's instants.
            if (!first) {
                first = got;
            } else {
                // Reached only when both reads succeeded. Since they used the same correction, any
                // difference must come from the time base, which a log in UTC has to ignore.
                expect(first->readings.size() == got->readings.size(), "community log: time base changed the readings");
                for (std::size_t r = 0; r < got->readings.size(); ++r) {
                    expect(sameDouble(first->readings[r].utc, got->readings[r].utc),
                           "community log: time base changed an instant");
                }
            }
        }
    }
}

}  // namespace

void communityLog(std::string_view bytes) { logFile(bytes, "log.dat"); }

// The file name does not decide the format: the bytes do, so an input for this target may well be
// checked as a community or device log.
void plainTable(std::string_view bytes) { logFile(bytes, "table.csv"); }

// ---- timestamps and numbers ------------------------------------------------------------------

void timestamp(std::string_view bytes) {
    // The backtracking matcher recurses per byte; long texts are judged by the other properties.
    const bool judgeByPattern = bytes.size() <= 200;
    // Follows what the parser should leave in its argument: trimmed, and for the German form also
    // reordered.
    std::string expectedText = trim(std::string(bytes));
    bool isTimestamp = false;
    if (judgeByPattern) {
        static const std::regex german(R"(^(\d{2})\.(\d{2})\.(\d{4})(.*)$)", std::regex::ECMAScript);
        static const std::regex iso(
            R"(^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})([.,]\d+)?([Zz]|[+-]\d{2}:?\d{2})?$)",
            std::regex::ECMAScript);
        std::smatch parts;
        if (std::regex_match(expectedText, parts, german)) {
            // "14.11.2023 22:13:20" becomes "2023-11-14 22:13:20". parts refers into expectedText,
            // so the new text has to be complete before it is assigned, as it is here.
            expectedText = parts[3].str() + "-" + parts[2].str() + "-" + parts[1].str() + parts[4].str();
        }
        // The pattern judges only the shape. "2023-13-40 00:00:00" matches it, so a refusal of
        // such a date must carry another message than the one for a wrong shape.
        isTimestamp = std::regex_match(expectedText, iso);
    }
    for (const TimeBase base : allTimeBases) {
        // A fresh copy for every time base, because parseTimestamp rewrites its argument.
        std::string text(bytes);
        try {
            const double instant = parseTimestamp(text, base);
            expect(std::isfinite(instant), "timestamp: instant not finite");
            expect(!judgeByPattern || isTimestamp, "timestamp: accepted a text the format refuses", text);
            // Every accepted instant lies within a day of the supported calendar range.
            expect(instant >= -86400 && instant <= latestInstant + 86400, "timestamp: instant out of range");
        } catch (const Error& e) {
            const std::string message = e.what();
            // Built from the text after the call, so it holds the trimmed and reordered form, cut
            // at a NUL byte as what() would cut it.
            const std::string shapeMessage = asMessage("Datum mit Uhrzeit erwartet: " + text);
            if (judgeByPattern) {
                // Checked in both directions: a text of the wrong shape must get this message, and
                // one of the right shape must not.
                expect((message == shapeMessage) == !isTimestamp, "timestamp: shape refusal differs from the format",
                       message);
            }
        }
        // Applies after a refusal too, so the text has to be rewritten before the parser throws.
        if (judgeByPattern) expect(text == expectedText, "timestamp: text not trimmed and reordered as the format says", text);
    }
}

void number(std::string_view bytes) {
    std::string normalised = trim(std::string(bytes));
    // Fortran writes exponents with D, and a comma may stand for the decimal point: "1,5D3"
    // becomes "1.5E3", which is 1500.
    for (char& c : normalised) {
        if (c == 'D') c = 'E';
        else if (c == 'd') c = 'e';
        else if (c == ',') c = '.';
    }
    std::optional<double> want;
    {
        std::istringstream in(normalised);
        // The classic locale fixes the point as the decimal sign, whatever the global locale of
        // the process is.
        in.imbue(std::locale::classic());
        double value = 0;
        in >> value;
        if (!in.fail() && std::isfinite(value)) {
            in >> std::ws;
            // The number has to be the whole text apart from trailing white space, so "1.5x"
            // leaves want empty although the stream read 1.5.
            if (in.eof() || in.peek() == std::char_traits<char>::eof()) want = value;
        }
    }
    std::string text(bytes);
    std::optional<double> got;
    try {
        got = parseNumber(text);
    } catch (const Error& e) {
        expect(e.what() == asMessage("Ungueltige Zahl: " + text), "number: message", e.what());
    }
    // Holds for refused texts as well, so the normalised form must be in place before parseNumber
    // throws; the message check above relies on that too.
    expect(text == normalised, "number: text not normalised in place", text);
    expect(got.has_value() == want.has_value(), "number: acceptance differs from the stream", normalised);
    if (got) expect(sameDouble(*got, *want), "number: value differs from the stream", normalised);
}

// ---- FITS ------------------------------------------------------------------------------------

void fitsFile(std::string_view bytes) {
    const fs::path path = scratchFolder() / "image.fits";
    writeBytes(path, bytes);

    // One hash picks both options: the remainder modulo 5 gives the time base and the upper half
    // switches the flag, so 7 means time base 2 with true.
    const std::uint64_t pick = fnv1a(bytes) % 10;
    const ExposureOptions choices[] = {{FitsTimeBase::Automatic, true}, {static_cast<FitsTimeBase>(pick % 5), pick >= 5}};
    for (const ExposureOptions& options : choices) {
        try {
            // The plan's road: the headers inside the stamp's 64 KiB come from memory.
            const KnownStart start{bytes.substr(0, std::min<std::size_t>(bytes.size(), 65536)), bytes.size()};
            // A refusal is fine, but an accepted time must satisfy all the checks below; each
            // option set has its own try, so a refusal of the first does not skip the second.
            const ReferenceTime time = readExposureTime(path, options, start);
            expect(std::isfinite(time.instant) && time.instant >= 0 && time.instant <= latestInstant,
                   "fits: reference instant outside the supported range");
            expect(time.hdu >= 0 && time.hdu < 128, "fits: HDU index");
            expect(!time.sourceText.empty(), "fits: empty source text");
        } catch (const Error&) {
        }
    }

    try {
        const std::string header = readPrimaryHeader(path);
        expect(!header.empty() && header.size() % fitsBlockSize == 0, "fits: raw header not whole blocks");
        expect(bytes.substr(0, header.size()) == header, "fits: raw header is not the file's start");
        // The length computed from the header alone and the one from the whole file must both
        // agree with what was read from disk, so data behind the header must not influence it.
        expect(primaryHeaderLength(header) == header.size(), "fits: raw header length");
        expect(primaryHeaderLength(bytes) == header.size(), "fits: header length of the whole file");
        // The answer is not compared with anything; the call is there to run the search on a
        // header that was accepted.
        headerHasSqm(header, 20.85);
    } catch (const Error&) {
    }
}

namespace {

// Whole cards, one of them the END card.
bool holdsEndCard(const std::string& cards) {
    // A return value other than npos is taken as the place of the END card, so the callback has
    // nothing to do with the cards it is given.
    return cards.size() % fitsCardSize == 0 && forEachCard(cards, [](std::string_view) {}) != std::string_view::npos;
}

}  // namespace

void headerSpan(std::string_view bytes) {
    // Bytes with this signature would be read as XISF, whose span need not consist of 2880-byte
    // blocks as the checks below demand.
    if (bytes.starts_with("XISF0100")) return;  // the XISF header target's
    const fs::path path = scratchFolder() / "span.fits.fz";
    writeBytes(path, bytes);
    std::string span;
    try {
        span = readImageHeader(path);
    } catch (const Error&) {
        return;
    }
    expect(!span.empty() && span.size() % fitsBlockSize == 0, "span: not whole blocks");
    expect(bytes.substr(0, span.size()) == span, "span: not the file's start");
    // Cutting the span out of the file must not change its length, so the span's own bytes have to
    // be enough to find its end.
    expect(imageHeaderLength(span) == span.size(), "span: its own length differs");
    expect(imageHeaderLength(bytes) == span.size(), "span: the file's bytes give another length");
    // Kept to compare with the draft, as adding a card may not turn a compressed image's header
    // into a plain one or the reverse.
    const bool compressed = !isPlainFitsSpan(span);
    const std::string cards = imageCardsOf(span);
    expect(holdsEndCard(cards), "span: the image's cards hold no END card");
    imageHeaderHasSqm(span, 20.85);
    try {
        // The draft may be refused, but one that is returned must be whole blocks, keep the format
        // and be recognised as holding the value just written.
        const SqmHeaderDraft draft = draftSqmHeader(span, 20.85);
        expect(draft.header.size() % fitsBlockSize == 0, "span: drafted header not whole blocks");
        expect(!isPlainFitsSpan(draft.header) == compressed, "span: the draft changed the format");
        expect(imageHeaderHasSqm(draft.header, 20.85), "span: the draft lacks its SQM card");
    } catch (const Error&) {
    }
}

namespace {

std::size_t cardsOtherThanSqm(std::string_view cards) {
    std::size_t count = 0;
    // Steps through whole 80-byte cards and ignores a shorter rest. The comparison yields 0 or 1,
    // so every card with another name adds one.
    for (std::size_t at = 0; at + 80 <= cards.size(); at += 80) count += cards.compare(at, 8, "SQM     ") != 0;
    return count;
}

}  // namespace

void xisfHeader(std::string_view bytes) {
    const fs::path path = scratchFolder() / "image.xisf";
    writeBytes(path, bytes);
    std::string span;
    try {
        span = readImageHeader(path);
    } catch (const Error&) {
        return;
    }
    expect(!span.empty() && bytes.substr(0, span.size()) == span, "xisf: span is not the file's start");
    // The length found by reading the file must also pass the test that works on the span's bytes
    // alone.
    expect(plausibleSpanLength(span, span.size()), "xisf: span length not plausible for its own bytes");
    expect(!isPlainFitsSpan(span), "xisf: taken for plain FITS");
    const std::string cards = imageCardsOf(span);
    expect(holdsEndCard(cards), "xisf: the image's cards hold no END card");
    imageHeaderHasSqm(span, 20.85);
    try {
        const std::string drafted = draftImageSqmHeader(span, 20.85);
        // The draft may be longer than the span when the keyword does not fit into the room before
        // the first block, but it may not be shorter.
        expect(drafted.size() >= span.size(), "xisf: the draft shortened the span");
        expect(imageHeaderHasSqm(drafted, 20.85), "xisf: the draft lacks its SQM keyword");
        // Every SQM keyword but the first is dropped, so that one value stands; no other goes.
        expect(cardsOtherThanSqm(imageCardsOf(drafted)) >= cardsOtherThanSqm(cards), "xisf: the draft lost keywords");
        if (drafted.size() > span.size()) {
            // A grown span moves every block by one distance: the old file behind the old span,
            // put behind the new one, reads back as the same blocks.
            const std::uint64_t delta = drafted.size() - span.size();
            expect(delta % 512 == 0 || delta % 2880 == 0, "xisf: blocks moved by an unaligned distance");
            // Simulates the rewritten file in memory: new header first, then everything that
            // followed the old one, unchanged.
            const std::string moved = drafted + std::string(bytes.substr(span.size()));
            // Stays 0 when imageHeaderLength throws, so a refusal of the grown file fails the
            // comparison below instead of passing unnoticed.
            std::uint64_t movedSpan = 0;
            try {
                movedSpan = imageHeaderLength(moved);
            } catch (const Error&) {
            }
            expect(movedSpan == drafted.size(), "xisf: the grown span does not read back to its first block");
        }
    } catch (const Error& error) {
        // The span's XML passed the full parser on the way in; an edit must not break it.
        expect(std::string_view(error.what()).find("XML-Parser") == std::string_view::npos,
               "xisf: the full XML parser refuses the draft of a header it accepted", error.what());
    }
}

void pixelSample(std::string_view bytes) {
    const fs::path path = scratchFolder() / "pixels.fits";
    writeBytes(path, bytes);
    try {
        const PixelSample sample = samplePixels(path);
        // Blank pixels are counted as read but left out of the values, so there may be fewer
        // values, not more.
        expect(sample.values.size() <= sample.pixelsRead, "pixels: more values than pixels read");
        for (const double value : sample.values) expect(std::isfinite(value), "pixels: a blank value in the sample");
        expect(sample.dataBytesRead <= sample.dataBudget, "pixels: read beyond the budget");
        // An eighth of the data, at most 4 MiB but at least four FITS blocks: 8,000,000 bytes
        // allow 1,000,000, 80,000 bytes would allow 10,000 and get the floor of 11,520, and 64 MiB
        // is capped at 4 MiB.
        expect(sample.dataBudget <= std::max<std::uint64_t>(std::min<std::uint64_t>(sample.dataBytes / 8, 4 << 20), 4 * 2880),
               "pixels: budget above an eighth of the data");
        expect(sample.readEnd <= sample.hduEnd, "pixels: read beyond the image's HDU");
        expect(sample.bytesRead <= bytes.size(), "pixels: read more than the file");
        // backgroundLevel and the iterators from minmax_element need at least one value; an image
        // of blanks only gives none.
        if (!sample.values.empty()) {
            const double level = backgroundLevel(sample.values);
            const auto [lowest, highest] = std::minmax_element(sample.values.begin(), sample.values.end());
            expect(level >= *lowest && level <= *highest, "pixels: background outside the values");
        }
    } catch (const Error&) {
    }
}

void xisfPixels(std::string_view bytes) {
    const fs::path path = scratchFolder() / "pixels.xisf";
    writeBytes(path, bytes);
    PixelSampleLimits limits;
    // Whole blocks as large as the product's cap would only slow the search down.
    limits.maxWholeBlockBytes = limits.maxDataBytes;
    try {
        const PixelSample sample = sampleImagePixels(path, limits);
        expect(sample.values.size() <= sample.pixelsRead, "xisf pixels: more values than pixels read");
        for (const double value : sample.values) expect(std::isfinite(value), "xisf pixels: a blank value in the sample");
        // The limit may be overshot by up to 2880 pixels.
        expect(sample.pixelsRead <= limits.maxPixels + 2880, "xisf pixels: more pixels than the limit");
        expect(sample.dataBytesRead <= sample.dataBudget, "xisf pixels: read beyond the budget");
        // Both limits were made equal above, so the larger of them is simply maxDataBytes here.
        expect(sample.dataBudget <= std::max(limits.maxDataBytes, limits.maxWholeBlockBytes), "xisf pixels: budget beyond the cap");
        expect(sample.readEnd <= sample.hduEnd, "xisf pixels: read beyond the image's block");
        expect(sample.hduEnd <= bytes.size() && sample.bytesRead <= bytes.size(), "xisf pixels: read beyond the file");
        if (!sample.values.empty()) {
            const double level = backgroundLevel(sample.values);
            const auto [lowest, highest] = std::minmax_element(sample.values.begin(), sample.values.end());
            expect(level >= *lowest && level <= *highest, "xisf pixels: background outside the values");
        }
    } catch (const Error&) {
    }
}

void siteCards(std::string_view bytes) {
    Plan plan;
    PlanItem item;
    item.source = "image.fits";
    item.exposureTime = 1.7e9;
    // Qualified, because the function being defined here has the same name and would hide the one
    // under test.
    item.siteCards = sqm::siteCards(bytes);
    for (const auto& [keyword, value] : item.siteCards) {
        expect(!keyword.empty() && keyword.size() <= 8, "site cards: keyword");
    }
    plan.items.push_back(item);
    // No site is passed in, so the one item's cards are the only possible origin; a site found
    // must therefore name the header as its source.
    const SiteChoice choice = chooseSite(plan, std::nullopt);
    if (choice.site) {
        expect(choice.source == SiteSource::Header, "site cards: source");
        expect(std::fabs(choice.site->latitude) <= 90 && std::fabs(choice.site->longitude) <= 180,
               "site cards: site off the globe");
        expect(std::isfinite(choice.site->elevation), "site cards: elevation");
    } else {
        // Without a site the choice must still explain itself in its text.
        expect(choice.source == SiteSource::None && !choice.text.empty(), "site cards: no site");
    }
    expect(choice.notes.size() <= 10, "site cards: notes");
    // The meter's value from the same header: in range and from MPSAS or AOCSKYQU, never SQM.
    const HeaderSkyValue sky = headerSkyValue(bytes);
    if (sky.value) {
        expect(*sky.value >= headerSkyMinimum && *sky.value <= headerSkyMaximum, "sky cards: value out of range");
        expect(sky.keyword == "MPSAS" || sky.keyword == "AOCSKYQU", "sky cards: keyword");
    } else {
        expect(sky.keyword.empty(), "sky cards: keyword without a value");
    }
    // The two limits are those of latitude and longitude, and the raw input is tried against each
    // as a single angle.
    for (const double limit : {90.0, 180.0}) {
        if (const auto angle = parseAngle(bytes, limit)) {
            expect(std::isfinite(*angle) && std::fabs(*angle) <= limit, "site cards: angle beyond its limit");
        }
    }
    try {
        // The same bytes once more as the text of a site option; a refusal is fine, but an
        // accepted site must lie on the globe.
        const ObserverSite site = parseSiteOption(bytes);
        expect(std::fabs(site.latitude) <= 90 && std::fabs(site.longitude) <= 180, "site option: off the globe");
    } catch (const Error&) {
    }
}

void primaryHeader(std::string_view bytes) {
    try {
        const std::uint64_t length = primaryHeaderLength(bytes);
        expect(length > 0 && length % fitsBlockSize == 0 && length <= bytes.size() && length <= maxPrimaryHeaderBytes,
               "primary header: length");
        bool endInLastBlock = false;
        // Cannot run below zero, as the check above has established a length of at least one
        // block. It visits the 36 cards of the last block.
        for (std::uint64_t offset = length - fitsBlockSize; offset < length; offset += fitsCardSize) {
            // The END card has to be in the last block: if it were in an earlier one, the header
            // would have ended there and the length would be too large.
            endInLastBlock = endInLastBlock || bytes.substr(static_cast<std::size_t>(offset), 8) == "END     ";
        }
        expect(endInLastBlock, "primary header: no END card in the last block");
    } catch (const Error&) {
    }
    // Besides an ordinary value these are zero, a huge negative number, a NaN and infinity, and
    // the header is searched even when it was refused above. A value that is not finite may not
    // match any card.
    for (const double value : {20.85, 0.0, -1e300, std::nan(""), HUGE_VAL}) {
        // Must answer for any bytes; a throw escapes as a finding.
        const bool has = headerHasSqm(bytes, value);
        expect(!has || std::isfinite(value), "primary header: SQM card equal to a value that is no number");
    }
}

// ---- undo protocol and header backup -------------------------------------------------------

namespace {

std::string card(std::string_view text) {
    std::string padded(text);
    // Pads with spaces to one card; a longer text would be cut off at the card's end.
    padded.resize(fitsCardSize, ' ');
    return padded;
}

std::string headerBlock(std::initializer_list<std::string_view> cards) {
    std::string block;
    for (const std::string_view text : cards) block += card(text);
    block += card("END");
    // The result is exactly one block, which has room for 35 cards and END; with more, the END
    // card would be cut away.
    block.resize(fitsBlockSize, ' ');
    return block;
}

// The fixture the protocol seeds name; built the same way by scripts/make-fuzz-corpus.py.
constexpr const char* protocolName = "Velmora_2024-01-01-00-00-00.csv";
// 2023-11-14 22:13:20 UTC as a file-clock count.
constexpr std::int64_t fixtureMtime = (1700000000 - fileClockEpochOffset) * 1000000000LL;

std::string originalHeader() {
    return headerBlock({"SIMPLE  =                    T", "BITPIX  =                    8",
                        "NAXIS   =                    0"});
}

// Differs from originalHeader only by the SQM card. Both fit into one block, so the two headers
// have the same length.
std::string rewrittenHeader() {
    return headerBlock({"SIMPLE  =                    T", "BITPIX  =                    8",
                        "NAXIS   =                    0",
                        "SQM     =                20.85 / [mag/arcsec^2] Sky brightness (Lumerix)"});
}

// Appends eight bytes, the lowest first, which is the order in which headerBackup below collects
// its numbers.
void putLittleEndian(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

const fs::path& undoFolder() {
    // Filled once by the static's initialiser and reused for all later inputs; only the protocol
    // file in it is written anew each time.
    static const fs::path folder = [] {
        const fs::path made = scratchFolder() / "undo";
        fs::create_directories(made);
        const std::string rewritten = rewrittenHeader();
        // Without the "_SQM_20.85" part the first file's name is free, whereas the name
        // "taken.fits" is occupied, so both situations exist on disk.
        for (const char* name : {"image_SQM_20.85.fits", "taken.fits", "taken_SQM_20.85.fits"}) {
            writeBytes(made / name, rewritten);
            // Has to follow the write, which would otherwise set the time to now.
            setModificationTime(made / name, fixtureMtime);
        }
        fs::create_directories(made / "M42_SQM_20.85");
        // The layout is an 8-byte file mark, then a record at offset 8: an 8-byte mark, the
        // header's length, the hash of the data behind it and the hash of the header, 32 bytes in
        // all, and then the header itself.
        std::string backup = "VELMOH1\n";
        const std::string original = originalHeader();
        backup += "HEADER1\n";
        putLittleEndian(backup, original.size());
        // The FNV hash of no bytes is its starting value.
        putLittleEndian(backup, fnvOffsetBasis);  // no bytes behind the header
        putLittleEndian(backup, fnv1a(original));
        backup += original;
        writeBytes(headersPath(made / protocolName), backup);
        return made;
    }();
    return folder;
}

}  // namespace

void protocol(std::string_view bytes) {
    const fs::path& folder = undoFolder();
    std::string text;
    const std::string folderText = toUtf8(folder);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // "%D" stands for the fixture folder, whose path differs from run to run and so cannot be
        // part of a stored input. A '%' before anything else stays as it is.
        if (bytes[i] == '%' && i + 1 < bytes.size() && bytes[i + 1] == 'D') {
            text += folderText;
            ++i;
        } else {
            text += bytes[i];
        }
    }

    // Remains empty when the decoder accepts the text, which the comparison with the planner below
    // relies on.
    std::string decodeMessage;
    try {
        const std::vector<ProtocolEntry> entries = decodeProtocolText(text);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            expect(entries[i].line >= 2 && (i == 0 || entries[i - 1].line < entries[i].line),
                   "protocol: line numbers not ascending from 2");
            expect(!(entries[i].item.isFolder && entries[i].item.isHeaderRow), "protocol: folder and header row");
        }
    } catch (const Error& e) {
        decodeMessage = e.what();
    }

    // The protocol lies in the folder with the fixture images, under the name its header backup
    // was made for.
    const fs::path path = folder / protocolName;
    writeBytes(path, text);
    try {
        const std::vector<PlanItem> entries = planUndo(path);
        // The planner may not be more lenient than the decoder: text that could not be decoded has
        // no plan.
        expect(decodeMessage.empty(), "protocol: planned a protocol the decoder refuses", decodeMessage);
        for (const PlanItem& entry : entries) {
            expect(entry.status == ItemStatus::Ready || entry.status == ItemStatus::Failed, "undo entry status");
            expect(!entry.note.empty(), "undo entry without note");
            if (entry.status == ItemStatus::Ready && entry.isHeaderRow) {
                // An entry that is ready to restore a header must hold one complete primary header
                // and nothing behind it, since these bytes are to go back to the start of the
                // image.
                expect(!entry.header.empty() && primaryHeaderLength(entry.header.unpack()) == entry.header.size(),
                       "undo entry: restored header is not one primary header");
            }
        }
    } catch (const Error& e) {
        // A text the decoder refuses must be refused by the planner with the same words. When the
        // decoder accepted it, the planner may still refuse for reasons of its own.
        if (!decodeMessage.empty()) {
            expect(decodeMessage == e.what(), "protocol: planner and decoder refuse differently", e.what());
        }
    }
}

void headerBackup(std::string_view bytes) {
    std::uint64_t offset = 0;
    // The input's first eight bytes, lowest first, are the record's offset and the rest is the
    // backup file, so the fuzzer can vary both. A shorter input gives the missing bytes as zero.
    for (std::size_t i = 0; i < 8 && i < bytes.size(); ++i) {
        offset |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    const std::string_view file = bytes.size() > 8 ? bytes.substr(8) : std::string_view();
    const fs::path protocolPath = scratchFolder() / "backup.csv";
    writeBytes(headersPath(protocolPath), file);

    std::uint64_t stated = 0;
    // The offset is compared first so that the subtraction cannot wrap; offset + 24 could overflow
    // for a huge offset. 24 bytes reach to the end of the payload hash at 16.
    if (offset <= file.size() && file.size() - offset >= 24) {
        for (std::size_t i = 0; i < 8; ++i) {
            stated |= static_cast<std::uint64_t>(static_cast<unsigned char>(file[offset + 16 + i])) << (8 * i);
        }
    }
    // Each record is requested with the hash it states and with one bit of it flipped; the second
    // request has to be refused whatever else the record holds.
    for (const std::uint64_t expected : {stated, stated ^ 1u}) {
        try {
            const std::string header = readHeaderBackup(protocolPath, offset, expected);
            expect(expected == stated, "header backup: accepted a wrong payload hash");
            expect(!header.empty() && header.size() % fitsBlockSize == 0 &&
                       primaryHeaderLength(header) == header.size(),
                   "header backup: not one whole primary header");
            // The header starts 32 bytes into the record, behind its mark and three numbers, and
            // must come back byte for byte.
            expect(file.substr(static_cast<std::size_t>(offset) + 32, header.size()) == header,
                   "header backup: bytes are not the record's");
        } catch (const Error&) {
        }
    }
}

}  // namespace sqm::fuzz
