#include "image/sqm_compose.h"

#include "base/error.h"
#include "xisf/xisf_compose.h"
#include "xisf/xisf_header.h"
#include "xisf/xisf_sqm.h"

namespace sqm {

std::string draftImageSqmHeader(const std::string& span, double value) {
    if (isXisf(span)) return xisfSqmSpan(span, value);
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
        // Throws the refusal when the keyword does not fit; a span that keeps its length never
        // comes here.
        (void)xisfSqmSpan(span, value);
        throw Error("XISF-Datei: der Header wuerde seine Laenge aendern; keine Aenderung.");
    }
    prepareSqm(prepared, image, previewStamp, span, value);
}

}  // namespace sqm
