/*
 * Builds the text of community-standard skyglow logs in three shapes. communityLogText starts with
 * an optional byte order mark, adds the header from communityHeaderLines, then one
 * communityRowText per row, and closes every line with the chosen line end. Header and rows are
 * tied together by the shape alone, so a change to a shape's columns has to be made in both
 * switches. isoUtcCell stands apart and can fill a row's UTC cell before the log is built.
 */
#include "support/community_log_builder.h"

#include <cstdio>

#include "time/instant.h"

namespace sqm::test {

namespace {

// Pads the header with comment lines to the count the shape's writer uses, keeping the column
// names, the units and the end line last.
std::vector<std::string> padded(std::vector<std::string> lines, std::size_t total, const std::string& columns,
                                const std::string& units) {
    while (lines.size() + 3 < total) lines.push_back("# Comment:");
    // These three lines are the 3 in the loop condition above, so another closing line would
    // change both places. A list that already has more than total - 3 lines gets no filler and is
    // not cut, so the result is then longer than total.
    lines.push_back(columns);
    lines.push_back(units);
    lines.push_back("# END OF HEADER");
    return lines;
}

}  // namespace

// The number of header lines stands twice per shape, as text in the third line and as the total
// given to padded(). Nothing compares them, so they must be changed together.
std::vector<std::string> communityHeaderLines(CommunityShape shape) {
    switch (shape) {
        case CommunityShape::Logger:
            // 21 lines are given here, so padded() adds 14 comment lines to reach 35 and the three
            // closing lines make the declared 38.
            return padded({"# Light Pollution Monitoring Data Format 1.0",
                           "# URL: http://www.darksky.org/measurements",
                           "# Number of header lines: 38",
                           "# This data is released under the following license: ODbL 1.0",
                           "# Device type: SQM-LU-DL",
                           "# Instrument ID: Hausdach",
                           "# Data supplier: Sternwarte / Verein",
                           "# Location name: Graz/Austria/Sternwarte",
                           "# Position (lat, lon, elev(m)): 47.0707, 15.4395, 353",
                           "# Local timezone: Europe/Vienna",
                           "# Time Synchronization: GPS",
                           "# Moving / Stationary position: STATIONARY",
                           "# Moving / Fixed look direction: FIXED",
                           "# Number of channels: 1",
                           "# Filters per channel: HOYA CM-500",
                           "# Measurement direction per channel: 0., 0.",
                           "# Field of view (degrees): 20",
                           "# Number of fields per line: 5",
                           "# SQM serial number: 4711",
                           "# SQM firmware version: 4-6-73",
                           "# SQM cover offset value: -0.11"},
                          38, "# UTC Date & Time, Local Date & Time, Temperature, Voltage, MSAS, Record type",
                          "# YYYY-MM-DDTHH:mm:ss.fff;YYYY-MM-DDTHH:mm:ss.fff;Celsius;Volts;mag/arcsec^2;0=Initial, "
                          "1=Subsequent");
        case CommunityShape::Photometer:
            // 19 lines are given, so 13 comment lines bring them to 32 and the closing lines to
            // 35. The zero point 20.44 is repeated as the ZP cell in communityRowText.
            return padded({"# Definition of the community standard for skyglow observations 1.0",
                           "# URL: http://www.darksky.org/NSBM/sdf1.0.pdf",
                           "# Number of header lines: 35",
                           "# This data is released under the following license: ODbL 1.0",
                           "# Device type: TESS-W",
                           "# Instrument ID: stars999",
                           "# Data supplier: Netz / Observatorium",
                           "# Location name: Madrid/Madrid/Spain - Dach",
                           "# Position: 40.4165, -3.7026, 667",
                           "# Local timezone: Europe/Madrid",
                           "# Time Synchronization: timestamp added by the subscriber",
                           "# Moving / Stationary position: STATIONARY",
                           "# Moving / Fixed look direction: FIXED",
                           "# Number of channels: 1",
                           "# Filters per channel: UVIR",
                           "# Measurement direction per channel: 0.0, 0.0",
                           "# Field of view: 17",
                           "# Number of fields per line: 8",
                           "# TESS zero point (latest): 20.44"},
                          35,
                          "# UTC Date & Time, Local Date & Time, Enclosure Temperature, Sky Temperature, Frequency, "
                          "MSAS, ZP, Sequence Number",
                          "# YYYY-MM-DDTHH:mm:ss.ffffff;YYYY-MM-DDTHH:mm:ss.ffffff;Celsius;Celsius;Hz;mag/arcsec^2;"
                          "mag/arcsec^2;Number");
        case CommunityShape::Meter:
        // Sharing the label with Meter gives every path a return value, even for a number outside
        // the enumeration.
        default:
            return padded({"# Definition of the community standard for skyglow observations 1.0",
                           "# URL: http://www.darksky.org/NSBM/sdf1.0.pdf",
                           "# Number of header lines: 35",
                           "# This data is released under the following license: ODbL 1.0",
                           "# Device type: SQM-LE",
                           "# Instrument ID: Garten",
                           "# Data supplier: Privat / -",
                           "# Location name: Wien/Austria/Garten",
                           "# Position (lat, lon, elev(m)): 48.2082, 16.3738, 171",
                           "# Local timezone: Europe/Vienna",
                           "# Time Synchronization: NTP",
                           "# Moving / Stationary position: STATIONARY",
                           "# Moving / Fixed look direction: FIXED",
                           "# Number of channels: 1",
                           "# Filters per channel: HOYA CM-500",
                           "# Measurement direction per channel: 0., 0.",
                           "# Field of view (degrees): 20",
                           "# Number of fields per line: 6",
                           "# SQM serial number: 1234"},
                          35, "# UTC Date & Time, Local Date & Time, Temperature, Counts, Frequency, MSAS",
                          "# YYYY-MM-DDTHH:mm:ss.fff;YYYY-MM-DDTHH:mm:ss.fff;Celsius;number;Hz;mag/arcsec^2");
    }
}

// The cells are joined without any check or quoting, so a semicolon inside a given cell shifts the
// cells after it. The MSAS cell is the fifth for Logger and the sixth for Photometer and Meter.
std::string communityRowText(CommunityShape shape, const CommunityRow& row, int sequence) {
    switch (shape) {
        // Six cells, one for each column name, although the header text declares 5 fields.
        case CommunityShape::Logger: return row.utc + ";" + row.local + ";19.0;4.99;" + row.msas + ";1";
        case CommunityShape::Photometer:
            // Without a reading the frequency becomes 0.00 and the MSAS cell stays empty but keeps
            // its semicolons, as in "9.1;-3.1;0.00;;20.44;1", so the row still has eight cells.
            return row.utc + ";" + row.local + ";9.1;-3.1;" + (row.msas.empty() ? "0.00" : "3.45") + ";" + row.msas +
                   ";20.44;" + std::to_string(sequence);
        case CommunityShape::Meter:
        default: return row.utc + ";" + row.local + ";24.7;1;8.15;" + row.msas;
    }
}

std::string communityLogText(const std::vector<CommunityRow>& rows, const CommunityLogOptions& options) {
    // The mark is the three UTF-8 bytes EF BB BF and stands directly before the first "#", so a
    // reader has to skip it to recognise the first header line.
    std::string text = options.byteOrderMark ? "\xEF\xBB\xBF" : "";
    for (const std::string& line : communityHeaderLines(options.shape)) text += line + options.lineEnd;
    int sequence = 0;
    // The sequence is raised before use, so the first row gets 1. Without rows the log ends after
    // the header.
    for (const CommunityRow& row : rows) text += communityRowText(options.shape, row, ++sequence) + options.lineEnd;
    return text;
}

// The fraction is appended as text and not taken from the instant: ".250" yields a cell ending in
// ".250" whatever the instant's own fraction is.
std::string isoUtcCell(double instant, const std::string& fraction) {
    const UtcFields f = utcFields(instant);
    char text[32];
    // A four-digit year gives 19 characters plus the terminating zero, which fits the 32 bytes;
    // snprintf would cut a longer text rather than write past the end.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                  f.second);
    return text + fraction;
}

}  // namespace sqm::test
