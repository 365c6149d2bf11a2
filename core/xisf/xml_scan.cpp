/*
 * Turns the XML text of an XISF header into a flat list of elements with byte offsets, or throws.
 * The scanner first checks the characters of the whole text, then moves one cursor through it and
 * picks a handler by the characters at each '<'. A start tag appends an element and puts its index
 * on a stack of open ones; character data goes to the element on top, and an end tag must match
 * and pop it. References are resolved on the way, while the offsets keep pointing into the text as
 * written.
 */
#include "xisf/xml_scan.h"

#include <cstdint>

#include "base/error.h"

namespace sqm {
namespace {

// Far above what any capture or processing program writes into one header, far below what
// would exhaust memory: a header of 16 MiB holds at most a few million tags.
constexpr std::size_t maxElements = 200000;
// Compared with the number of open elements before another is added, so 64 levels pass and a tag
// inside the 64th is refused.
constexpr std::size_t maxDepth = 64;

[[noreturn]] void malformed(const std::string& what, std::size_t at) {
    throw Error("XISF-Header ist kein gueltiges XML: " + what + " (Byte " + std::to_string(at) + ").");
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Well-formed UTF-8 of characters XML allows (no NUL, no C0 controls but tab, CR and LF, no
// surrogates, nothing above U+10FFFF).
void checkCharacters(std::string_view text) {
    // Each round handles one character: ASCII directly, else the lead byte gives the length and
    // the first bits, and every following byte adds six more.
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            if (lead < 0x20 && lead != '\t' && lead != '\r' && lead != '\n') malformed("Steuerzeichen", at);
            ++at;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        // 0xC0 and 0xC1 could only start overlong forms and bytes above 0xF4 only code points
        // beyond U+10FFFF, so they fall through to the refusal with the stray continuation bytes.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        } else {
            malformed("kein UTF-8", at);
        }
        // Must come before the loop below, which reads length - 1 bytes further on; a sequence cut
        // off by the end of the text stops here.
        if (at + length > text.size()) malformed("kein UTF-8", at);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0u) != 0x80u) malformed("kein UTF-8", at);
            code = (code << 6) | (next & 0x3Fu);
        }
        // The smallest code point that needs this length. E0 80 80 decodes to 0, below 0x800, and
        // is refused as overlong; ED A0 80 decodes to the surrogate 0xD800 and is refused too.
        const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) malformed("kein UTF-8", at);
        at += length;
    }
}

// Encodes a code point whose validity the caller has checked; surrogates and values above U+10FFFF
// are not caught here. U+00E9 takes the second branch and gives C3 A9.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// One pass over one text. at_ is the offset of the next unread byte, and each handler leaves it
// behind what it consumed or throws. elements_ grows in document order; open_ holds indices into
// it, the innermost open element last.
class Scanner {
public:
    explicit Scanner(std::string_view xml) : xml_(xml) {}

    // The order of the tests matters: comments and CDATA sections also begin with "<!", so they
    // have to be recognised before the branch that refuses any other "<!" as a declaration.
    std::vector<XmlElement> run() {
        // Done first so that the handlers can work bytewise: isNameStart takes any byte from 0x80
        // up as part of a name, which relies on the UTF-8 being valid.
        checkCharacters(xml_);
        // The byte-order mark is skipped but not cut off, so all offsets still count from the
        // first byte of the text given.
        if (xml_.starts_with("\xEF\xBB\xBF")) at_ = 3;
        bool rootSeen = false;
        while (at_ < xml_.size()) {
            if (xml_[at_] != '<') {
                text();
                continue;
            }
            if (rest().starts_with("<?")) {
                processingInstruction();
            } else if (rest().starts_with("<!--")) {
                skipPast("-->", "Kommentar ohne Ende");
            } else if (rest().starts_with("<![CDATA[")) {
                if (open_.empty()) malformed("CDATA ausserhalb des Wurzelelements", at_);
                // Nine is the length of "<![CDATA[". For "<![CDATA[a&b]]>" at offset 0, from is 9
                // and at_ ends at 15, so 15 - 3 - 9 = 3 bytes are taken, unresolved since '&' has
                // no meaning in CDATA.
                const std::size_t from = at_ + 9;
                skipPast("]]>", "CDATA ohne Ende");
                elements_[open_.back()].text += xml_.substr(from, at_ - 3 - from);
            } else if (rest().starts_with("<!")) {
                throw Error("XISF-Header enthaelt eine DOCTYPE- oder Entity-Deklaration; solche Header werden nicht "
                            "gelesen.");
            } else if (rest().starts_with("</")) {
                endTag();
            } else {
                // A start tag with nothing open is a root, and a document has one; an
                // empty-element root counts as well, since rootSeen is set before the tag is read.
                if (open_.empty() && rootSeen) malformed("zweites Wurzelelement", at_);
                rootSeen = true;
                startTag();
            }
        }
        if (!open_.empty()) malformed("Element <" + elements_[open_.back()].name + "> nicht geschlossen", at_);
        if (!rootSeen) malformed("kein Wurzelelement", at_);
        // Hands the list over and leaves the scanner without it, so run serves for a single call.
        return std::move(elements_);
    }

private:
    std::string_view rest() const { return xml_.substr(at_); }

