#include "fits/sqm_header.h"

#include "base/error.h"
#include "fits/primary_header.h"
#include "fits/sqm_writer.h"
#include "platform/platform.h"

namespace sqm {

// A first form that lets the whole writer run and reads the header back from its copy.
SqmHeader composeSqmHeader(const std::filesystem::path& image, const Stamp& previewStamp,
                           const std::string& previewHeader, double value) {
    PreparedHeader prepared;
    prepareSqm(prepared, image, previewStamp, previewHeader, value);
    std::string start(previewHeader.size() + 4 * 2880, '\0');
    os::File copy = os::File::openRead(prepared.tempPath);
    start.resize(copy.readFully(start.data(), start.size()));
    SqmHeader result;
    result.header = start.substr(0, primaryHeaderLength(start));
    result.payloadHash = prepared.payloadHash;
    return result;
}

}  // namespace sqm
