/*
 * Drafts the new header span in memory, then reads the image from its first block to the end in
 * pieces of 1 MiB to hash it. The file is opened against the preview's stamp and span, so the hash
 * belongs to the image the user saw. The image is only read here.
 */
#include "xisf/xisf_compose.h"

#include <vector>

#include "base/error.h"
#include "base/file_failure.h"
#include "base/hash.h"
#include "files/previewed_file.h"
#include "platform/platform.h"
#include "xisf/xisf_grow.h"

namespace sqm {
namespace {

const char* const changedSincePreview = "XISF-Datei wurde seit der Vorschau veraendert.";

}  // namespace

SqmHeader composeXisfSqm(const std::filesystem::path& image, const Stamp& previewStamp,
                         const std::string& previewSpan, double value) {
    SqmHeader result;
    result.header = draftXisfSqmSpan(previewSpan, value);
    std::uint64_t hash = fnvOffsetBasis;
    std::uint64_t read = 0;
    try {
        os::File file = openUnchangedSincePreview(image, previewStamp, previewSpan, changedSincePreview);
        std::vector<char> buffer(1 << 20);
        while (true) {
            const std::size_t got = file.readFully(buffer.data(), buffer.size());
            if (got == 0) break;
            hash = fnv1a(buffer.data(), got, hash);
            read += got;
            // A short read means the end of the file.
            if (got < buffer.size()) break;
        }
    } catch (const os::OsError& error) {
        throw Error(fileFailure("XISF-Datei nicht vollstaendig lesbar", error));
    }
    // Span and hashed bytes must add up to the previewed size, which catches a file that grew or
    // shrank by the time it was read.
    if (previewSpan.size() + read != previewStamp.size) throw Error(changedSincePreview);
    result.payloadHash = hash;
    return result;
}

}  // namespace sqm