    void skipPast(std::string_view terminator, const char* what) {
        const std::size_t found = xml_.find(terminator, at_);
        if (found == std::string_view::npos) malformed(what, at_);
        at_ = found + terminator.size();
    }

    void skipSpace() {
        while (at_ < xml_.size() && isSpace(xml_[at_])) ++at_;
    }

    std::string name() {
        const std::size_t from = at_;
        if (at_ >= xml_.size() || !isNameStart(static_cast<unsigned char>(xml_[at_]))) malformed("Name erwartet", at_);
        while (at_ < xml_.size() && isNameChar(static_cast<unsigned char>(xml_[at_]))) ++at_;
        return std::string(xml_.substr(from, at_ - from));
    }

    // One reference at at_ ("&...;"), appended resolved.
    void reference(std::string& out) {
        // The semicolon may stand at most 12 bytes behind the '&'. The longest plain hexadecimal
        // form, "&#x10FFFF;", has it at 9, so a few leading zeros still fit.
        const std::size_t semicolon = xml_.find(';', at_);
        if (semicolon == std::string_view::npos || semicolon - at_ > 12) malformed("Referenz ohne ';'", at_);
        const std::string_view body = xml_.substr(at_ + 1, semicolon - at_ - 1);
        if (body == "amp") out += '&';
        else if (body == "lt") out += '<';
        else if (body == "gt") out += '>';
        else if (body == "quot") out += '"';
        else if (body == "apos") out += '\'';
        else if (body.size() >= 2 && body[0] == '#') {
            const bool hex = body[1] == 'x';
            const std::string_view digits = body.substr(hex ? 2 : 1);
            if (digits.empty()) malformed("Zeichenreferenz ohne Ziffern", at_);
            std::uint32_t code = 0;
            for (const char c : digits) {
                unsigned digit = 0;
                if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
                else if (hex && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
                else if (hex && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
                else malformed("Zeichenreferenz", at_);
                code = code * (hex ? 16 : 10) + digit;
                // Checked after every digit, which also keeps the arithmetic in range: a code up
                // to 0x10FFFF times 16 plus 15 still fits into 32 bits.
                if (code > 0x10FFFF) malformed("Zeichenreferenz", at_);
            }
            // A reference can name a character that checkCharacters would have refused in the raw
            // text, such as "&#0;", so the result needs its own check.
            const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code < 0xD800) ||
                                 (code >= 0xE000 && code <= 0x10FFFF && code != 0xFFFE && code != 0xFFFF);
            if (!allowed) malformed("Zeichenreferenz", at_);
            appendUtf8(out, code);
        } else {
            throw Error("XISF-Header verweist auf die Entity '" + std::string(body) +
                        "'; Entities werden nicht aufgeloest.");
        }
        at_ = semicolon + 1;
    }

    void text() {
        // Without another '<' find returns npos, and the minimum turns that into the end of the
        // text.
        const std::size_t next = std::min(xml_.find('<', at_), xml_.size());
        if (open_.empty()) {
            // Between the top-level constructs only white space may stand; a reference such as
            // "&#32;" is refused here as well, because its '&' is no space.
            for (std::size_t i = at_; i < next; ++i) {
                if (!isSpace(xml_[i])) malformed("Text ausserhalb des Wurzelelements", i);
            }
            at_ = next;
            return;
        }
        std::string& out = elements_[open_.back()].text;
        while (at_ < next) {
            if (xml_[at_] == '&') {
                reference(out);
            } else {
                // XML forbids this sequence in plain character data; it may only end a CDATA
                // section.
                if (xml_.substr(at_).starts_with("]]>")) malformed("']]>' im Text", at_);
                out += xml_[at_++];
            }
        }
    }

    void processingInstruction() {
        const std::size_t from = at_;
        at_ += 2;
        const std::string target = name();
        // The target must end at white space or at "?>", so that "<?xml!" is not taken for the XML
        // declaration.
        if (at_ < xml_.size() && !isSpace(xml_[at_]) && !rest().starts_with("?>")) malformed("Verarbeitungsanweisung", at_);
        skipPast("?>", "Verarbeitungsanweisung ohne Ende");
        if (target == "xml") {
            // The declaration may follow nothing but a byte-order mark, hence offset 0, or 3 with
            // the mark.
            if (from != 0 && !(from == 3 && xml_.starts_with("\xEF\xBB\xBF"))) malformed("XML-Deklaration nicht am Anfang", from);
            // The other spellings, such as "XML", are reserved by the XML standard; setting bit
            // 0x20 below lowers ASCII letters for that comparison.
            declaration(xml_.substr(from, at_ - from));
        } else if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
                   (target[2] | 0x20) == 'l') {
            malformed("reservierte Verarbeitungsanweisung", from);
        }
    }

