/*
 * Each function tests for the XISF signature, or asks isXisfImage when given a path, and hands the
 * work to that format's code or to the FITS code. Apart from the two file readers, all work on
 * bytes in memory, so a span read once can be examined repeatedly.
 */
#include "image/image_header.h"

#include "fits/fits_header.h"
#include "fits/header_span.h"
#include "fits/primary_header.h"
#include "image/image_format.h"
#include "xisf/xisf_cards.h"
#include "xisf/xisf_header.h"
#include "xisf/xisf_sqm.h"

namespace sqm {
namespace {

// The cards of a header before its END card.
std::string_view cardsBeforeEnd(std::string_view header) {
    // The visitor does nothing; only the offset that forEachCard returns is used, as the length to
    // keep.
    return header.substr(0, forEachCard(header, [](std::string_view) {}));
}

}  // namespace

std::string readImageHeader(const std::filesystem::path& path, const KnownStart& known) {
    if (isXisfImage(path, known)) return readXisfSpan(path, known);
    return readHeaderSpan(path, known);
}

std::string readImageHeader(const std::filesystem::path& path) {
    // With no known start, a file not named .xisf is opened once just to tell its format.
    if (isXisfImage(path, {})) return readXisfSpan(path, {});
    return readHeaderSpan(path);
}

std::uint64_t imageHeaderLength(std::string_view bytes) {
    if (isXisf(bytes)) return parseXisfHeader(bytes).spanLength;
    return headerSpanLayout(bytes).length;
}

bool plausibleSpanLength(std::string_view start, std::uint64_t length) {
    // A FITS length of 5760 passes and 5000 does not.
    return isXisf(start) || length % fitsBlockSize == 0;
}

bool isPlainFitsSpan(std::string_view span) { return !isXisf(span) && !headerSpanLayout(span).compressed; }

std::string imageCardsOf(std::string_view span) {
    if (isXisf(span)) return xisfCards(parseXisfHeader(span));
    const HeaderSpanLayout layout = headerSpanLayout(span);
    if (!layout.compressed) return std::string(span);
    // Both parts lose their END card, so that the one added last closes the merged cards.
    std::string cards(cardsBeforeEnd(span.substr(layout.imageOffset, layout.length - layout.imageOffset)));
    cards += cardsBeforeEnd(span.substr(0, layout.primaryLength));
    std::string end = "END";
    end.resize(fitsCardSize, ' ');
    return cards + end;
}

bool isXisfSpan(std::string_view span) { return isXisf(span); }

bool imageHeaderHasSqm(std::string_view span, double value) {
    if (isXisf(span)) return xisfHasSqm(span, value);
    return headerHasSqm(imageHeaderOf(span), value);
}

}  // namespace sqm
