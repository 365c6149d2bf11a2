/*
 * Passes the rename to the platform layer, turns its OsError into a sqm::Error, and reports a
 * durable step only after success.
 */
#include "files/rename.h"

#include "base/error.h"
#include "platform/platform.h"

namespace sqm {

void renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    try {
        os::renameNoReplace(from, to);
    } catch (const os::OsError& error) {
        throw Error("Umbenennen fehlgeschlagen (" + os::errorLabel(error.code()) + "). Ziel bleibt geschuetzt.");
    }
    os::durableStepDone();
}

}  // namespace sqm
