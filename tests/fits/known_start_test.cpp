// Reading headers from the bytes a stamp already read must give exactly what reading the file
// gives, and must fall back to the file for every block outside those bytes.
#include "fits/exposure_time.h"
#include "fits/primary_header.h"
#include "fits_test_support.h"
#include "support/fits_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sqm {
namespace {

using test::card;
using test::concat;
using test::messageOf;
using test::extensionCards;
using test::fitsFile;
using test::fitsString;
using test::headerUnit;
using test::imageData;
using test::primaryCards;
using test::rawCard;

const std::string dateCard = card("DATE-OBS", fitsString("2024-03-01T21:30:00"));
const std::string exposureCard = card("EXPTIME", "120");

// A primary header of the given number of blocks, its END card in the last one.
std::vector<std::string> longHeaderCards(std::size_t blocks, const std::vector<std::string>& extra) {
    std::vector<std::string> cards = concat(primaryCards(16, {8, 4}), extra);
    while (cards.size() < blocks * 36 - 1) cards.push_back(rawCard("HISTORY filler"));
    return cards;
}

struct FileCase {
    const char* name;
    std::string file;
};

std::vector<FileCase> fileCases() {
    return {
        {"DateInThePrimary", fitsFile({{concat(primaryCards(16, {8, 4}), {dateCard, exposureCard}),
                                        imageData(16, {8, 4})}})},
        // The answering extension lies beyond 64 KiB of primary data.
        {"DateInAnExtensionBeyondTheStart",
         fitsFile({{primaryCards(16, {200, 200}), imageData(16, {200, 200})},
                   {concat(extensionCards(), {dateCard, exposureCard}), ""}})},
        // 30 blocks: the header itself runs past the first 64 KiB.
        {"HeaderLongerThanTheStart", fitsFile({{longHeaderCards(30, {dateCard, exposureCard}), ""}})},
        {"TruncatedInTheSecondBlock", headerUnit(longHeaderCards(2, {dateCard})).substr(0, 4000)},
        {"Empty", ""},
        {"NotFits", std::string(3000, 'x')},
        {"NoDate", fitsFile({{primaryCards(), ""}})},
    };
}

// Both reads of one file, as their result or their message.
struct Reads {
    std::string exposure;
    std::string header;
    friend bool operator==(const Reads&, const Reads&) = default;
};

std::string describe(const ReferenceTime& time) {
    return std::to_string(time.instant) + " " + time.sourceText + " HDU " + std::to_string(time.hdu);
}

template <class Read>
std::string resultOrMessage(Read&& read) {
    std::string result;
    const std::string message = messageOf([&] { result = read(); });
    return message == "(kein Fehler)" ? result : "Fehler: " + message;
}

class KnownStartRead : public ::testing::TestWithParam<FileCase> {
protected:
    // Nothing known but the size: every header comes from the file.
    Reads fromFile() {
        const KnownStart nothing{std::string_view(), GetParam().file.size()};
        return {resultOrMessage([&] { return describe(readExposureTime(path, options, nothing)); }),
                resultOrMessage([&] { return readPrimaryHeader(path); })};
    }
    Reads fromStart(std::size_t knownBytes) {
        // A copy of its own, so that a read past the known bytes cannot find the right ones.
        const std::string& file = GetParam().file;
        const std::string start = file.substr(0, std::min(knownBytes, file.size()));
        const KnownStart known{start, file.size()};
        return {resultOrMessage([&] { return describe(readExposureTime(path, options, known)); }),
                resultOrMessage([&] { return readPrimaryHeader(path, known); })};
    }

    test::TempFolder folder;
    std::filesystem::path path = folder / "image.fits";
    ExposureOptions options{FitsTimeBase::Automatic, true};
};

TEST_P(KnownStartRead, GivesWhatTheFileGives) {
    test::writeFile(path, GetParam().file);
    const Reads expected = fromFile();
    // The stamp's 64 KiB, a cut inside the first block and one at a block boundary.
    for (const std::size_t knownBytes : {std::size_t{65536}, std::size_t{1000}, std::size_t{2880}}) {
        EXPECT_EQ(fromStart(knownBytes), expected) << knownBytes << " known bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, KnownStartRead, ::testing::ValuesIn(fileCases()), test::CaseName());

TEST(KnownStartFile, HeadersInsideTheStartNeedNoFileAndOthersDo) {
    test::TempFolder folder;
    const std::string inside = fitsFile({{concat(primaryCards(), {dateCard, exposureCard}), ""}});
    const std::string beyond = fitsFile({{primaryCards(16, {200, 200}), imageData(16, {200, 200})},
                                         {concat(extensionCards(), {dateCard}), ""}});
    const auto gone = folder / "gone.fits";
    const ExposureOptions options{FitsTimeBase::Automatic, true};

    EXPECT_EQ(readExposureTime(gone, options, KnownStart{inside, inside.size()}).sourceText,
              "DATE-OBS + EXPTIME/2");
    EXPECT_EQ(readPrimaryHeader(gone, KnownStart{inside, inside.size()}), inside);
    EXPECT_EQ(messageOf([&] { readExposureTime(gone, options, KnownStart{std::string_view(beyond).substr(0, 65536), beyond.size()}); }),
              "FITS-Datei kann nicht geoeffnet werden.");
}

}  // namespace
}  // namespace sqm
