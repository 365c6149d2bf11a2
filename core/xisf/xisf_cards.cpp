/*
 * Turns the keywords of a parsed XISF header into 80-byte FITS cards and derives the instant of
 * the exposure from those same cards. xisfExposureTime sends the output of xisfCards through
 * parseCard into a FitsHeader, so exposureTimeFromHeader applies the same rules as for a FITS
 * image. XISF properties step in only when no time keyword, or no duration keyword, came through
 * with a value. They are entered under a FITS name, and the source text is reworded afterwards to
 * name the property.
 */
#include "xisf/xisf_cards.h"

#include <array>
#include <charconv>

#include "base/error.h"

namespace sqm {
namespace {

constexpr std::size_t cardSize = 80;

bool readsAsNumber(std::string_view text) {
    // std::from_chars takes a minus sign but no plus, so a leading one is dropped first: "+5"
    // reads as 5.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return false;
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be used up: "12 s" stops at the blank and counts as a string.
    return error == std::errc() && end == text.data() + text.size();
}

// The FITS form of a FITSKeyword's value: as written when it has FITS quotes or reads as a
// number or logical, otherwise quoted as a FITS string.
std::string fitsValue(const std::string& written) {
    const std::string bare = unquotedValue(written);
    std::size_t first = 0;
    while (first < written.size() && written[first] == ' ') ++first;
    // Text with FITS quotes is already in card form, so only the blanks before it go; doubled
    // apostrophes inside stay doubled.
    if (first < written.size() && written[first] == '\'') return written.substr(first);
    if (bare == "T" || bare == "F" || readsAsNumber(bare)) return bare;
    std::string quoted = "'";
    // An apostrophe inside a FITS string is written twice: O'Neill becomes 'O''Neill'.
    for (const char c : bare) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

bool isCardKeyword(std::string_view name) {
    // COMMENT and HISTORY carry free text instead of a value, and an END card here would close the
    // header before the cards that follow.
    if (name.empty() || name.size() > 8 || name == "COMMENT" || name == "HISTORY" || name == "END") return false;
    for (const char c : name) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

constexpr std::array<const char*, 8> timeKeywords{"DATE-OBS", "DATE-BEG", "DATE-AVG", "DATE-END",
                                                  "MJD-BEG",  "MJD-OBS",  "JD-BEG",   "JD-OBS"};
constexpr std::array<const char*, 3> durationKeywords{"EXPTIME", "EXPOSURE", "EXP"};

// A keyword present with an empty value counts as missing, so a property can still take its place.
bool holdsAny(const FitsHeader& header, const auto& keywords) {
    for (const char* keyword : keywords) {
        const auto found = header.values.find(keyword);
        if (found != header.values.end() && !found->second.empty()) return true;
    }
    return false;
}

std::string propertyValue(const XisfHeader& header, const std::string& id) {
    const auto found = header.properties.find(id);
    return found == header.properties.end() ? std::string() : found->second;
}

// Replaces the first occurrence only; a text without the word stays as it is.
void replaceWord(std::string& text, const std::string& word, const std::string& by) {
    const std::size_t at = text.find(word);
    if (at != std::string::npos) text.replace(at, word.size(), by);
}

}  // namespace

std::string xisfCards(const XisfHeader& header) {
    std::string cards;
    for (const XisfKeyword& keyword : header.keywords) {
        if (!isCardKeyword(keyword.name)) continue;
        std::string card = keyword.name;
        // Padding the name to eight characters puts "= " in columns 9 and 10, where FITS expects
        // the value indicator.
        card.resize(8, ' ');
        card += "= " + fitsValue(keyword.value);
        // Tested before the comment is added: name and indicator take 10 bytes, so a value of 70
        // still fits and one of 71 drops the keyword. A value is not cut short, while an overlong
        // comment is, by the resize below.
        if (card.size() > cardSize) continue;
        if (!keyword.comment.empty()) card += " / " + keyword.comment;
        card.resize(cardSize, ' ');
        cards += card;
    }
    std::string end = "END";
    end.resize(cardSize, ' ');
    return cards + end;
}

ReferenceTime xisfExposureTime(const XisfHeader& header, const ExposureOptions& options) {
    FitsHeader merged;
    const std::string cards = xisfCards(header);
    for (std::size_t at = 0; at + cardSize <= cards.size(); at += cardSize) {
        parseCard(merged, std::string_view(cards).substr(at, cardSize));
    }
    // Each stand-in takes a keyword the FITS rules read the same way: a start, an end, a duration.
    std::string timeFromProperty;
    std::string timeKeyword;
    if (!holdsAny(merged, timeKeywords)) {
        // The start is preferred; the end is looked at only when the start is missing or empty.
        if (const std::string start = propertyValue(header, "Observation:Time:Start"); !start.empty()) {
            merged.values["DATE-BEG"] = start;
            timeKeyword = "DATE-BEG";
            timeFromProperty = "Observation:Time:Start";
        } else if (const std::string end = propertyValue(header, "Observation:Time:End"); !end.empty()) {
            merged.values["DATE-END"] = end;
            timeKeyword = "DATE-END";
            timeFromProperty = "Observation:Time:End";
        } else {
            throw Error("Keine Aufnahmezeit im XISF-Header (FITSKeyword DATE-OBS/DATE-BEG oder Property "
                        "Observation:Time:Start) gefunden.");
        }
    }
    bool durationFromProperty = false;
    if (!holdsAny(merged, durationKeywords)) {
        if (const std::string seconds = propertyValue(header, "Instrument:ExposureTime"); !seconds.empty()) {
            merged.values["EXPTIME"] = seconds;
            durationFromProperty = true;
        }
    }
    ReferenceTime reference = exposureTimeFromHeader(merged, options);
    if (durationFromProperty) replaceWord(reference.sourceText, "EXPTIME", "Property Instrument:ExposureTime");
    if (!timeFromProperty.empty()) {
        replaceWord(reference.sourceText, timeKeyword, "Property " + timeFromProperty);
    } else {
        reference.sourceText = "FITSKeyword " + reference.sourceText;
    }
    // An XISF image has no HDU, so the index gets a value that no real one has.
    reference.hdu = -1;
    return reference;
}

}  // namespace sqm
