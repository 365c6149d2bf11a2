// What the disk shows after a platform call reported a failure. A rename or replace can take
// place and still be reported as failed (the folder flush after it failed): the disk decides
// whether the change happened, not the error.
#pragma once

#include <filesystem>

#include "files/stamp.h"

namespace sqm {

// Whether from no longer exists and to is the object with this stamp: the rename happened.
bool renameVisible(const std::filesystem::path& from, const std::filesystem::path& to, bool isFolder,
                   const Stamp& stamp) noexcept;

// Whether file now has exactly this stamp: its new content is in place.
bool contentVisible(const std::filesystem::path& file, const Stamp& stamp) noexcept;

}  // namespace sqm
