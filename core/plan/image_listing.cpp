/*
 * Walks folders with an explicit stack instead of recursion: each folder taken off is listed, its
 * subfolders are pushed when wanted, and its files are kept, counted as unsupported or passed
 * over. The visiting order follows the stack, so the final sort alone fixes the order of the
 * result.
 */
#include "plan/image_listing.h"

#include <algorithm>

#include "base/error.h"
#include "base/file_failure.h"
#include "image/image_names.h"
#include "plan/naming.h"
#include "plan/paths.h"
#include "platform/platform.h"

namespace sqm {

std::vector<std::filesystem::path> listImages(const std::filesystem::path& folder, bool includeSubfolders,
                                              UnsupportedImages* unsupported) {
    using Kind = os::PathStatus::Kind;
    std::vector<std::filesystem::path> images;
    std::vector<std::filesystem::path> pending{folder};
    while (!pending.empty()) {
        // Moved out before the pop destroys the element; the pushes below may also reallocate the
        // stack.
        const std::filesystem::path current = std::move(pending.back());
        pending.pop_back();
        std::vector<os::FolderEntry> entries;
        try {
            entries = os::folderEntries(current);
        } catch (const os::OsError& error) {
            // One unreadable folder ends the whole listing, and the images gathered so far are
            // dropped.
            throw Error(fileFailure(folderUnreadableText, error));
        }
        for (os::FolderEntry& entry : entries) {
            if (entry.kind == Kind::directory) {
                if (includeSubfolders) pending.push_back(current / entry.name);
            } else if (entry.kind == Kind::regular && isFitsFile(entry.name)) {
                images.push_back(current / entry.name);
            } else if (entry.kind == Kind::regular && unsupported) {
                // Adds to the counts the caller's map already holds; it is not cleared here.
                if (const auto extension = unsupportedImageExtension(entry.name)) ++(*unsupported)[*extension];
            }
        }
    }
    // path::operator< compares element by element in the native code units (UTF-16 on
    // Windows, bytes on POSIX), a prefix first: the order the lists and the protocol show.
    std::sort(images.begin(), images.end());
    return images;
}

}  // namespace sqm
