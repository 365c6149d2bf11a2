#include "xisf/xisf_copy.h"

#include "base/error.h"
#include "base/file_failure.h"
#include "base/hash.h"
#include "files/hashed_copy.h"
#include "files/previewed_file.h"
#include "platform/platform.h"
#include "xisf/xisf_grow.h"

namespace sqm {
namespace {

const char* const changedSincePreview = "XISF-Datei wurde seit der Vorschau veraendert.";
constexpr std::int64_t oneSecond = 1000000000;

// The image as the preview saw it, positioned at its first block.
os::File openAsPreviewed(const std::filesystem::path& image, const Stamp& previewStamp,
                         const std::string& previewSpan) {
    try {
        return openUnchangedSincePreview(image, previewStamp, previewSpan, changedSincePreview);
    } catch (const os::OsError&) {
        throw Error(changedSincePreview);
    }
}

}  // namespace

void prepareXisfSqm(PreparedHeader& prepared, const std::filesystem::path& image, const Stamp& previewStamp,
                    const std::string& previewSpan, double value) {
    const std::string span = draftXisfSqmSpan(previewSpan, value);
    os::File file = openAsPreviewed(image, previewStamp, previewSpan);
    const std::uint64_t blockBytes = previewStamp.size - previewSpan.size();
    std::uint64_t hash = fnvOffsetBasis;
    try {
        prepared.writeTemporary(image, [&](DurableFile& temporary) {
            temporary.writeAll(span);
            // The blocks are copied as read, hashed on the same pass: undo proves with the hash
            // that they are still what this copy carried.
            bool whole = false;
            try {
                whole = copyHashed(file, temporary, blockBytes, hash);
            } catch (const os::OsError& error) {
                throw Error(fileFailure("XISF-Datei nicht vollstaendig lesbar", error));
            }
            if (!whole) throw Error(changedSincePreview);
            // A copy that kept the image's time word would be indistinguishable from the image
            // by its stamp; one second later keeps apply and undo able to tell them apart.
            if (modificationTimeCount(temporary.file()) == previewStamp.modified) {
                setModificationTime(temporary.file(), previewStamp.modified + oneSecond);
            }
        });
    } catch (...) {
        prepared.discard();
        throw;
    }
    prepared.payloadHash = hash;
}

}  // namespace sqm
