/*
 * Wraps the platform's rename, turning its os::OsError into an sqm::Error with a German message.
 */
#include "files/rename.h"

#include "base/error.h"
#include "base/file_failure.h"
#include "platform/platform.h"

namespace sqm {

void renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    try {
        os::renameNoReplace(from, to);
    } catch (const os::OsError& error) {
        throw Error(withErrorNumber("Umbenennen fehlgeschlagen", error) + ". Ziel bleibt geschuetzt.");
    }
    // Reached only after a successful rename; a failure has thrown above.
    os::durableStepDone();
}

}  // namespace sqm
