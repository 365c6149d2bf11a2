// The undo protocol's line layout, shared by the writer and the reader: version magics, column
// names, field counts, status texts and the one number format that differs between versions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sqm {

// New protocols are written in the newest layout; an existing protocol keeps its own.
inline constexpr int newestProtocolVersion = 3;
// Version 4 has version 3's layout; its header backups may hold spans other than a plain FITS
// primary header: a tile-compressed image's (the primary header and the compressed table's
// header) or an XISF header. A run that writes such a header journals in it, so that a release
// that knows only plain FITS refuses the protocol (its reader knows no such version) instead of
// misreading the backup. Other runs keep version 3.
inline constexpr int imageFormatsProtocolVersion = 4;

// The five statuses a protocol row can carry. An action that took place is "RENAMED" in the
// file whatever its kind, a header rewrite included: the word is the format's, not a claim.
inline constexpr std::string_view protocolPlanned = "PLANNED";
inline constexpr std::string_view protocolDone = "RENAMED";
inline constexpr std::string_view protocolFailed = "FAILED";
inline constexpr std::string_view protocolUndoPlanned = "UNDO_PLANNED";
inline constexpr std::string_view protocolUndone = "UNDONE";

// The largest protocol that is read back. A run over a hundred thousand images journals more
// than the 64 MiB that bounds every other input, and a protocol that apply could write but undo
// would refuse would leave the user without an undo; a gibibyte holds the journal of millions
// of changes and still bounds memory.
inline constexpr std::uint64_t maxProtocolBytes = 1073741824;

// The protocol's extension; its companion header backup has the extension ".headers".
inline constexpr std::string_view protocolExtension = ".csv";

// The length of the protocol text that holds only rows an interrupted write cannot have
// touched; what lies beyond is the unfinished last row, which readers ignore and the next append
// cuts off. A row is appended with one write and flushed before the next, so only the last one
// can be unfinished: cut off before its line end, or, on a file system that makes a file's new
// size durable before its bytes, with sectors that read as zeros. A row holds text only, so a
// NUL byte marks such a sector; when good rows follow the row with the NUL byte, it is no torn
// end, nothing is cut there, and the reader refuses that row.
std::size_t intactProtocolLength(std::string_view text);

// 1 to 4 for "VELMORA_V1" .. "VELMORA_V4"; 0 for anything else.
int protocolVersionOfMagic(std::string_view magic);

// Fields of a row (and of the header line) in a protocol of this version: 13, 14 or 19 (3, 4).
std::size_t protocolFieldCount(int version);

// The header line's fields: the magic, then the column names of this version.
std::vector<std::string> protocolHeaderFields(int version);

// The "sqm_mpsas" column: two decimals in version 1; from version 2 on the shortest text that
// still reads back as the same double is not enough for older readers, so 17 significant
// digits in general notation (20.85 -> "20.850000000000001", 21 -> "21").
std::string formatProtocolSqm(double sqm, int version);

}  // namespace sqm
