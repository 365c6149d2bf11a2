/*
 * Sends each step of an SQM write to the XISF or FITS code, judged by the span the caller read
 * earlier rather than by the file. Drafting needs only that span; composing and preparing also
 * take the image and its stamp.
 */
#include "image/sqm_compose.h"

#include "xisf/xisf_compose.h"
#include "xisf/xisf_copy.h"
#include "xisf/xisf_grow.h"
#include "xisf/xisf_header.h"

namespace sqm {

std::string draftImageSqmHeader(const std::string& span, double value) {
    if (isXisf(span)) return draftXisfSqmSpan(span, value);
    // Only the header text of the FITS draft is passed on.
    return draftSqmHeader(span, value).header;
}

SqmHeader composeImageSqmHeader(const std::filesystem::path& image, const Stamp& previewStamp,
                                const std::string& span, double value) {
    if (isXisf(span)) return composeXisfSqm(image, previewStamp, span, value);
    return composeSqmHeader(image, previewStamp, span, value);
}

void prepareImageSqm(PreparedHeader& prepared, const std::filesystem::path& image, const Stamp& previewStamp,
                     const std::string& span, double value) {
    if (isXisf(span)) {
        prepareXisfSqm(prepared, image, previewStamp, span, value);
        return;
    }
    prepareSqm(prepared, image, previewStamp, span, value);
}

}  // namespace sqm
