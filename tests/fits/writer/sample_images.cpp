/*
 * Builds small FITS files in memory, so that the primary header meets the SQM writer in different
 * states: with room to spare, with a full block, with checksum or old SQM cards, without data,
 * with extensions behind it. Helpers compose the card lists, and fitsFile joins them with pixel
 * data. The two flags returned with an image are set by hand, not derived from its cards, so
 * changing a card list means checking them again.
 */
#include "sample_images.h"

#include "support/fits_builder.h"

#include <cstdint>

namespace sqm::test {

namespace {

std::string quoted(const std::string& text) { return fitsString(text); }

// Keeps the order FITS prescribes for the mandatory cards. Empty axes give NAXIS = 0 and no NAXISn
// card; two axes make five cards, to which observation() adds three.
std::vector<std::string> primary(int bitpix, const std::vector<std::uint64_t>& axes, bool extend = false) {
    std::vector<std::string> cards = {fixedCard("SIMPLE", "T", "conforms to FITS standard"),
                                      fixedCard("BITPIX", std::to_string(bitpix)),
                                      fixedCard("NAXIS", std::to_string(axes.size()))};
    for (std::size_t i = 0; i < axes.size(); ++i) {
        cards.push_back(fixedCard("NAXIS" + std::to_string(i + 1), std::to_string(axes[i])));
    }
    if (extend) cards.push_back(fixedCard("EXTEND", "T"));
    return cards;
}

std::vector<std::string> observation() {
    return {fixedCard("DATE-OBS", quoted("2024-03-09T21:14:05.250"), "start of exposure"),
            fixedCard("EXPTIME", "300.0", "[s] exposure time"), fixedCard("FILTER", quoted("Red"))};
}

// Filler cards up to count cards in all, so that the header's blocks come out as wanted.
std::vector<std::string> filledTo(std::vector<std::string> cards, std::size_t count) {
    // Eight cards filled to 35 get FILL1 = 7 up to FILL27 = 189; a list already at count comes
    // back unchanged.
    for (int i = 1; cards.size() < count; ++i) {
        cards.push_back(fixedCard("FILL" + std::to_string(i), std::to_string(i * 7), "filler"));
    }
    return cards;
}

const std::vector<std::string> bothChecksums = {fixedCard("CHECKSUM", quoted("0000000000000000")),
                                                fixedCard("DATASUM", quoted("0"))};
const std::vector<std::string> onlyDatasum = {fixedCard("DATASUM", quoted("0"))};

// The data is made from bitpix and axes, not from the cards: callers must give primary() the same
// values, or the declared size and the bytes disagree.
SampleImage image(std::string name, std::vector<std::string> cards, int bitpix, std::vector<std::uint64_t> axes,
                  bool hasChecksums, bool headerGrows, unsigned seed) {
    return {std::move(name), fitsFile({{std::move(cards), imageData(bitpix, axes, seed)}}), hasChecksums,
            headerGrows};
}

}  // namespace

std::string fixedCard(const std::string& keyword, const std::string& value, const std::string& comment) {
    std::string text = keyword;
    text.resize(8, ' ');
    text += "= ";
    if (!value.empty() && value[0] == '\'') {
        text += value;
    } else {
        // 20.845 gets 14 blanks before it and so ends in column 30; a longer number than the field
        // holds goes in unpadded.
        if (value.size() < 20) text.append(20 - value.size(), ' ');
        text += value;
    }
    if (!comment.empty()) text += " / " + comment;
    return rawCard(text);
}

// Tests pick images by position, at(0) and at(1), and rely on their sizes, so new samples belong
// at the end.
std::vector<SampleImage> sampleImages() {
    std::vector<SampleImage> images;
    images.push_back(image("plain", concat(primary(16, {64, 48}), observation()), 16, {64, 48}, false, false, 1));
    // 40 x 30 values of 4 bytes are 4800 bytes: two data blocks, the last 960 bytes of them fill.
    images.push_back(image("checksums", concat(concat(primary(32, {40, 30}), observation()), bothChecksums), 32,
                           {40, 30}, true, false, 2));
    images.push_back(image("datasum_only", concat(concat(primary(16, {50, 20}), observation()), onlyDatasum), 16,
                           {50, 20}, true, false, 3));
    // 35 cards and END fill the only block: the new card needs a second one.
    images.push_back(image("full_block", filledTo(concat(primary(16, {30, 30}), observation()), 35), 16, {30, 30},
                           false, true, 4));
    // 33 cards, two checksum cards and END are exactly the block's 36. The checksum cards have
    // their slots already, so SQM is the one card too many.
    images.push_back(image("full_block_checksums",
                           concat(filledTo(concat(primary(-32, {16, 16}), observation()), 33), bothChecksums), -32,
                           {16, 16}, true, true, 5));
    // One free card: SQM fits, the new CHECKSUM does not.
    images.push_back(image("full_block_datasum_only",
                           concat(filledTo(concat(primary(8, {33, 7}), observation()), 33), onlyDatasum), 8, {33, 7},
                           true, true, 6));
    // One old card is a number before the observation cards, the other a string behind them: both
    // must go, whatever their place or type.
    images.push_back(image("old_sqm_cards",
                           concat(concat(concat(primary(16, {24, 24}), {fixedCard("SQM", "19.5", "old reading")}),
                                         observation()),
                                  {fixedCard("SQM", quoted("20.10"), "[mag/arcsec^2] as text")}),
                           16, {24, 24}, false, false, 7));
    // Two old cards in a full block: removing both makes room, so the header keeps its size.
    images.push_back(image("old_sqm_cards_full_block",
                           concat(filledTo(concat(primary(16, {10, 10}), observation()), 33),
                                  {fixedCard("SQM", "18.25"), fixedCard("SQM", quoted("x"))}),
                           16, {10, 10}, false, false, 8));
    images.push_back({"no_data", fitsFile({{concat(primary(16, {}), observation()), {}}}), false, false});

    // A row is 12 bytes, 4 for 1J and 8 for 1D; five rows are the 60 bytes that imageData(8, {12,
    // 5}) supplies below.
    const std::vector<std::string> table = {
        fixedCard("XTENSION", quoted("BINTABLE"), "binary table extension"), fixedCard("BITPIX", "8"),
        fixedCard("NAXIS", "2"), fixedCard("NAXIS1", "12"), fixedCard("NAXIS2", "5"), fixedCard("PCOUNT", "0"),
        fixedCard("GCOUNT", "1"), fixedCard("TFIELDS", "2"), fixedCard("TFORM1", quoted("1J")),
        fixedCard("TTYPE1", quoted("INDEX")), fixedCard("TFORM2", quoted("1D")), fixedCard("TTYPE2", quoted("FLUX"))};
    const std::vector<std::string> extensionImage = {
        fixedCard("XTENSION", quoted("IMAGE"), "image extension"), fixedCard("BITPIX", "16"), fixedCard("NAXIS", "2"),
        fixedCard("NAXIS1", "20"), fixedCard("NAXIS2", "10"), fixedCard("PCOUNT", "0"), fixedCard("GCOUNT", "1"),
        fixedCard("EXTNAME", quoted("DARK"))};
    // Both passes use the same seeds, so the two files differ just in the primary header's
    // checksum cards.
    for (bool checksums : {false, true}) {
        std::vector<std::string> cards = concat(primary(16, {32, 16}, true), observation());
        if (checksums) cards = concat(cards, bothChecksums);
        images.push_back({checksums ? "extensions_checksums" : "extensions",
                          fitsFile({{cards, imageData(16, {32, 16}, 9)},
                                    {extensionImage, imageData(16, {20, 10}, 10)},
                                    {table, imageData(8, {12, 5}, 11)}}),
                          checksums, false});
    }
    return images;
}

}  // namespace sqm::test
