/*
 * Wraps a platform file so that its failures reach callers as sqm::Error with a user-readable
 * message. Writing and making durable are separate steps: writeAll only hands bytes over, and a
 * caller must call flush afterwards before relying on them.
 */
#include "files/durable_file.h"

#include "base/error.h"
#include "base/file_failure.h"
#include "base/utf8.h"

namespace sqm {

DurableFile::DurableFile(const std::filesystem::path& path, bool createNew) : path_(path) {
    try {
        file_ = os::File::openDurable(path, createNew);
    } catch (const os::OsError& error) {
        // The specific codes are tested before the general cause, so each keeps its own message;
        // whatever remains gets the generic one with the error number.
        if (error.code() == os::File::seekFailedCode) throw Error("Dateiende nicht erreichbar.");
        if (error.code() == os::File::inUseCode) throw Error(fileInUseMessage(path));
        if (error.cause() == os::OsError::Cause::heldByAnotherProgram) {
            throw Error(fileHeldMessage(path, os::errorLabel(error.code())));
        }
        throw Error(withErrorNumber("Datei kann nicht sicher geschrieben werden", error) + ".");
    }
}

void DurableFile::writeAll(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < length) {
        const std::size_t piece = length - done < maxWriteBytes ? length - done : maxWriteBytes;
        std::size_t written = 0;
        try {
            // The platform may take less than the piece, so the loop advances by what was written.
            // 2.5 MiB taken in full needs three writes: 1 MiB, 1 MiB and 0.5 MiB.
            written = file_.write(bytes + done, piece);
        } catch (const os::OsError& error) {
            throw Error(fileFailure("Schreiben fehlgeschlagen", error));
        }
        // A write that makes no progress would loop forever; it counts as a failure.
        if (written == 0) throw Error("Schreiben fehlgeschlagen, nichts geschrieben: " + toUtf8(path_));
        done += written;
    }
}

void DurableFile::flush() {
    try {
        file_.flush();
    } catch (const os::OsError& error) {
        throw Error(fileFailure(flushFailedText, error));
    }
    // Reached only when the flush succeeded, since a failure has thrown above.
    os::durableStepDone();
}

std::string fileInUseMessage(const std::filesystem::path& path) {
    return "Datei wird gerade von einem anderen Velmora-Vorgang benutzt: " + toUtf8(path);
}

std::string fileHeldMessage(const std::filesystem::path& path, const std::string& cause) {
    return "Datei ist in einem anderen Programm geoeffnet und kann nicht geschrieben werden (" + cause +
           "): " + toUtf8(path);
}

}  // namespace sqm
