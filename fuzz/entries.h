// The entry points through which fuzzed bytes reach every parser of outside input. The libFuzzer
// targets and the regression test that replays every committed finding call the same functions,
// so a finding stays reproducible without the fuzzer.
//
// Each entry point accepts any bytes. A refusal with sqm::Error is the expected answer to bad
// input; anything else that escapes (another exception, a sanitizer report) is a finding, and so
// is a result that breaks one of the properties each entry point checks (it aborts then).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace sqm::fuzz {

// A whole device log, read under every time base, held to a reading built on the table that
// splitCsv gives (same readings or same message).
void deviceCsv(std::string_view bytes);

// A whole log through the reader that picks its format: a community-standard log held to a
// reading built on the lines of the whole text (same readings, site or message) under two time
// bases, any other file held to the device reader.
void communityLog(std::string_view bytes);

// The same checks for a plain table (one date-time and one value column found by name), held to a
// reading built on the table that splitCsv gives after its header line.
void plainTable(std::string_view bytes);

// One date-time text under every time base; the trimmed and reordered text and the refusal of a
// text that is no date with time are held to the two regular expressions of the format.
void timestamp(std::string_view bytes);

// One number text, held to the reading of a classic-locale input stream.
void number(std::string_view bytes);

// A whole FITS file: the HDU walk with the exposure-time evaluation under two choices of the run
// options (one fixed, one picked by a hash of the bytes), and the raw primary header.
void fitsFile(std::string_view bytes);

// A whole FITS file through the pixel sample and the background level: values finite, no read
// beyond the budget or the image's HDU as its header declares it, the level among the values.
void pixelSample(std::string_view bytes);

// A whole XISF file through the pixel sample (plain or compressed blocks) and the background
// level: values finite, no more pixels than the limit, nothing read beyond the budget, the
// image's block or the file, the level among the values.
void xisfPixels(std::string_view bytes);

// A whole image file's header span (the primary header, and a tile-compressed image's table
// header behind it): the span is the file's start in whole blocks, its cards end with END, and
// the SQM header drafted from it keeps its format and carries the card.
void headerSpan(std::string_view bytes);

// A whole XISF file: its header span (up to the first data block) is the file's start, its first
// image's keywords end with END as cards, and the SQM keyword drafted into it keeps the span's
// length and reads back.
void xisfHeader(std::string_view bytes);

// The primary header length of a buffer and the SQM card test.
void primaryHeader(std::string_view bytes);

// An undo protocol: decoded, then planned for undo in a scratch folder that holds a few images,
// a folder and a header backup. Every "%D" in the bytes stands for that folder's path.
void protocol(std::string_view bytes);

// A header backup file: the first 8 bytes are the record offset (little-endian), the rest is the
// file. Read once with the payload hash the record states and once with another one.
void headerBackup(std::string_view bytes);

// A FITS header's site cards as the plan builder keeps them and the night chart reads them:
// the chosen site lies on the globe and every bad value became a note. The same header's sky
// value (MPSAS, AOCSKYQU) for the clock check lies in its range. The bytes are also read as
// one angle and as the --site option.
void siteCards(std::string_view bytes);

// The names the targets and the regression folders go by, with their entry points.
struct Target {
    const char* name;
    void (*run)(std::string_view);
};
inline constexpr Target targets[] = {
    {"device_csv", deviceCsv},   {"community_log", communityLog}, {"timestamp", timestamp},
    {"number", number},          {"fits_file", fitsFile},         {"primary_header", primaryHeader},
    {"protocol", protocol},      {"header_backup", headerBackup}, {"site_cards", siteCards},
    {"pixel_sample", pixelSample}, {"plain_table", plainTable},  {"header_span", headerSpan},
    {"xisf_header", xisfHeader},   {"xisf_pixels", xisfPixels},
};

// The scratch folder of this process (created on first use, removed at exit).
const std::filesystem::path& scratchFolder();

}  // namespace sqm::fuzz
