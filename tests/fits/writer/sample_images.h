// The FITS images the SQM writer is held to, shared by its tests and by the program that
// writes prepared copies for the independent FITS tools (fitsverify, astropy).
#pragma once

#include <string>
#include <vector>

namespace sqm::test {

// A fixed-format card: numbers and logicals right-aligned to column 30, strings from column 11,
// as FITS tools expect of the mandatory keywords.
std::string fixedCard(const std::string& keyword, const std::string& value, const std::string& comment = {});

struct SampleImage {
    std::string name;
    std::string bytes;           // the whole file
    bool hasChecksums = false;   // CHECKSUM or DATASUM in the primary header
    bool headerGrows = false;    // the new header needs one block more
};

// Plain, with both checksum cards, with only DATASUM, with a full last header block (also
// with checksum cards), with image and table extensions, with two old SQM cards (one a string),
// and a primary header without data.
std::vector<SampleImage> sampleImages();

}  // namespace sqm::test
