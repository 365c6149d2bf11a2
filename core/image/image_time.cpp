/*
 * Routes the exposure time by format: XISF goes through its parsed header span, anything else
 * straight to the FITS reader with the known start.
 */
#include "image/image_time.h"

#include "image/image_format.h"
#include "xisf/xisf_cards.h"
#include "xisf/xisf_header.h"

namespace sqm {

ReferenceTime readImageExposureTime(const std::filesystem::path& path, const ExposureOptions& options,
                                    const KnownStart& known) {
    if (isXisfImage(path, known)) return xisfExposureTime(parseXisfHeader(readXisfSpan(path, known)), options);
    return readExposureTime(path, options, known);
}

}  // namespace sqm
