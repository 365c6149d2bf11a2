#include "fits/sqm_writer.h"

#include "base/error.h"
#include "fits/sqm_header.h"
#include "platform/platform.h"

#include <cstdint>

namespace sqm {

namespace {

constexpr std::int64_t oneSecond = 1000000000;

}  // namespace

// One sequential read of the image behind its header feeds the hash, the data sum and the copy
// at once. The copy starts with the drafted header, which already has the final length; when
// the checksum cards wait for the data sum, the completed header goes over it at the end.
void prepareSqm(PreparedHeader& prepared, const std::filesystem::path& image, const Stamp& previewStamp,
                const std::string& previewHeader, double value) {
    os::File file = openAsPreviewed(image, previewStamp, previewHeader);
    const SqmHeaderDraft draft = draftSqmHeader(previewHeader, value);

    SqmHeader completed;
    const std::int64_t imageTime = previewStamp.modified;
    try {
        prepared.writeTemporary(image, [&](DurableFile& temporary) {
            temporary.writeAll(draft.header);
            completed = completeSqmHeader(file, previewStamp.size, previewHeader, value, draft,
                                          [&temporary](const unsigned char* bytes, std::size_t length) {
                                              temporary.writeAll(bytes, length);
                                          });
            if (completed.header != draft.header) {
                temporary.file().seek(0);
                temporary.writeAll(completed.header);
            }
            // A replacement that kept the image's time word would be indistinguishable from the
            // image by its stamp; one second later keeps apply and undo able to tell them apart.
            if (modificationTimeCount(temporary.file()) == imageTime) {
                setModificationTime(temporary.file(), imageTime + oneSecond);
            }
        });
    } catch (...) {
        // A refusal found while copying leaves nothing behind, as one found before it does.
        prepared.discard();
        throw;
    }
    prepared.payloadHash = completed.payloadHash;
}

}  // namespace sqm
