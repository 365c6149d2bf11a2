// Writes every sample image into the folder given as the only argument: NAME.orig.fits as
// generated, NAME.fits with the SQM card written by the header writer and committed, and
// NAME-composed.fits with the composed header put over the old one's place and the original's
// bytes behind it (with its own NAME-composed.orig.fits); plus manifest.txt ("NAME VALUE
// CHECKSUMS" per line) for the checks of scripts/verify-fits.sh.

#include "files/prepared_header.h"
#include "files/stamp.h"
#include "fits/primary_header.h"
#include "fits/sqm_header.h"
#include "fits/sqm_writer.h"
#include "sample_images.h"
#include "support/temp_folder.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: sqmwriter_samples OUTPUT-FOLDER\n";
        return 2;
    }
    namespace fs = std::filesystem;
    try {
        const fs::path folder = argv[1];
        fs::create_directories(folder);
        std::ofstream manifest(folder / "manifest.txt", std::ios::binary);
        manifest << std::setprecision(17);
        double value = 20.845;
        for (const sqm::test::SampleImage& sample : sqm::test::sampleImages()) {
            const fs::path image = folder / (sample.name + ".fits");
            sqm::test::writeFile(folder / (sample.name + ".orig.fits"), sample.bytes);
            sqm::test::writeFile(image, sample.bytes);
            const sqm::Stamp stamp = sqm::fileStamp(image);
            sqm::PreparedHeader prepared;
            sqm::prepareSqm(prepared, image, stamp, sqm::readPrimaryHeader(image), value);
            prepared.commit(image, stamp);
            manifest << sample.name << ' ' << value << ' ' << (sample.hasChecksums ? 1 : 0) << '\n';

            const std::string composedName = sample.name + "-composed";
            const fs::path original = folder / (composedName + ".orig.fits");
            sqm::test::writeFile(original, sample.bytes);
            const std::string header = sqm::readPrimaryHeader(original);
            const sqm::SqmHeader composed = sqm::composeSqmHeader(original, sqm::fileStamp(original), header, value);
            sqm::test::writeFile(folder / (composedName + ".fits"), composed.header + sample.bytes.substr(header.size()));
            manifest << composedName << ' ' << value << ' ' << (sample.hasChecksums ? 1 : 0) << '\n';
            value += 0.125;
        }
        manifest.close();
        if (!manifest) throw std::runtime_error("manifest not written");
    } catch (const std::exception& failure) {
        std::cerr << "sqmwriter_samples: " << failure.what() << '\n';
        return 1;
    }
    return 0;
}
