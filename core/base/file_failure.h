// The one shape of a message that reports a failed platform call: what could not be done, the
// platform's error number and the file, "Datei nicht lesbar (errno 13): /night/log.csv" on
// POSIX, "(Windows 5)" on Windows. The number is what a user can look up or pass on; the file
// is what they can mend. A library's own description of the number (strerror, FormatMessage)
// is English and never part of it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/platform.h"

namespace sqm {

// deed + " (errno N): " + the file the failed call was about; without ": path" when the
// error names none.
std::string fileFailure(std::string_view deed, const os::OsError& error);
// The same, naming path: for a failure the user knows by another name than the call's (the
// image beside a temporary file, the target of a replacement).
std::string fileFailure(std::string_view deed, const os::OsError& error, const std::filesystem::path& path);
// The same for an error the standard library reports.
std::string fileFailure(std::string_view deed, const std::error_code& error, const std::filesystem::path& path);

// The refusal of a read when another program holds the file (OsError::Cause::
// heldByAnotherProgram): the one case the user mends by closing that program.
std::string fileHeldForReading(const os::OsError& error, const std::filesystem::path& path);

// deed + " (errno N)": for the messages whose text names no file.
std::string withErrorNumber(std::string_view deed, const os::OsError& error);

}  // namespace sqm
