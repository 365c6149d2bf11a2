#include "base/text.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>
#include <system_error>

#include "base/csv_scan.h"
#include "base/error.h"
#include "base/file_failure.h"
#include "base/utf8.h"
#include "platform/platform.h"

namespace sqm {

std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isCsvBlankByte(text[begin])) ++begin;
    while (end > begin && isCsvBlankByte(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string trim(const std::string& text) { return std::string(trimmed(text)); }

bool isBlank(const std::string& text) {
    for (const char c : text) {
        if (!isCsvBlankByte(c)) return false;
    }
    return true;
}

CsvTable splitCsv(std::string& text, char separator) {
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    CsvTable table;
    scanCsvRows(text, separator, [&](CsvRow& row) { table.push_back(std::move(row)); });
    return table;
}

std::string csvLine(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line.push_back(';');
        line.push_back('"');
        for (const char c : cells[i]) {
            if (c == '"') line.push_back('"');
            line.push_back(c);
        }
        line.push_back('"');
    }
    line += "\r\n";
    return line;
}

// Every refusal names the file and why: the platform's error, the limit, or the shrinking.
std::string readWholeFile(const std::filesystem::path& path, std::uint64_t limit) {
    std::uint64_t size = 0;
    try {
        size = os::fileSize(path);
    } catch (const os::OsError& error) {
        throw Error(fileFailure("Datei nicht lesbar", error, path));
    }
    if (size > limit) {
        throw Error("Datei zu gross (mehr als " + std::to_string(limit) + " Bytes): " + toUtf8(path));
    }

    os::File file;
    try {
        file = os::File::openRead(path);
    } catch (const os::OsError& error) {
        // A logger program that holds its log is closed in a moment; say which file waits for it.
        if (error.cause() == os::OsError::Cause::heldByAnotherProgram) throw Error(fileHeldForReading(error, path));
        throw Error(fileFailure("Datei kann nicht geoeffnet werden", error, path));
    }
    // A file that grows meanwhile is read up to the size asked before; one that shrinks is a
    // short read and refused, never returned in part.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    try {
        got = file.readFully(bytes.data(), bytes.size());
    } catch (const os::OsError& error) {
        throw Error(fileFailure("Datei konnte nicht vollstaendig gelesen werden", error, path));
    }
    if (got != bytes.size()) {
        throw Error("Datei konnte nicht vollstaendig gelesen werden (sie wurde beim Lesen kuerzer): " + toUtf8(path));
    }
    return bytes;
}

namespace {

bool isAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The common case without a stream: the whole text is one number in the stream's grammar
// ([sign] digits [. digits] [e [sign] digits]) and reads as a finite value. Both readers round
// correctly, so they agree on the value; anything else is left to the stream.
bool readPlainNumber(const std::string& text, double& value) {
    const std::size_t size = text.size();
    std::size_t i = 0;
    if (i < size && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    for (; i < size && isAsciiDigit(text[i]); ++i) ++digits;
    if (i < size && text[i] == '.') {
        for (++i; i < size && isAsciiDigit(text[i]); ++i) ++digits;
    }
    if (digits == 0) return false;
    if (i < size && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < size && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        for (; i < size && isAsciiDigit(text[i]); ++i) ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    if (i != size) return false;
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const char* last = text.data() + size;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last && std::isfinite(value);
}

// The reference reading: one number as a standard input stream with the classic locale reads
// it, whatever the process's global locale says (a point is the only decimal separator, no
// grouping, no hexadecimal, infinity or NaN), followed by nothing but whitespace.
bool readStreamNumber(const std::string& text, double& value) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> value;
    if (in.fail() || !std::isfinite(value)) return false;
    in >> std::ws;
    return in.eof() || in.peek() == std::char_traits<char>::eof();
}

}  // namespace

double parseNumber(std::string& text) {
    text = trim(text);
    for (char& c : text) {
        if (c == 'D') {
            c = 'E';
        } else if (c == 'd') {
            c = 'e';
        } else if (c == ',') {
            c = '.';
        }
    }
    double value = 0;
    if (!readPlainNumber(text, value) && !readStreamNumber(text, value)) throw Error("Ungueltige Zahl: " + text);
    return value;
}

}  // namespace sqm
