// Prints, for every FITS file named on the command line, one line: the file's sky background
// level as the clock check measures it, then the sample's size and what it read:
//   LEVEL VALUES PIXELS_READ DATA_BYTES_READ DATA_BUDGET DATA_BYTES
// or "FEHLER" and the message for a file that cannot be measured (exit status 1 then).
#include <cstdio>
#include <exception>

#include "base/error.h"
#include "fits/background_level.h"
#include "fits/pixel_sample.h"

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        try {
            const sqm::PixelSample sample = sqm::samplePixels(argv[i]);
            const double level = sqm::backgroundLevel(sample.values);
            std::printf("%.17g %zu %llu %llu %llu %llu\n", level, sample.values.size(),
                        static_cast<unsigned long long>(sample.pixelsRead),
                        static_cast<unsigned long long>(sample.dataBytesRead),
                        static_cast<unsigned long long>(sample.dataBudget),
                        static_cast<unsigned long long>(sample.dataBytes));
        } catch (const sqm::Error& failure) {
            std::printf("FEHLER %s\n", failure.what());
            status = 1;
        }
    }
    return status;
}
