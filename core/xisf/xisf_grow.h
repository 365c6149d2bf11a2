// An XISF header that outgrows its room before the first block: every attached block moves on
// by the same number of bytes, a multiple of the file's own alignment. Everything from the old
// first block on then stays byte for byte as it was and only shifts, so the new file is the new
// span followed by the old file's bytes from its first block on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xisf/xisf_header.h"

namespace sqm {

// The unit the blocks of this header are aligned to, told by their positions alone.
std::uint64_t xisfBlockAlignment(const XisfHeader& header);

// The span with every attached block delta bytes further on: the position in each attachment
// location rewritten as text (every other byte kept), the header length updated, and zero bytes
// up to the moved first block. header is the span's own. Throws sqm::Error.
std::string xisfMovedSpan(std::string_view span, const XisfHeader& header, std::uint64_t delta);

// The span with the SQM keyword (see xisfSqmSpan): of the old length when the keyword fits
// before the first block, else grown by the smallest multiple of the alignment that makes room,
// with every block moved by that much. Throws sqm::Error with the reason.
std::string draftXisfSqmSpan(std::string_view span, double value);

}  // namespace sqm
