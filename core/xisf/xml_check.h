// The second opinion on an XISF header's XML: a full XML parser (expat) must accept it too before
// it is read for the preview or written into a file. XISF headers need no document type, so
// anything that would make a parser read a DTD, declare or expand an entity or fetch an outside
// resource is refused rather than resolved.
#pragma once

#include <string_view>

namespace sqm {

// Checks the XML of an XISF header as its length field declares it (zero bytes at the end,
// which some writers pad it with, are not part of the XML): well-formed UTF-8, one root element
// <xisf>, no DOCTYPE and with it no entity declaration, no entity reference but XML's own. Throws
// sqm::Error with a German message naming the parser's reason and line.
void checkXisfXml(std::string_view xml);

}  // namespace sqm
