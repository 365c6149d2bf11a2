/*
 * Parses JSON text by recursive descent into a tree of JsonValue and looks up members in it. A
 * Reader moves a single offset forward through the text: next() picks the kind of value from its
 * first character and calls itself for the contents of arrays and objects. The first fault throws,
 * so a caller gets a complete tree or none. Strings are built anew while reading, so the tree does
 * not depend on the text staying alive.
 */
#include "json_reader.h"

#include <charconv>
#include <stdexcept>

namespace sqm::test {

namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    JsonValue document() {
        JsonValue value = next();
        skipSpace();
        // Also catches what a value leaves behind: in "01" the number ends after the 0, and in
        // "nullx" the x remains.
        if (at_ != text_.size()) fail("text after the value");
        return value;
    }

private:
    std::string_view text_;
    // Offset of the next unread character; it equals the size once everything is read.
    std::size_t at_ = 0;

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(at_));
    }

    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) ++at_;
    }

    // Skips white space even when the character is not found, which is harmless between tokens.
    // Inside strings and numbers word() is used instead, because it skips none.
    bool take(char c) {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void expect(char c) {
        if (!take(c)) fail(std::string("expected '") + c + "'");
    }

    bool word(std::string_view w) {
        // Near the end substr yields a shorter piece, which then simply differs. Nothing is
        // consumed on a mismatch, so alternatives can be tried in turn.
        if (text_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }

    JsonValue next() {
        skipSpace();
        if (at_ >= text_.size()) fail("unexpected end");
        JsonValue value;
        const char c = text_[at_];
        if (c == '{') {
            value.kind = JsonValue::Kind::Object;
            ++at_;
            // The empty object is settled here, because the loop demands a member. After a comma
            // it demands one again, so {"a":1,} fails at the closing brace.
            if (take('}')) return value;
            do {
                skipSpace();
                std::string name = string();
                expect(':');
                // Members are appended without a look at earlier names, so duplicates are all
                // kept, in their order.
                value.members.emplace_back(std::move(name), next());
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            value.kind = JsonValue::Kind::Array;
            ++at_;
            if (take(']')) return value;
            do value.items.push_back(next());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            value.kind = JsonValue::Kind::String;
            value.text = string();
        } else if (word("null")) {
        } else if (word("true")) {
            value.kind = JsonValue::Kind::Bool;
            value.boolean = true;
        } else if (word("false")) {
            // Only the kind is set, since boolean starts out false; null likewise needs no
            // assignment at all.
            value.kind = JsonValue::Kind::Bool;
        } else {
            // Whatever fits nothing above lands here, so a stray letter or the bracket after a
            // trailing comma is reported as a missing digit.
            value.kind = JsonValue::Kind::Number;
            value.number = number();
        }
        return value;
    }

    // Walks over the characters by the grammar first and converts afterwards, because from_chars
    // alone would accept forms JSON forbids, such as "inf" or "01".
    double number() {
        // JSON's grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
        const std::size_t start = at_;
        auto digits = [&] {
            const std::size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            if (at_ == from) fail("expected a digit");
        };
        if (word("-")) {}
        // A leading 0 stands alone: "0.5" goes on with the fraction, while a further digit is left
        // for the caller to reject.
        if (word("0")) {
        } else {
            digits();
        }
        if (word(".")) digits();
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            // The sign is optional and at most one is taken: "1e+-5" fails in digits().
            if (!word("+")) word("-");
            digits();
        }
        double value = 0;
        const auto result = std::from_chars(text_.data() + start, text_.data() + at_, value);
        // Since the syntax is already checked, this catches values outside a double's range, such
        // as 1e999.
        if (result.ec != std::errc{}) fail("bad number");
        return value;
    }

    std::string string() {
        if (!word("\"")) fail("expected a string");
        std::string out;
        while (true) {
            if (at_ >= text_.size()) fail("unterminated string");
            const char c = text_[at_++];
            if (c == '"') return out;
            // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be
            // negative and be refused as control characters. They are copied unchanged.
            if (static_cast<unsigned char>(c) < 0x20) fail("raw control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) fail("unterminated escape");
            const char e = text_[at_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned code = 0;
                    const auto result = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
                    if (at_ + 4 > text_.size() || result.ptr != text_.data() + at_ + 4) fail("bad \\u escape");
                    at_ += 4;
                    // The program escapes only control characters this way.
                    if (code >= 0x80) fail("\\u escape above ASCII");
                    // Below 0x80 a code is a single byte in UTF-8, so the cast loses nothing: 001f
                    // becomes the byte 0x1F.
                    out += static_cast<char>(code);
                    break;
                }
                default: fail("unknown escape");
            }
        }
    }
};

}  // namespace

// The first of several equal names wins. Values other than objects have no members, so asking them
// throws too; has() tells beforehand.
const JsonValue& JsonValue::operator[](std::string_view name) const {
    for (const auto& [key, value] : members) {
        if (key == name) return value;
    }
    throw std::runtime_error("JSON: no member " + std::string(name));
}

bool JsonValue::has(std::string_view name) const {
    for (const auto& member : members) {
        if (member.first == name) return true;
    }
    return false;
}

JsonValue parseJson(std::string_view text) { return Reader(text).document(); }

}  // namespace sqm::test
