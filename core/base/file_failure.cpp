/*
 * Builds the messages for failed platform calls. The fileFailure overloads differ only in where
 * the error code and the path come from; all end in shaped, so a change of wording there reaches
 * each of them.
 */
#include "base/file_failure.h"

#include "base/utf8.h"

namespace sqm {

namespace {

std::string shaped(std::string_view deed, const std::string& label, const std::filesystem::path& path) {
    std::string message = std::string(deed) + " (" + label + ")";
    // Skipping an empty path avoids a message that ends in a bare colon.
    if (!path.empty()) message += ": " + toUtf8(path);
    return message;
}

}  // namespace

std::string fileFailure(std::string_view deed, const os::OsError& error) {
    return shaped(deed, os::errorLabel(error.code()), error.path());
}

std::string fileFailure(std::string_view deed, const os::OsError& error, const std::filesystem::path& path) {
    return shaped(deed, os::errorLabel(error.code()), path);
}

std::string fileFailure(std::string_view deed, const std::error_code& error, const std::filesystem::path& path) {
    return shaped(deed, os::errorLabel(error), path);
}

std::string fileHeldForReading(const os::OsError& error, const std::filesystem::path& path) {
    // The cause is not checked here; the caller must already know that another program holds the
    // file.
    return fileFailure("Datei ist in einem anderen Programm geoeffnet und kann nicht gelesen werden", error, path);
}

std::string withErrorNumber(std::string_view deed, const os::OsError& error) {
    return std::string(deed) + " (" + os::errorLabel(error.code()) + ")";
}

}  // namespace sqm
