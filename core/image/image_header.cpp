#include "image/image_header.h"

#include "fits/fits_header.h"
#include "fits/header_span.h"
#include "fits/primary_header.h"

namespace sqm {
namespace {

// The cards of a header before its END card.
std::string_view cardsBeforeEnd(std::string_view header) {
    return header.substr(0, forEachCard(header, [](std::string_view) {}));
}

}  // namespace

std::string readImageHeader(const std::filesystem::path& path, const KnownStart& known) {
    return readHeaderSpan(path, known);
}

std::string readImageHeader(const std::filesystem::path& path) { return readHeaderSpan(path); }

std::uint64_t imageHeaderLength(std::string_view bytes) { return headerSpanLayout(bytes).length; }

bool isCompressedSpan(std::string_view span) { return headerSpanLayout(span).compressed; }

std::string imageCardsOf(std::string_view span) {
    const HeaderSpanLayout layout = headerSpanLayout(span);
    if (!layout.compressed) return std::string(span);
    std::string cards(cardsBeforeEnd(span.substr(layout.imageOffset, layout.length - layout.imageOffset)));
    cards += cardsBeforeEnd(span.substr(0, layout.primaryLength));
    std::string end = "END";
    end.resize(fitsCardSize, ' ');
    return cards + end;
}

bool imageHeaderHasSqm(std::string_view span, double value) { return headerHasSqm(imageHeaderOf(span), value); }

}  // namespace sqm
