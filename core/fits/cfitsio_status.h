// The German messages for CFITSIO's status codes: CFITSIO's own texts never reach the user.
#pragma once

namespace sqm {

// Throws sqm::Error for a status met while CFITSIO read the headers (opening the file, finding
// the image).
[[noreturn]] void failOnHeader(int status);
// Throws sqm::Error for a status met while CFITSIO read the pixels.
[[noreturn]] void failOnData(int status);

}  // namespace sqm
