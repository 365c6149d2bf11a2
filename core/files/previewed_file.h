// An image opened for a change the preview planned, and found as the preview saw it.
#pragma once

#include <filesystem>
#include <string_view>

#include "files/stamp.h"
#include "platform/platform.h"

namespace sqm {

// The image opened, its first bytes checked to be the previewed span and its stamp to be the
// previewed one, and positioned behind the span. Throws sqm::Error(changedMessage) when it is
// not as previewed, and os::OsError when it cannot be opened or read: the caller says which
// words the user gets for that.
os::File openUnchangedSincePreview(const std::filesystem::path& image, const Stamp& previewStamp,
                                   std::string_view previewSpan, const char* changedMessage);

}  // namespace sqm
