// An image's header (FITS or XISF, told by the file's first bytes) as planning and changing see it, whatever the format: the span an SQM write
// replaces (from the file's start through the image's own header), the cards to read the
// image's keywords from, and whether the span already carries the wanted SQM card.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fits/block_reader.h"
#include "fits/primary_header.h"

namespace sqm {

// The longest header span that is read, backed up and put back: a FITS primary header's limit.
inline constexpr std::uint64_t maxImageHeaderBytes = maxPrimaryHeaderBytes;

// The span of the image file; the known start serves the blocks it holds. Throws sqm::Error.
std::string readImageHeader(const std::filesystem::path& path, const KnownStart& known);
std::string readImageHeader(const std::filesystem::path& path);

// The length of the span at the start of bytes (a header backup's record, a file's start).
// Throws sqm::Error when the bytes begin with no complete header.
std::uint64_t imageHeaderLength(std::string_view bytes);

// Whether a span of this length can begin with these bytes: a FITS span is whole 2880-byte
// blocks; an XISF span ends wherever its first data block begins.
bool plausibleSpanLength(std::string_view start, std::uint64_t length);

// Whether the span is a plain FITS primary header, which every release can back up and restore;
// false for a tile-compressed image's span (primary header and the table's header) and an XISF
// header.
bool isPlainFitsSpan(std::string_view span);

// Whether the span is an XISF file's header (its preamble and XML), which is only ever
// rewritten in place.
bool isXisfSpan(std::string_view span);

// The cards the image's keywords are read from, up to an END card: the span itself for plain
// FITS; for a compressed image the table's cards and then the primary's, which the image
// inherits; for XISF the first image's FITSKeyword elements as cards.
std::string imageCardsOf(std::string_view span);

// True when the image's own header holds exactly the SQM card the writer would write.
bool imageHeaderHasSqm(std::string_view span, double value);

}  // namespace sqm
