// Renaming that never replaces: the only way apply and undo change a file's or folder's name.
#pragma once

#include <filesystem>

namespace sqm {

// Renames a file or a folder (with everything in it). Fails, leaving both names untouched,
// when to exists; the check and the rename are one atomic step, and the new name is durable
// when the call returns. Throws sqm::Error.
void renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace sqm