    // The header is read as UTF-8; a declaration naming another encoding is refused rather than
    // misread.
    static void declaration(std::string_view text) {
        // A declaration without an encoding is accepted, as XML then means UTF-8. The closing
        // quote must be the same character as the opening one, and the name is compared in lower
        // case, so "UTF-8" passes and "ISO-8859-1" throws.
        const std::size_t key = text.find("encoding");
        if (key == std::string_view::npos) return;
        std::size_t quote = text.find_first_of("'\"", key);
        if (quote == std::string_view::npos) return;
        const std::size_t close = text.find(text[quote], quote + 1);
        if (close == std::string_view::npos) return;
        std::string encoding(text.substr(quote + 1, close - quote - 1));
        for (char& c : encoding) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        if (encoding != "utf-8" && encoding != "utf8") {
            throw Error("XISF-Header ist nicht UTF-8 kodiert (" + encoding + ").");
        }
    }

    void startTag() {
        if (elements_.size() >= maxElements) throw Error("XISF-Header hat zu viele XML-Elemente.");
        if (open_.size() >= maxDepth) throw Error("XISF-Header ist zu tief verschachtelt.");
        XmlElement element;
        element.begin = at_;
        // The parent was appended when its own start tag ended, so its index is always lower than
        // the child's.
        element.parent = open_.empty() ? XmlElement::noParent : open_.back();
        ++at_;
        element.name = name();
        while (true) {
            // Remembered to see whether white space was skipped: "/>" and ">" may follow a value
            // directly, but a further attribute may not, so a="1"b="2" is refused.
            const std::size_t beforeSpace = at_;
            skipSpace();
            if (at_ >= xml_.size()) malformed("Tag ohne Ende", element.begin);
            if (xml_[at_] == '>') {
                ++at_;
                break;
            }
            if (rest().starts_with("/>")) {
                at_ += 2;
                element.empty = true;
                break;
            }
            if (at_ == beforeSpace) malformed("Leerraum vor Attribut erwartet", at_);
            XmlAttribute attribute;
            attribute.name = name();
            skipSpace();
            if (at_ >= xml_.size() || xml_[at_] != '=') malformed("'=' erwartet", at_);
            ++at_;
            skipSpace();
            if (at_ >= xml_.size() || (xml_[at_] != '"' && xml_[at_] != '\'')) malformed("Anfuehrungszeichen erwartet", at_);
            const char quote = xml_[at_++];
            // These offsets frame the value as written, while value holds it resolved: "a&amp;b"
            // spans seven bytes in the text and gives three characters.
            attribute.valueBegin = at_;
            while (true) {
                if (at_ >= xml_.size()) malformed("Attributwert ohne Ende", at_);
                const char c = xml_[at_];
                if (c == quote) break;
                if (c == '<') malformed("'<' im Attributwert", at_);
                if (c == '&') {
                    reference(attribute.value);
                    continue;
                }
                // XML turns literal white space in an attribute into spaces. A referenced one such
                // as "&#10;" goes through reference above and stays a line feed.
                attribute.value += isSpace(c) ? ' ' : c;
                ++at_;
            }
            attribute.valueEnd = at_;
            ++at_;
            // Names are compared as written, prefix included; attribute() sees only those stored
            // so far, so the new one must be added after the test.
            if (element.attribute(attribute.name)) malformed("Attribut " + attribute.name + " doppelt", at_);
            element.attributes.push_back(std::move(attribute));
        }
        element.startTagEnd = at_;
        if (element.empty) element.end = at_;
        // Appended only once the tag is complete. An empty element already has its end and is not
        // opened, so it can get neither text nor children.
        elements_.push_back(std::move(element));
        if (!elements_.back().empty) open_.push_back(elements_.size() - 1);
    }

    void endTag() {
        const std::size_t from = at_;
        at_ += 2;
        const std::string closing = name();
        skipSpace();
        if (at_ >= xml_.size() || xml_[at_] != '>') malformed("Endtag ohne '>'", from);
        ++at_;
        // Elements must close in reverse order of opening, so only the innermost open one is
        // compared; the empty stack is tested first because back() needs an entry.
        if (open_.empty() || elements_[open_.back()].name != closing) malformed("unerwartetes </" + closing + ">", from);
        elements_[open_.back()].end = at_;
        open_.pop_back();
    }

    std::string_view xml_;
    std::size_t at_ = 0;
    std::vector<XmlElement> elements_;
    // Indices rather than pointers, since elements_ moves its content when it grows.
    std::vector<std::size_t> open_;
};

}  // namespace

// Cuts at the first colon, so "x:Image" gives "Image". The view points into name and is valid only
// as long as that string is unchanged.
std::string_view XmlElement::localName() const {
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? std::string_view(name) : std::string_view(name).substr(colon + 1);
}

// The pointer leads into attributes and becomes invalid when that vector or the element is changed
// or moved.
const std::string* XmlElement::attribute(std::string_view attributeName) const {
    for (const XmlAttribute& candidate : attributes) {
        if (candidate.name == attributeName) return &candidate.value;
    }
    return nullptr;
}

std::vector<XmlElement> scanXml(std::string_view xml) { return Scanner(xml).run(); }

}  // namespace sqm
