// The SQM keyword in an XISF header: whether the first image carries it already, and the new
// span with it, edited as text so that every other byte of the XML stays as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace sqm {

// The refusal of xisfSqmSpan when the new XML does not fit before the first block; missing is
// how many bytes more it needs.
class XisfNoRoom : public Error {
public:
    XisfNoRoom(const std::string& message, std::size_t missingBytes) : Error(message), missing(missingBytes) {}
    std::size_t missing;
};

// The SQM value as the FITS writer writes it into a card ("20.85").
std::string sqmValueText(double value);

// True when the first image holds exactly one SQM FITSKeyword, a number equal to value, with
// the SQM comment's unit.
bool xisfHasSqm(std::string_view span, double value);

// The span with <FITSKeyword name="SQM" value="..." comment="..."/> in the first image: an
// earlier SQM keyword there is replaced (further ones removed), else the keyword follows the
// image's last FITSKeyword, else opens the image's content. The preamble's length is updated and
// the room behind the XML is zero-filled, so the span keeps its length. Throws XisfNoRoom when the
// new XML does not fit before the first block, and sqm::Error when the edited header would not
// read back with exactly this SQM keyword.
std::string xisfSqmSpan(std::string_view span, double value);

}  // namespace sqm
