/*
 * Refuses an image by its previewed size, then its leading bytes, then a fresh stamp, before
 * handing over the open file.
 */
#include "files/previewed_file.h"

#include <string>

#include "base/error.h"

namespace sqm {

os::File openUnchangedSincePreview(const std::filesystem::path& image, const Stamp& previewStamp,
                                   std::string_view previewSpan, const char* changedMessage) {
    if (previewStamp.size < previewSpan.size()) throw Error(changedMessage);
    os::File file = os::File::openRead(image);
    std::string start(previewSpan.size(), '\0');
    if (file.readFully(start.data(), start.size()) != start.size() || start != previewSpan) {
        throw Error(changedMessage);
    }
    // Covers the size, the modification time and bytes behind a span shorter than 64 KiB.
    if (fileStamp(image) != previewStamp) throw Error(changedMessage);
    return file;
}

}  // namespace sqm
